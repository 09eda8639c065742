// The toolkit's exception: carries a message for the user or the log.
// Link handling throws exceptions derived from it.
#pragma once

#include <QString>

class YException
{
public:
    explicit YException(const QString& message);

    const QString& message() const { return message_; }

private:
    QString message_;
};
