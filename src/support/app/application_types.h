// Display names of the QJ system's board and application types, and the
// record that describes this program (type, name and build stamp).
#pragma once

#include "ipc/common_types.h"

// The name of application type 0 to AT_TOTAL - 1; any other is a fatal assertion.
const char* applicationTypeName(int app_type);
// The name of board type 0 to BT_TOTAL - 1; any other is a fatal assertion.
const char* boardTypeName(int b_type);
// The first board type whose name equals `name`, letter case ignored; false
// (and `index` untouched) when none does.
bool boardTypeByName(int* index, const char* name);

struct ApplicationInfo
{
    const char* appType;
    const char* appName;
    const char* version;
    const char* buildNumber;
    const char* buildDate;
    const char* buildHost;
};

// This program's type name and its own build stamp's texts.
void fillApplicationInfo(ApplicationInfo* info);
