/*
 * Checks an editable combo box that puts a text confirmed with Return at the top of its list,
 * moves a repeated text up and drops the oldest one beyond its limit.
 */
#include "toolkit/editors/history_combo_box.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

QStringList items(const QComboBox& box)
{
    QStringList texts;
    for (int i = 0; i < box.count(); ++i)
        texts.append(box.itemText(i));
    return texts;
}

void enter(QComboBox& box, const QString& text)
{
    // The last entry stays in the editor after Return, so new keys would be added to it.
    box.lineEdit()->clear();
    QTest::keyClicks(&box, text);
    QTest::keyClick(&box, Qt::Key_Return);
}

TEST(HistoryComboBoxTest, KeepsTheMostRecentTextsOnce)
{
    HistoryComboBox box(3, Qt::CaseSensitive, nullptr, "history");
    QSignalSpy entered(&box, &HistoryComboBox::editReturnPressed);

    for (const char* text : {"one", "two", "three", "four"})
        enter(box, QString::fromLatin1(text));
    // With a limit of 3, the fourth text pushes out "one".
    EXPECT_EQ(items(box), (QStringList{"four", "three", "two"}));

    enter(box, QStringLiteral("two"));
    EXPECT_EQ(items(box), (QStringList{"two", "four", "three"}));
    EXPECT_EQ(box.lineEdit()->text(), QStringLiteral("two"));

    // The repeated text is signalled as well, which makes five. The assertion also guards the
    // at(4) below.
    ASSERT_EQ(entered.count(), 5);
    EXPECT_EQ(entered.at(4).at(0).toString(), QStringLiteral("two"));
    EXPECT_EQ(box.insertPolicy(), QComboBox::NoInsert);
}

TEST(HistoryComboBoxTest, CaseInsensitiveHistoryAndAReplacedEditor)
{
    HistoryComboBox box(5, Qt::CaseInsensitive);
    enter(box, QStringLiteral("Name"));
    // The combo box takes ownership of the new editor, and Return must work there too.
    box.setLineEdit(new QLineEdit);
    QSignalSpy entered(&box, &HistoryComboBox::editReturnPressed);

    enter(box, QStringLiteral("name"));

    // "name" matches the entry "Name", whose spelling stays.
    EXPECT_EQ(items(box), (QStringList{"Name"}));
    EXPECT_EQ(entered.count(), 1);
}

} // namespace
