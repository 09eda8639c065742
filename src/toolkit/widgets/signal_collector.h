// Funnels any number of signals into its one signal().
#pragma once

#include <QObject>

class SignalCollector : public QObject
{
    Q_OBJECT

public:
    explicit SignalCollector(QObject* parent = nullptr, const char* name = nullptr);

    // signal is a SIGNAL() signature of the sender.
    void collect(QObject& sender, const char* signal);
    // member is a SLOT() or SIGNAL() signature of the receiver.
    void delegateSignalTo(QObject& receiver, const char* member);

signals:
    void signal();
};
