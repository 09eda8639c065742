// The program's own build stamp: the fields the build writes into the
// program file after linking (see tools/stamp), read back at run time.
#pragma once

// Each returns the field's text, or "Unknown" when the build left it unfilled.
const char* buildAppName();
const char* buildVersion();
const char* buildNumber();
const char* buildDate();
const char* buildHost();
const char* buildServerVersion();
