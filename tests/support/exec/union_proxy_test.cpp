/*
 * Checks chains that join strings, and chains of such chains, with the | operator and then append
 * their values to a list in the order written. Chains refer to temporaries, so each one is built
 * and read within one expression.
 */
#include "support/exec/union_proxy.h"

#include <gtest/gtest.h>

namespace {

// A chain points at its expression's temporaries: read it in the same
// expression.
QStringList textsOf(const TextChain& chain)
{
    QStringList texts;
    chain.addTo(texts);
    return texts;
}

TextGroups groupsOf(const TextGroupChain& chain)
{
    TextGroups groups;
    chain.addTo(groups);
    return groups;
}

} // namespace

TEST(UnionProxyTest, ChainsAddTheirValuesInOrder)
{
    const QString a = QStringLiteral("a");
    const QString b = QStringLiteral("b");
    const QString c = QStringLiteral("c");
    EXPECT_EQ(textsOf(TextChain()), QStringList());
    // A single string converts to a chain by itself.
    EXPECT_EQ(textsOf(a), QStringList({"a"}));
    EXPECT_EQ(textsOf(TextChain(a, b)), QStringList({"a", "b"}));
    EXPECT_EQ(textsOf(TextChain(a) | b | c), QStringList({"a", "b", "c"}));
    EXPECT_EQ(textsOf(TextChain(a, b) | c | a), QStringList({"a", "b", "c", "a"}));
}

TEST(UnionProxyTest, AChainOfChainsAddsOneGroupPerChain)
{
    const QString a = QStringLiteral("a");
    const QString b = QStringLiteral("b");
    const QString c = QStringLiteral("c");
    // Grouping is kept: the empty chain in the middle yields an empty group instead of vanishing.
    EXPECT_EQ(groupsOf(TextGroupChain(TextChain(a) | b) | TextChain() | TextChain(c)),
              TextGroups({{"a", "b"}, {}, {"c"}}));
}
