// The optional function through which a network server learns which endpoint
// serves an application type or a local port: it fills in endpoint, leaving
// its version 0 when it knows none.
#pragma once

#include <functional>

#include "esl/esl_types.h"
#include "net/ip_addr.h"

using QJN_address_resolver = std::function<void(IP_Addr& endpoint, ESL_UINT16 port, int app_type)>;

// Parses an application-type name into its value, -1 when unknown.
using QJN_app_type_parser = std::function<int(const char* name)>;
