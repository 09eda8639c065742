// The framing of messages between instances of one program: a 4-byte
// big-endian length, then that many bytes of UTF-8 text.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Largest text of one message, in bytes.
constexpr qsizetype kMaxInstanceMessageBytes = 1024 * 1024;
constexpr qsizetype kInstanceMessageHeaderBytes = 4;

// The message's frame; empty when its text is larger than allowed.
QByteArray encodeInstanceMessage(const QString& message);

// Cuts a connection's bytes, as they come in pieces of any size, into
// messages. After a broken frame it takes nothing more.
class InstanceMessageReader
{
public:
    enum class Status
    {
        Ok,
        TooLarge,   // a length above kMaxInstanceMessageBytes
        BrokenText, // bytes that are not UTF-8
    };

    // Appends the whole messages that the bytes complete to *messages.
    Status append(const char* data, qsizetype size, QStringList* messages);
    // True when part of a frame is still waiting for its bytes.
    bool hasPartialFrame() const { return !buffer_.isEmpty(); }

private:
    Status takeFrame(qsizetype* offset, QStringList* messages, bool* taken);

    QByteArray buffer_;
    Status status_ = Status::Ok;
};
