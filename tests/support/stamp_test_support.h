// Stamp blocks and files for the build stamp tests, made from this test
// program's own (unfilled) stamp so that no second marker is compiled in.
#pragma once

#include <string>
#include <vector>

#include "support/app/build_stamp_writer.h"

// The values the tests write; each fits its field.
BuildStampValues sampleStampValues();
// A 256-byte stamp block filled with the values.
std::vector<char> filledStamp(const BuildStampValues& values);
// A copy of the program's own block, its value fields still unfilled.
std::vector<char> unfilledStamp();
// A file path under the test temporary folder, unique within this run.
std::string tempPath(const std::string& name);
void writeFile(const std::string& path, const std::vector<char>& bytes);
