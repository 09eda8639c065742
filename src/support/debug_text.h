// Texts of values for printf-style log lines.
#pragma once

// "true" or "false".
const char* toDebugText(bool value);
