/*
 * An application object that leaves the single-instance work to an InstanceMessenger and repeats
 * its messageReceived signal as its own. Constructing it does not listen yet; other instances find
 * this one only after startListening() has succeeded.
 */
#include "platform/qt_single_application.h"

#include <QWidget>

#include "platform/instance_messenger.h"

namespace {

constexpr int kDefaultSendTimeoutMs = 5000;

} // namespace

// The messenger is a child of the application and is deleted with it. The unnamed bool has no
// effect.
QtSingleApplication::QtSingleApplication(const QString& id, int& argc, char** argv, bool)
    : QApplication(argc, argv), messenger_(new InstanceMessenger(id, this))
{
    connect(messenger_, &InstanceMessenger::messageReceived, this, &QtSingleApplication::messageReceived);
}

QtSingleApplication::~QtSingleApplication() = default;

QString QtSingleApplication::id() const
{
    return messenger_->id();
}

bool QtSingleApplication::isRunning() const
{
    return messenger_->isRunning();
}

bool QtSingleApplication::startListening()
{
    return messenger_->startListening();
}

void QtSingleApplication::setMainWidget(QWidget* widget)
{
    mainWidget_ = widget;
}

QWidget* QtSingleApplication::mainWidget() const
{
    return mainWidget_;
}

bool QtSingleApplication::sendMessage(const QString& message, int timeout)
{
    return messenger_->sendMessage(message, timeout);
}

bool QtSingleApplication::sendMessage(const QString& message)
{
    return sendMessage(message, kDefaultSendTimeoutMs);
}

void QtSingleApplication::activateMainWidget()
{
    if (mainWidget_ == nullptr)
        return;
    // raise() changes only the stacking order; activateWindow() then asks for the keyboard focus.
    mainWidget_->raise();
    mainWidget_->activateWindow();
}
