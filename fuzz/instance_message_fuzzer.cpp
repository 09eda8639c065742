// Feeds arbitrary bytes, in pieces whose sizes the input chooses, to the
// reader of messages between instances, as a local socket delivers them.
// Every message must encode again into the frame it came in, a refused frame
// must leave the reader refusing everything after it, and bytes left over
// must be a frame still waiting.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/instance_message_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t pieceLimit = size_t(data[0]) * 16 + 1;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    size_t left = size - 1;

    InstanceMessageReader reader;
    QByteArray accepted;
    QByteArray reencoded;
    InstanceMessageReader::Status status = InstanceMessageReader::Status::Ok;
    while (left > 0)
    {
        const size_t piece = std::min(left, pieceLimit);
        QStringList messages;
        const InstanceMessageReader::Status now = reader.append(bytes, qsizetype(piece), &messages);
        if (status != InstanceMessageReader::Status::Ok && (now != status || !messages.isEmpty()))
            __builtin_trap();
        status = now;
        for (const QString& message : messages)
        {
            const QByteArray frame = encodeInstanceMessage(message);
            if (frame.isEmpty())
                __builtin_trap();
            reencoded += frame;
        }
        accepted.append(bytes, qsizetype(piece));
        bytes += piece;
        left -= piece;
    }
    // What came out, framed again, is exactly the start of what went in.
    if (!accepted.startsWith(reencoded))
        __builtin_trap();
    // The rest, if any, is a frame still waiting for its bytes.
    if (status == InstanceMessageReader::Status::Ok && (accepted.size() > reencoded.size()) != reader.hasPartialFrame())
        __builtin_trap();
    return 0;
}
