/*
 * Packs a text behind its length and cuts such frames out of a byte stream. append() gathers the
 * bytes in buffer_ and calls takeFrame() until no whole frame is left or one is refused, with the
 * offset marking how much is used up. A refusal stays in status_, so later calls return it and
 * take no bytes.
 */
#include "platform/instance_message_frame.h"

#include <QStringDecoder>

namespace {

quint32 readLength(const char* bytes)
{
    // Signed bytes from 0x80 up would spread their sign bit when widened. The bytes 0, 0, 1, 2
    // give 258.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
}

void appendLength(QByteArray* frame, quint32 length)
{
    frame->append(char((length >> 24) & 0xff));
    frame->append(char((length >> 16) & 0xff));
    frame->append(char((length >> 8) & 0xff));
    frame->append(char(length & 0xff));
}

bool decodeUtf8(const char* data, qsizetype size, QString* text)
{
    // A leading byte-order mark is part of the text the sender meant.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    *text = decoder.decode(QByteArrayView(data, size));
    return !decoder.hasError();
}

} // namespace

QByteArray encodeInstanceMessage(const QString& message)
{
    const QByteArray text = message.toUtf8();
    // The limit counts UTF-8 bytes, not characters. An empty message still makes a frame of four
    // zero bytes, so it differs from the empty result here.
    if (text.size() > kMaxInstanceMessageBytes)
        return QByteArray();
    QByteArray frame;
    frame.reserve(kInstanceMessageHeaderBytes + text.size());
    appendLength(&frame, static_cast<quint32>(text.size()));
    frame.append(text);
    return frame;
}

InstanceMessageReader::Status InstanceMessageReader::append(const char* data, qsizetype size, QStringList* messages)
{
    if (status_ != Status::Ok)
        return status_;
    buffer_.append(data, size);
    // Taken frames are dropped once at the end, not one by one.
    qsizetype offset = 0;
    // Starts true so that the first frame is tried. Messages taken before a refusal remain in
    // *messages.
    bool taken = true;
    while (status_ == Status::Ok && taken)
        status_ = takeFrame(&offset, messages, &taken);
    if (status_ != Status::Ok)
        buffer_.clear();
    else
        buffer_.remove(0, offset);
    return status_;
}

InstanceMessageReader::Status InstanceMessageReader::takeFrame(qsizetype* offset, QStringList* messages, bool* taken)
{
    *taken = false;
    const qsizetype available = buffer_.size() - *offset;
    if (available < kInstanceMessageHeaderBytes)
        return Status::Ok;
    const char* frame = buffer_.constData() + *offset;
    const quint32 length = readLength(frame);
    // Refused before its bytes arrive, so a peer cannot make us hold them.
    if (length > quint32(kMaxInstanceMessageBytes))
        return Status::TooLarge;
    // A length of 5 needs 9 bytes in all; until they are there *offset stays put, and the next
    // append() reads the same header again.
    const qsizetype frameSize = kInstanceMessageHeaderBytes + qsizetype(length);
    if (available < frameSize)
        return Status::Ok;
    QString text;
    if (!decodeUtf8(frame + kInstanceMessageHeaderBytes, qsizetype(length), &text))
        return Status::BrokenText;
    messages->append(text);
    *offset += frameSize;
    *taken = true;
    return Status::Ok;
}
