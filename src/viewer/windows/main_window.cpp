#include "viewer/windows/main_window.h"

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "viewer/windows/message_boxes.h"
#include "viewer/session/qj_connection.h"
#include "viewer/translatable_string.h"

ESL_DEBUG_GROUP(main_window)

namespace Pemtor {

namespace {

// The size the window opens with.
constexpr int initialWidth = 835;
constexpr int initialHeight = 643;

}  // namespace

MainWindow::MainWindow(QWidget* parent, const char* name, Qt::WindowFlags fl) : QMainWindow(parent, fl) {
  if (name) setObjectName(QString::fromLatin1(name));
  ESL_DEBUG_PRINT(2, "MainWindow::MainWindow()\n");
  resize(initialWidth, initialHeight);
  QJConnection* connection = QJConnection::instance();
  setWindowTitle(translate(tsWindowCaption)
                     .arg(translate(tsProductCaption), connection->loginName(), connection->address()));
  const bool logoutConnected = static_cast<bool>(connect(connection, &QJConnection::onLogout, this, &MainWindow::onLogout));
  ESL_ASSERT(logoutConnected && "MainWindow: connect QJConnection onLogout(LogoutCause) to onLogout(LogoutCause)");
  show();
}

MainWindow::~MainWindow() { ESL_DEBUG_PRINT(2, "MainWindow::~MainWindow()\n"); }

void MainWindow::onLogout(LogoutCause cause) {
  ESL_DEBUG_PRINT(2, "MainWindow::onLogout()\n");
  switch (cause) {
    case lcConnectionLost:
      forcedClose(translate(tsConnectionLost), criticalMessage);
      break;
    case lcForcedLogout:
      forcedClose(translate(tsLoggedOutElsewhere), informationMessage);
      break;
    case lcUserDeleted:
      forcedClose(translate(tsAccountDisabled), informationMessage);
      break;
  }
}

void MainWindow::forcedClose(const QString& reason, ReasonBox show) {
  // The reason box runs a nested event loop in which a second cause can
  // arrive; the user hears of the end once.
  if (_forcedClosing) return;
  _forcedClosing = true;
  ESL_DEBUG_PRINT(3, "MainWindow::forcedClose(). Reason - %s\n", reason.toLocal8Bit().constData());
  QJConnection::instance()->close();
  show(reason, this);
  close();
}

}  // namespace Pemtor
