/*
 * Connects a combo box signal to a router and checks that emitting it runs the command. The router
 * only borrows the command: when the inner scope destroys the router the log shows no deletion,
 * which comes with the command's own scope.
 */
#include "support/exec/slot_router.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <string>
#include <vector>

#include "fakes/recording_command.h"

namespace {

TEST(SlotRouterTest, ASignalRunsTheBorrowedCommand)
{
    std::vector<std::string> log;
    {
        const RecordingCommand command(&log, "chosen");
        {
            QComboBox combo;
            combo.addItems({"a", "b"});
            SlotRouter router(&command);
            QObject::connect(&combo, &QComboBox::activated, &router, &SlotRouter::slot);
            emit combo.activated(1);
        }
        EXPECT_EQ(log, std::vector<std::string>{"run chosen"});
    }
    EXPECT_EQ(log.back(), "delete chosen");
}

} // namespace
