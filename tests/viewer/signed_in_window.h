// The main window as start-up makes it: signed in as a sample user over the
// test peer and a private MariaDB, message boxes captured, waited for until
// it shows or closes.
#pragma once

#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "signed_in_database.h"

class PemtorTable;
class QEvent;

namespace Pemtor {
class MainWindow;
}

class Signed_In_Window
{
public:
    struct Options
    {
        QString login = "demo";
        // A server of the test's own (to change its data); null shares one.
        Private_MariaDB* server = nullptr;
        // How long the window waits for the rights; negative keeps its own
        // 2 s. The rights complete only as the window's event loop delivers
        // the sign-in's notifications and a subscription's answer and
        // notification come back from the peer, which takes longer than 2 s
        // on a loaded machine: the window would close as if they never came.
        int accessWaitMs = 30000;
        // The window gets a rights object that missed the sign-in's
        // notifications, so its rights never complete.
        bool rightsNeverComplete = false;
        // False leaves the waiting to the test.
        bool waitUntilSettled = true;
    };

    Signed_In_Window() : Signed_In_Window(Options()) {}
    explicit Signed_In_Window(const Options& options);
    ~Signed_In_Window();
    Signed_In_Window(const Signed_In_Window&) = delete;
    Signed_In_Window& operator=(const Signed_In_Window&) = delete;

    // Empty when the sign-in and the window are up (and the window showed
    // when waited for, unless its rights were never to complete); otherwise
    // what failed.
    const std::string& failure() const { return failure_.empty() ? session_.failure() : failure_; }
    bool ready() const { return session_.ready() && window_ && failure_.empty(); }

    Pemtor::MainWindow& window() { return *window_; }
    PemtorTable& table();
    Signed_In_Database& session() { return session_; }

    // Waits until the window shows or has closed; true when it shows.
    bool waitUntilSettled();
    // Waits until the window has closed; false when it did not in time.
    bool waitUntilClosed();
    bool closed() const { return closes_ > 0; }
    int closeCount() const { return closes_; }

    // The boxes of the sign-in, before the window existed.
    const std::vector<QString>& signInBoxes() const { return signInBoxes_; }
    // The boxes since the window was made.
    const std::vector<QString>& boxes() const { return session_.boxes(); }
    std::vector<QString> takeBoxes() { return session_.takeBoxes(); }

    // A widget of the window by its object name; null when missing.
    template <typename Widget>
    Widget* child(const char* name);

private:
    class CloseCounter;

    QObject* findChild(const char* name);

    Signed_In_Database session_;
    std::unique_ptr<Pemtor::MainWindow> window_;
    std::unique_ptr<CloseCounter> closeCounter_;
    int closes_ = 0;
    std::vector<QString> signInBoxes_;
    std::string failure_;
};

template <typename Widget>
Widget* Signed_In_Window::child(const char* name)
{
    return qobject_cast<Widget*>(findChild(name));
}
