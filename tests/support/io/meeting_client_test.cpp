/*
 * Checks what MeetingClient sends for each operation and how it reads the installed version,
 * without a real client program. Recording_Meeting_Client overrides sendCommand and installFolder,
 * so the code under test runs in the base class while the test sets the answers and reads back
 * what was sent. The version tests put a version.txt into a temporary folder and point the client
 * at it.
 */
#include "support/io/meeting_client.h"

#include <QDir>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include "common/file_contents.h"
#include "common/temp_folder.h"
#include "support/io/meeting_commands.h"

namespace {

// Records what it is asked to send and answers with a set result.
class Recording_Meeting_Client : public MeetingClient
{
public:
    struct Sent
    {
        QString target;
        QString command;
    };

    bool sendCommand(const QString& target, const QString& command) override
    {
        sent.append({target, command});
        return answer;
    }
    QString installFolder() const override { return folder; }

    QList<Sent> sent;
    bool answer = true;
    // Left empty it stands for a client that is not installed.
    QString folder;
};

TEST(MeetingClientTest, OperationsSendTheirCommandToTheTarget)
{
    Recording_Meeting_Client client;
    EXPECT_TRUE(client.hostMeeting(QStringLiteral("t1"), QStringLiteral("10.0.0.1"), QStringLiteral("1234"), true));
    EXPECT_TRUE(client.joinMeeting(QStringLiteral("t2"), QStringLiteral("10.0.0.2"), QStringLiteral("55")));
    // The operation hands back the result of sendCommand, so this false has to come out of
    // announceCaller, while the command is recorded all the same.
    client.answer = false;
    EXPECT_FALSE(client.announceCaller(QStringLiteral("t3"), QStringLiteral("10.0.0.3")));

    // Must stop the test on failure, because the lines below index three entries.
    ASSERT_EQ(client.sent.size(), 3);
    EXPECT_EQ(client.sent[0].target, QStringLiteral("t1"));
    // The expected text comes from the command builder, so this checks which values are passed and
    // in what order, not the wording of the command.
    EXPECT_EQ(client.sent[0].command, hostCommand(QStringLiteral("10.0.0.1"), QStringLiteral("1234"), true));
    EXPECT_EQ(client.sent[1].target, QStringLiteral("t2"));
    EXPECT_EQ(client.sent[1].command, joinCommand(QStringLiteral("10.0.0.2"), QStringLiteral("55")));
    EXPECT_EQ(client.sent[2].target, QStringLiteral("t3"));
    EXPECT_EQ(client.sent[2].command, callerBlock(QStringLiteral("10.0.0.3")));
}

TEST(MeetingClientTest, ClientVersionIsTheSecondLineOfTheVersionFile)
{
    struct Case
    {
        const char* name;
        const char* contents; // nullptr: no file
        const char* version;
    };
    const Case cases[] = {
        {"two lines", "Product\n2.1.0\n", "2.1.0"},
        {"no last line end", "Product\n2.1.0", "2.1.0"},
        {"carriage returns", "Product\r\n2.1.0\r\n", "2.1.0"},
        {"more lines", "Product\n2.1.0\nnotes\n", "2.1.0"},
        {"one line", "Product\n", ""},
        {"empty", "", ""},
        {"no file", nullptr, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Temp_Folder temp("pemtor-meeting-");
        ASSERT_FALSE(temp.path().empty());
        Recording_Meeting_Client client;
        client.folder = QString::fromStdString(temp.path());
        // An empty string is not null, so the "empty" case does write a file, one of no bytes.
        if (c.contents)
        {
            ASSERT_TRUE(writeFile(QDir(client.folder).filePath(QStringLiteral("version.txt")), c.contents));
        }
        // The line end is no part of the version, with or without a carriage return.
        EXPECT_EQ(client.clientVersion(), QString::fromUtf8(c.version));
    }
}

TEST(MeetingClientTest, ClientVersionIsEmptyWithoutAReadableFile)
{
    Temp_Folder temp("pemtor-meeting-");
    ASSERT_FALSE(temp.path().empty());
    const QDir root(QString::fromStdString(temp.path()));
    Recording_Meeting_Client client;

    // Not installed: the working folder's file must not count.
    ASSERT_TRUE(writeFile(root.filePath(QStringLiteral("version.txt")), "Product\n9.9\n"));
    const QString workingFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root.path()));
    // Asked while the working folder holds a version.txt: an empty install folder joined to the
    // file name could give a relative path and find 9.9 there. The result is kept and compared
    // only after the old working folder is back.
    const QString notInstalled = client.clientVersion();
    ASSERT_TRUE(QDir::setCurrent(workingFolder));
    EXPECT_EQ(notInstalled, QString());

    client.folder = root.filePath(QStringLiteral("missing"));
    EXPECT_EQ(client.clientVersion(), QString());

    // A folder in the file's place.
    client.folder = root.filePath(QStringLiteral("program"));
    // mkpath makes version.txt itself a folder, so the path exists but cannot be read as a file.
    ASSERT_TRUE(root.mkpath(QStringLiteral("program/version.txt")));
    EXPECT_EQ(client.clientVersion(), QString());
}

} // namespace
