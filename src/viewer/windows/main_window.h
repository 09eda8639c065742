// The viewer's one window, shown once the user has signed in: its caption
// names the session, and it tells the user why a session ended before it
// closes. The call list grows into it later.
#pragma once

#include <QMainWindow>
#include <QString>

#include "viewer/session/logout_cause.h"

namespace Pemtor {

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags fl = Qt::WindowFlags());
  ~MainWindow() override;

 public slots:
  // The session ended: tell the user why and close.
  void onLogout(Pemtor::LogoutCause cause);

 private:
  using ReasonBox = void (*)(const QString& text, QWidget* parent);

  // Ends the session and closes the window after showing the reason; a
  // session ends once, so later calls do nothing.
  void forcedClose(const QString& reason, ReasonBox show);

  bool _forcedClosing = false;
};

}  // namespace Pemtor
