// A table of text forms and the texts they must give, for the tests of the
// hand-written text forms.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "esl/esl_string.h"

struct Text_Case
{
    const char* what;
    ESL_String text;
    std::string expected;
};

inline void expect_texts(const std::vector<Text_Case>& cases)
{
    for (const Text_Case& c : cases)
        EXPECT_EQ(std::string(c.text.c_str()), c.expected) << c.what;
}
