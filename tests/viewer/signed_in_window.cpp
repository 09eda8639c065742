/*
 * Brings up the main window over a signed-in session and tracks whether it shows or closes. Once
 * the session is signed in, the constructor optionally drops the rights object, makes the window
 * with its event filter and then waits. A failed session leaves no window, so a test checks
 * ready() before calling anything that reaches through window_.
 */
#include "signed_in_window.h"

#include <QEvent>
#include <QTest>

#include "esl/esl_singleton.h"
#include "sound_off.h"
#include "viewer/session/recording_access.h"
#include "viewer/windows/main_window.h"
#include "viewer/windows/pemtor_table.h"

namespace {

// Generous for a loaded machine under the sanitizers; reached only on failure.
constexpr int kSettleWaitMs = 30000;

Signed_In_Database::Options sessionOptions(const Signed_In_Window::Options& options)
{
    Signed_In_Database::Options result;
    result.login = options.login;
    result.server = options.server;
    return result;
}

} // namespace

class Signed_In_Window::CloseCounter : public QObject
{
public:
    explicit CloseCounter(int& closes) : closes_(closes) {}

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            ++closes_;
        // False passes the event on, so the window still handles its own close.
        return false;
    }

private:
    int& closes_;
};

Signed_In_Window::Signed_In_Window(const Options& options) : session_(sessionOptions(options))
{
    useNoSoundEngine();
    if (!session_.ready())
        return;
    if (options.rightsNeverComplete)
    {
        if (!session_.waitForRights())
            return;
        // The notifications have been delivered by now, so a rights object made after this one is
        // closed never sees them.
        ESL_Singleton<Pemtor::RecordingAccess>::close();
    }
    signInBoxes_ = session_.takeBoxes();
    window_ = std::make_unique<Pemtor::MainWindow>(nullptr, nullptr);
    closeCounter_ = std::make_unique<CloseCounter>(closes_);
    window_->installEventFilter(closeCounter_.get());
    if (options.accessWaitMs >= 0)
        window_->setAccessWaitLimit(options.accessWaitMs);
    if (options.waitUntilSettled && !waitUntilSettled() && !options.rightsNeverComplete)
    {
        failure_ = closed() ? "the window closed instead of showing; its boxes:" : "the window did not show in time";
        for (const QString& box : boxes())
            failure_ += " \"" + box.toStdString() + "\"";
    }
}

Signed_In_Window::~Signed_In_Window()
{
    // Left to the member order, the counter would go before the window; these resets keep it until
    // the window is gone, and the session outlives both.
    window_.reset();
    closeCounter_.reset();
}

PemtorTable& Signed_In_Window::table()
{
    return *child<PemtorTable>("_table");
}

bool Signed_In_Window::waitUntilSettled()
{
    // The wait also ends with true on a close, so visibility is checked again.
    return QTest::qWaitFor([this] { return window_->isVisible() || closed(); }, kSettleWaitMs) && window_->isVisible();
}

bool Signed_In_Window::waitUntilClosed()
{
    return QTest::qWaitFor([this] { return closed() && !window_->isVisible(); }, kSettleWaitMs);
}

QObject* Signed_In_Window::findChild(const char* name)
{
    return window_->findChild<QObject*>(QString::fromLatin1(name));
}
