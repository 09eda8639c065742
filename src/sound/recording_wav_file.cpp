/*
 * Builds a complete WAV file in memory from the start of a sample buffer and writes it in one
 * call. saveRecordingAsWav() checks the format, limits the count and locks the samples before it
 * opens the file, because opening truncates whatever was there. wavHeader() and samplesAsStored()
 * then supply the contents, with multi-byte values little-endian.
 */
#include "sound/recording_wav_file.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <optional>

#include "esl/esl_debug_group.h"

ESL_DEBUG_GROUP(sound_recording_handler)

namespace SoundEngine {

namespace {

const quint16 format_tag_pcm = 1;

void appendLe32(QByteArray* bytes, quint32 value)
{
    char le[4];
    qToLittleEndian(value, le);
    bytes->append(le, 4);
}

void appendLe16(QByteArray* bytes, quint16 value)
{
    char le[2];
    qToLittleEndian(value, le);
    bytes->append(le, 2);
}

// 16-bit mono at 8000 Hz gives a block align of 2 and a byte rate of 16000.
QByteArray wavHeader(quint32 dataBytes, int bits, int channels, int frequency)
{
    const quint16 blockAlign = static_cast<quint16>(channels * bits / 8);
    QByteArray header("RIFF");
    // 36 is the part of the 44-byte header that follows this size field.
    appendLe32(&header, dataBytes + 36);
    header.append("WAVEfmt ");
    appendLe32(&header, 16);
    appendLe16(&header, format_tag_pcm);
    appendLe16(&header, static_cast<quint16>(channels));
    appendLe32(&header, static_cast<quint32>(frequency));
    appendLe32(&header, static_cast<quint32>(frequency) * blockAlign);
    appendLe16(&header, blockAlign);
    appendLe16(&header, static_cast<quint16>(bits));
    header.append("data");
    appendLe32(&header, dataBytes);
    return header;
}

// 16-bit samples are held in native order and stored little-endian.
QByteArray samplesAsStored(const void* data, unsigned bytes, int bits)
{
    // The conversion works on this copy, so the locked buffer keeps its native byte order; 8-bit
    // samples pass through unchanged.
    QByteArray stored(static_cast<const char*>(data), static_cast<qsizetype>(bytes));
    if (bits == 16)
    {
        const int16_t* words = static_cast<const int16_t*>(data);
        for (unsigned i = 0; i < bytes / 2; ++i)
            qToLittleEndian(words[i], stored.data() + 2 * i);
    }
    return stored;
}

} // namespace

SoundEngineResult saveRecordingAsWav(SampleBuffer& buffer, long samples, const QString& fileName)
{
    const int bits = buffer.bits();
    const int channels = buffer.channels();
    // Checked before the file is made, so a failure leaves no half file.
    if (bits != 8 && bits != 16)
    {
        ESL_DEBUG_PRINT(0, "__saveFile(): unexpected bitness\n");
        return SER_FAILED;
    }
    // A negative count becomes 0 and one beyond the buffer becomes its length, so the lock never
    // asks for more than the buffer reports.
    const unsigned count = static_cast<unsigned>(std::clamp<long>(samples, 0, buffer.samples()));
    const unsigned bytes = count * static_cast<unsigned>(channels * bits / 8);
    // The layer locks no empty range; an empty recording is only a header.
    std::optional<SampleBuffer::ScopedLock> lock;
    if (bytes > 0)
    {
        // The optional lives outside this block, so the lock holds while the samples are copied
        // and its destructor unlocks on every later return.
        lock.emplace(buffer, 0, bytes);
        if (!lock->isLocked())
            return SER_FAILED;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    {
        ESL_DEBUG_PRINT(0, "__saveFile(): file \"%s\" failed to open\n", QFile::encodeName(fileName).constData());
        return SER_FAILED;
    }
    QByteArray contents = wavHeader(bytes, bits, channels, buffer.frequency());
    if (bytes > 0)
        contents += samplesAsStored(lock->first(), bytes, bits);
    // write() returns -1 on an error and the byte count otherwise, so one comparison catches
    // errors and short writes.
    if (file.write(contents) != contents.size())
        return SER_FAILED;
    return SER_OK;
}

} // namespace SoundEngine
