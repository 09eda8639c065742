/*
 * Checks a lock on a name that is shared by all processes using the same runtime folder and kept
 * as a file there. Rivals are either a second lock object in this process or another process that
 * is told over its input and output when to let go. Reading the other process's answer first makes
 * sure that it has acted before this side tries.
 */
#include "platform/name_lock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <sys/time.h>

#include "common/temp_folder.h"
#include "other_process.h"
#include "scoped_environment.h"
#include "support/io/file_names.h"

namespace {

// The slash cannot stand in a file name, so the lock file's name has to go through validFileName.
const QString kName = QStringLiteral("agent 7/ä");

class NameLockTest : public ::testing::Test
{
protected:
    QString lockFilePath() const
    {
        return QString::fromStdString(runtime_.path()) + QLatin1Char('/') + validFileName(kName) +
               QStringLiteral("_login_lock");
    }

    Temp_Folder runtime_{"pemtor-lock-"};
    ScopedEnvironment runtimeEnvironment_{"XDG_RUNTIME_DIR", runtime_.path()};
    std::unique_ptr<Quib::INameLockInterface> lock_ = createNameLock();
};

TEST_F(NameLockTest, OneHolderPerNameUntilUnlock)
{
    ASSERT_TRUE(lock_->lock(kName));
    EXPECT_TRUE(QFileInfo::exists(lockFilePath()));

    // Two lock objects exclude each other even within one process.
    std::unique_ptr<Quib::INameLockInterface> other = createNameLock();
    EXPECT_FALSE(other->lock(kName));
    EXPECT_TRUE(other->lock(QStringLiteral("another name")));

    EXPECT_TRUE(lock_->unlock());
    // The same object moves on from the other name it held.
    EXPECT_TRUE(other->lock(kName));
}

TEST_F(NameLockTest, LockingAgainLetsGoOfTheOldName)
{
    ASSERT_TRUE(lock_->lock(QStringLiteral("first")));
    ASSERT_TRUE(lock_->lock(QStringLiteral("second")));
    // A fresh lock object asks, so the answer does not depend on what lock_ remembers.
    EXPECT_TRUE(createNameLock()->lock(QStringLiteral("first")));
    EXPECT_FALSE(createNameLock()->lock(QStringLiteral("second")));
}

TEST_F(NameLockTest, AnotherProcessHoldsUntilItUnlocks)
{
    OtherProcess holder({QStringLiteral("lock"), kName});
    ASSERT_EQ(QStringLiteral("locked"), holder.readLine());
    EXPECT_FALSE(lock_->lock(kName));

    holder.writeLine(QStringLiteral("unlock"));
    ASSERT_EQ(QStringLiteral("unlocked"), holder.readLine());
    EXPECT_TRUE(lock_->lock(kName));
    // Finishing closes the process's input, which ends its command loop with status 0.
    EXPECT_EQ(0, holder.finish());
}

TEST_F(NameLockTest, AnotherProcessIsRefusedWhileWeHold)
{
    ASSERT_TRUE(lock_->lock(kName));
    OtherProcess other({QStringLiteral("lock"), kName});
    EXPECT_EQ(QStringLiteral("refused"), other.readLine());
    EXPECT_EQ(0, other.finish());
}

TEST_F(NameLockTest, DeadHoldersLockIsTakenOver)
{
    OtherProcess holder({QStringLiteral("lock"), kName});
    ASSERT_EQ(QStringLiteral("locked"), holder.readLine());
    holder.kill();

    // The file outlives its killed holder, so its mere existence must not count as a held lock.
    ASSERT_TRUE(QFileInfo::exists(lockFilePath()));
    EXPECT_TRUE(lock_->lock(kName));
}

TEST_F(NameLockTest, LiveHoldersLockNeverExpiresByAge)
{
    OtherProcess holder({QStringLiteral("lock"), kName});
    ASSERT_EQ(QStringLiteral("locked"), holder.readLine());

    const QByteArray path = QFile::encodeName(lockFilePath());
    struct timeval hourAgo[2];
    gettimeofday(&hourAgo[0], nullptr);
    hourAgo[0].tv_sec -= 3600;
    // Access and modification time both go back 3600 seconds, so the file looks old while its
    // holder still runs.
    hourAgo[1] = hourAgo[0];
    ASSERT_EQ(0, utimes(path.constData(), hourAgo));

    EXPECT_FALSE(lock_->lock(kName));
}

} // namespace
