// Names for the cases of parameterised tests, made of the cases' own words.
// GoogleTest takes only letters, digits and underscores in a name, and a
// name that a case's text gives stays the same from build to build, where
// the printed bytes of a case (pointers, padding) do not: CTest keys its
// timings and reruns by the name.
#pragma once

#include <string>
#include <string_view>

// Each run of ASCII letters, digits and underscores becomes a word with a
// capital first letter; everything else only separates words:
// "slash escaped" gives "SlashEscaped", "non-ASCII kept" "NonASCIIKept".
// "_" for a text without any, as GoogleTest refuses an empty name.
inline std::string testName(std::string_view text)
{
    const auto isLower = [](char c) { return c >= 'a' && c <= 'z'; };
    const auto isWordChar = [&](char c) {
        return isLower(c) || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    std::string name;
    bool wordStart = true;
    for (const char c : text)
    {
        if (!isWordChar(c))
        {
            wordStart = true;
            continue;
        }
        name += wordStart && isLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
        wordStart = false;
    }
    return name.empty() ? "_" : name;
}
