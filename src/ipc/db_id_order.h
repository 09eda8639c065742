// DB_ID as a map key: the invalid id sorts before every valid one; valid
// ids sort by boxID (unsigned), then by dbID (signed).
#pragma once

#include "ipc/common_types.h"

bool operator<(const DB_ID& a, const DB_ID& b);
bool operator==(const DB_ID& a, const DB_ID& b);
