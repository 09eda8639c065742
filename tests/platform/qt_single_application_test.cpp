// The single application itself runs in other processes: a test program has
// its one application object already.
#include "platform/qt_single_application.h"

#include <gtest/gtest.h>

#include "common/temp_folder.h"
#include "other_process.h"
#include "platform/instance_messenger.h"
#include "scoped_environment.h"

namespace {

TEST(QtSingleApplicationTest, SecondInstanceHandsItsMessageToTheFirst)
{
    // Room for the longest socket name of the messenger: "qtsingleapp-" and a
    // digest of 32 characters.
    Short_Temp_Folder runtime("pemtor-single-", 44, InstanceMessenger::maxSocketPathLength);
    if (!runtime.why_not().empty())
        GTEST_SKIP() << runtime.why_not();
    ASSERT_FALSE(runtime.path().empty());
    ScopedEnvironment runtimeEnvironment("XDG_RUNTIME_DIR", runtime.path());
    const QString id = QStringLiteral("pemtor single test");
    const QString message = QStringLiteral("Anruf öffnen ☎");

    OtherProcess first({QStringLiteral("single"), id});
    ASSERT_EQ(QStringLiteral("listening"), first.readLine());
    EXPECT_TRUE(InstanceMessenger(id).isRunning());

    OtherProcess second({QStringLiteral("single"), id, message});
    EXPECT_EQ(QStringLiteral("sent"), second.readLine());
    EXPECT_EQ(0, second.finish());

    EXPECT_EQ(QStringLiteral("received ") + QString::fromLatin1(message.toUtf8().toHex()), first.readLine());
    EXPECT_EQ(0, first.finish());
}

} // namespace
