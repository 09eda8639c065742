// The filter combo boxes over the sample data: "<empty>" and the list's
// names, the ids behind the entries, a refresh that keeps a selection still
// listed, and a list whose statement fails.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QSignalSpy>
#include <QStringList>

#include "signed_in_database.h"
#include "fakes/missing_table_data.h"
#include "viewer/database/db_attribute_data.h"
#include "viewer/session/recording_access.h"
#include "viewer/translatable_string.h"
#include "viewer/windows/db_combo_box_controller.h"

namespace {

// Ids carry 1 above bit 31 and a small number below it: kOlga is 4294967296 + 102 = 4294967398.
// The qint64{1} matters, since an int literal can't be shifted by 32, and an id cut to 32 bits
// would read as 102.
constexpr qint64 kOlga = (qint64{1} << 32) + 102;
constexpr qint64 kSales = (qint64{1} << 32) + 201;
constexpr qint64 kSupport = (qint64{1} << 32) + 202;
constexpr int kSignalWaitMs = 20000;

QStringList entriesOf(const QComboBox& box)
{
    QStringList entries;
    for (int i = 0; i < box.count(); ++i)
        entries << box.itemText(i);
    return entries;
}

class DBComboBoxControllerTest : public ::testing::Test
{
protected:
    // A failed ASSERT here keeps the test body from running, so the tests can use session_ without
    // asking again.
    void SetUp() override { ASSERT_TRUE(session_.ready()) << session_.failure(); }

    Signed_In_Database session_;
    // Declared in the fixture, the box outlives the controllers, which are locals of the test
    // bodies and are given a pointer to it.
    QComboBox box_;
};

TEST_F(DBComboBoxControllerTest, ShowsEmptyThenTheNamesAndAnswersTheSelectedId)
{
    Pemtor::DBUserData users;
    DBComboBoxController controller(&box_, &users);
    EXPECT_FALSE(controller.isPopulated());
    EXPECT_EQ(controller.currentId(), 0);
    EXPECT_EQ(box_.count(), 0);

    controller.populate();

    EXPECT_TRUE(controller.isPopulated());
    EXPECT_EQ(entriesOf(box_),
              (QStringList{"<empty>", "Bob Brown", "Carl Newman", "Dana Demo", "Lena Locked", "Nils Nobody",
                           "Olga Owens", "Paul Private", "Rita Restricted", QString::fromUtf8("Zo\xC3\xAB Zimmer")}));
    EXPECT_EQ(box_.currentIndex(), 0);
    EXPECT_EQ(controller.currentId(), 0);
    controller.setCurrentId(kOlga);
    EXPECT_EQ(box_.currentText(), "Olga Owens");
    EXPECT_EQ(controller.currentId(), kOlga);
    // kSales is a group's id, so the user list has no entry for it and Olga stays selected.
    controller.setCurrentId(kSales);
    EXPECT_EQ(controller.currentId(), kOlga) << "an id not listed leaves the selection";
    // Index -1 means that nothing is selected; it reads as id 0, the same as "<empty>".
    box_.setCurrentIndex(-1);
    EXPECT_EQ(controller.currentId(), 0);
}

TEST_F(DBComboBoxControllerTest, ARefreshKeepsAListedSelectionAndDropsAGoneOne)
{
    ASSERT_TRUE(session_.waitForRights());
    Pemtor::DBUserData users;
    DBComboBoxController controller(&box_, &users);
    controller.populate();
    controller.setCurrentId(kOlga);

    controller.refresh();

    // Nine names and "<empty>" make 10; a refresh that appended without clearing would give more.
    EXPECT_EQ(box_.count(), 10) << "the entries are not doubled";
    EXPECT_EQ(controller.currentId(), kOlga);
    EXPECT_EQ(box_.currentText(), "Olga Owens");

    // The group list shrinks when the rights do.
    Pemtor::DBACDGroupData groups;
    // This controller takes over the box that still holds the user names; its refresh() must
    // replace them, and no populate() comes before.
    DBComboBoxController groupController(&box_, &groups);
    QSignalSpy changed(&session_.rights(), &Pemtor::RecordingAccess::recordingAccessChanged);
    ASSERT_TRUE(session_.peer().command("profile-change Supervisors Play_Group=0 Play_Emergency=0",
                                        "notified " + session_.viewer()));
    // wait() turns the event loop until the next signal, so the refresh comes after the rights
    // have changed.
    ASSERT_TRUE(changed.wait(kSignalWaitMs));
    groupController.refresh();
    EXPECT_EQ(entriesOf(box_), (QStringList{"<empty>", "Sales", "Support"}));
    groupController.setCurrentId(kSupport);
    ASSERT_TRUE(session_.peer().command("assignment-delete " + session_.viewer() + " Support",
                                        "notified " + session_.viewer()));
    ASSERT_TRUE(changed.wait(kSignalWaitMs));

    groupController.refresh();

    EXPECT_EQ(entriesOf(box_), (QStringList{"<empty>", "Sales"}));
    EXPECT_EQ(box_.currentIndex(), 0);
    EXPECT_EQ(groupController.currentId(), 0);
}

TEST_F(DBComboBoxControllerTest, AFailedStatementLeavesEmptyAloneAfterTheNoResponseText)
{
    Missing_Table_Data missing;
    DBComboBoxController controller(&box_, &missing);

    controller.populate();

    EXPECT_EQ(entriesOf(box_), QStringList{"<empty>"});
    EXPECT_EQ(controller.currentId(), 0);
    // The whole vector is compared, so a second box for the same failure would fail the test too.
    EXPECT_EQ(session_.takeBoxes(), std::vector<QString>{Pemtor::translate(tsNoResponse)});
}

} // namespace
