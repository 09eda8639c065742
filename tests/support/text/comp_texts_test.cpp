/*
 * Checks number parsing with a fallback value, sign texts, the escaping of double colons and the
 * colour object shared by calls of globalColor.
 */
#include "support/text/comp_texts.h"

#include <gtest/gtest.h>

#include "support/widgets/comp_palettes.h"

namespace {

TEST(CompToolsTest, TextHelpers)
{
    EXPECT_EQ(5, toIntOr("12x", 5));
    EXPECT_EQ(-12, toIntOr("-12", 5));
    EXPECT_EQ(7, toIntOr("", 7));
    EXPECT_EQ(42u, toUIntOr("42", 3));
    EXPECT_EQ(3u, toUIntOr("-1", 3));
    EXPECT_EQ("+", signText(true));
    EXPECT_EQ("-", signText(false));
    // Pairs are replaced from the left, so three colons become "--:".
    EXPECT_EQ("a--b--:c", escapeDoubleColons("a::b:::c"));
    QColor& red = globalColor(Qt::red);
    EXPECT_EQ(QColor(Qt::red), red);
    globalColor(Qt::blue);
    EXPECT_EQ(QColor(Qt::blue), red) << "one shared colour";
}

} // namespace
