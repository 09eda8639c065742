// Lets a Qt signal run a command: the owner connects the signal to slot().
#pragma once

#include <QObject>

#include "support/exec/functor.h"

class SlotRouter : public QObject
{
    Q_OBJECT

public:
    // Borrows the command, usually a member object of the router's owner.
    explicit SlotRouter(const functor::Command<void>* command) : command_(command) {}

public slots:
    void slot();

private:
    const functor::Command<void>* command_;
};
