/*
 * Checks the framing of messages between instances: a length of four bytes, then the text in
 * UTF-8. The encoder builds frames, and the reader collects bytes across calls and appends each
 * finished message to a list. A bad frame puts the reader into a failed state that it keeps, while
 * messages finished before it stay in the list.
 */
#include "platform/instance_message_frame.h"

#include <gtest/gtest.h>

namespace {

using Status = InstanceMessageReader::Status;

// Builds the length by hand, highest byte first, so that the encoder is not checked against
// itself: header(2) is 00 00 00 02.
QByteArray header(quint32 length)
{
    QByteArray bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((length >> shift) & 0xff));
    return bytes;
}

TEST(InstanceMessageFrameTest, FrameIsBigEndianLengthAndUtf8)
{
    // The length counts bytes, not characters: the single letter takes two bytes in UTF-8.
    EXPECT_EQ(header(2) + "\xc3\xa4", encodeInstanceMessage(QStringLiteral("ä")));
    EXPECT_EQ(header(0), encodeInstanceMessage(QString()));
}

TEST(InstanceMessageFrameTest, MessagesComeWholeFromPiecesOfAnySize)
{
    const QStringList sent = {QStringLiteral("open file ä€𝄞"), QString(), QStringLiteral("second")};
    QByteArray stream;
    for (const QString& message : sent)
        stream += encodeInstanceMessage(message);

    // Pieces of 1 and 3 bytes cut through headers and multi-byte characters, while the last size
    // delivers all three messages in one call.
    for (qsizetype piece : {qsizetype(1), qsizetype(3), stream.size()})
    {
        InstanceMessageReader reader;
        QStringList received;
        for (qsizetype at = 0; at < stream.size(); at += piece)
            ASSERT_EQ(Status::Ok, reader.append(stream.constData() + at, qMin(piece, stream.size() - at), &received));
        EXPECT_EQ(sent, received) << "pieces of " << piece;
        EXPECT_FALSE(reader.hasPartialFrame());
    }
}

TEST(InstanceMessageFrameTest, ByteOrderMarkStaysPartOfTheText)
{
    // Qt's QString::fromUtf8 drops a leading byte order mark, so decoding has to take care to keep
    // it.
    const QString message = QChar(0xFEFF) + QStringLiteral("x");
    const QByteArray frame = encodeInstanceMessage(message);
    InstanceMessageReader reader;
    QStringList received;
    ASSERT_EQ(Status::Ok, reader.append(frame.constData(), frame.size(), &received));
    EXPECT_EQ(QStringList{message}, received);
}

TEST(InstanceMessageFrameTest, LargestMessageIsAcceptedOneMoreIsRefused)
{
    // ASCII letters take one byte each, so the character count is also the byte count.
    const QString largest(kMaxInstanceMessageBytes, QLatin1Char('a'));
    const QByteArray frame = encodeInstanceMessage(largest);
    ASSERT_EQ(kInstanceMessageHeaderBytes + kMaxInstanceMessageBytes, frame.size());
    InstanceMessageReader reader;
    QStringList received;
    ASSERT_EQ(Status::Ok, reader.append(frame.constData(), frame.size(), &received));
    EXPECT_EQ(QStringList{largest}, received);

    // An empty result can only mean refusal, as even an empty message has its header.
    EXPECT_TRUE(encodeInstanceMessage(largest + QLatin1Char('a')).isEmpty());
}

TEST(InstanceMessageFrameTest, BrokenFramesAreRefusedAndNothingMoreIsTaken)
{
    const QByteArray good = encodeInstanceMessage(QStringLiteral("fine"));
    const struct
    {
        const char* what;
        QByteArray bytes;
        Status status;
    } cases[] = {
        // Refused from the header alone, before the body could arrive.
        {"length over the limit", header(quint32(kMaxInstanceMessageBytes) + 1), Status::TooLarge},
        {"largest length", header(0xffffffffu), Status::TooLarge},
        {"invalid byte", header(2) + "a\xff", Status::BrokenText},
        {"cut sequence", header(2) + "a\xc3", Status::BrokenText},
        {"encoded surrogate", header(3) + "\xed\xa0\x80", Status::BrokenText},
    };
    for (const auto& c : cases)
    {
        InstanceMessageReader reader;
        QStringList received;
        EXPECT_EQ(c.status, reader.append(c.bytes.constData(), c.bytes.size(), &received)) << c.what;
        // A good frame after the bad one gets the same status again, because the reader can no
        // longer tell where a frame starts.
        EXPECT_EQ(c.status, reader.append(good.constData(), good.size(), &received)) << c.what;
        EXPECT_TRUE(received.isEmpty()) << c.what;
    }
}

TEST(InstanceMessageFrameTest, MessagesBeforeABrokenFrameAreKept)
{
    // The byte 80 only continues a UTF-8 sequence, so it is invalid as a whole text.
    const QByteArray stream = encodeInstanceMessage(QStringLiteral("first")) + header(1) + "\x80";
    InstanceMessageReader reader;
    QStringList received;
    EXPECT_EQ(Status::BrokenText, reader.append(stream.constData(), stream.size(), &received));
    EXPECT_EQ(QStringList{QStringLiteral("first")}, received);
}

} // namespace
