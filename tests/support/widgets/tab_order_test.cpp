/*
 * Checks that tab order follows the given list, descends into button groups and skips null
 * entries, by reading the focus chain afterwards.
 */
#include "support/widgets/tab_order.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QWidget>

namespace {

TEST(CompToolsTest, TabOrderRecursiveEntersButtonGroups)
{
    QWidget window;
    auto* a = new QCheckBox("a", &window);
    auto* b = new QCheckBox("b", &window);
    auto* c = new QCheckBox("c", &window);
    auto* d = new QCheckBox("d", &window);
    QButtonGroup group;
    // Buttons join the group as c, b, against their creation order, so the default focus chain
    // cannot pass the test by chance.
    group.addButton(c);
    group.addButton(b);
    EXPECT_EQ(d, setTabOrderRecursive(a, QObjectList{&group, d}));
    EXPECT_EQ(c, a->nextInFocusChain());
    EXPECT_EQ(b, c->nextInFocusChain());
    EXPECT_EQ(d, b->nextInFocusChain());

    auto* e = new QCheckBox("e", &window);
    auto* f = new QCheckBox("f", &window);
    setTabOrderChain({f, nullptr, e});
    EXPECT_EQ(e, f->nextInFocusChain());
}

} // namespace
