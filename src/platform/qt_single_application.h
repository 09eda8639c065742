// An application that lets only its first instance run: a later one finds
// it by the application id, hands it its message and ends.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QString>

class InstanceMessenger;
class QWidget;

class QtSingleApplication : public QApplication
{
    Q_OBJECT

public:
    // Always a GUI application; guiEnabled is kept for callers that pass it.
    QtSingleApplication(const QString& id, int& argc, char** argv, bool guiEnabled = true);
    ~QtSingleApplication() override;

    QString id() const;
    // True when a first instance of this id listens.
    bool isRunning() const;
    // Receives messages from later instances from now on; false when another
    // instance listens already or the socket cannot be made.
    bool startListening();

    // The window that activateMainWidget brings forward.
    void setMainWidget(QWidget* widget);
    QWidget* mainWidget() const;

public slots:
    bool sendMessage(const QString& message, int timeout);
    bool sendMessage(const QString& message);
    virtual void activateMainWidget();

signals:
    void messageReceived(const QString& message);

private:
    InstanceMessenger* messenger_;
    QPointer<QWidget> mainWidget_;
};
