// The QJ system's application type of this program.
#pragma once

#include "ipc/common_types.h"

// Always AT_QUIB (36).
t_app_type ownApplicationType();
