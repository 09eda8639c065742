// Without the MySQL driver plug-in the database cannot open: the user is
// told which driver is missing, and no proxy or socket is made.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QSqlDatabase>

#include "common/captured_log.h"
#include "common/temp_folder.h"
#include "viewer/database/db_connection.h"
#include "viewer/translatable_string.h"
#include "viewer/windows/message_boxes.h"

namespace {

TEST(DBConnectionNoDriverTest, TellsTheMissingDriverAndStartsNoProxy)
{
    // An empty private folder takes the place of the runtime directory, so whatever open() might
    // create there shows up in the is_empty check below.
    Temp_Folder runtime("pemtor-run-");
    ASSERT_FALSE(runtime.path().empty());
    // The value is copied because setenv may invalidate the pointer getenv returned; an empty
    // optional means the variable was unset and has to be unset again.
    std::optional<std::string> oldRuntime;
    if (const char* value = getenv("XDG_RUNTIME_DIR"))
        oldRuntime = value;
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    const QStringList oldPaths = QCoreApplication::libraryPaths();
    // Qt looks for its drivers only in these folders, and only on first use.
    QCoreApplication::setLibraryPaths({});
    std::vector<QString> boxes;
    // The lambda holds a reference to boxes, so the old presenter must be back before boxes goes
    // out of scope.
    const Pemtor::MessageBoxPresenter oldPresenter =
        Pemtor::setMessageBoxPresenter([&boxes](const Pemtor::MessageBoxRequest& request) {
            boxes.push_back(request.text);
            return 1;
        });
    std::string logged;
    bool opened = true;
    {
        const Captured_Log log({{"db_connection", 0}});
        opened = DBConnection::open("demo", "messagerecording", "pemtor_viewer", "pemtor-view");
        logged = log.text();
    }
    // Global state is restored before the first check on the results, because a failing ASSERT
    // returns from the test at once and would leave later tests with the changed settings.
    Pemtor::setMessageBoxPresenter(oldPresenter);
    QCoreApplication::setLibraryPaths(oldPaths);
    if (oldRuntime)
        setenv("XDG_RUNTIME_DIR", oldRuntime->c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");

    EXPECT_FALSE(opened);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].toStdString(), "QMYSQL driver not loaded");
    // The literal above pins the wording; this ties it to the translatable string with the driver
    // name filled in.
    EXPECT_EQ(boxes[0], Pemtor::translate(tsDriverNotLoaded).arg("QMYSQL"));
    EXPECT_NE(logged.find("QMYSQL driver not loaded\n"), std::string::npos) << logged;
    EXPECT_EQ(DBConnection::proxy, nullptr);
    EXPECT_TRUE(DBConnection::socketPath.isEmpty());
    EXPECT_TRUE(std::filesystem::is_empty(runtime.path())) << "no socket or socket folder is made";
    DBConnection::close();
    EXPECT_FALSE(QSqlDatabase::contains());
}

} // namespace
