/*
 * Drives a decoder through the signals of the shared FileManager: startDownload empties the
 * capture file, deliver appends to it and then emits the new total, and finishDownload emits the
 * end with that total. Lambdas connected in the constructor collect what the decoder emits. The
 * WAV file is read back from the same temporary folder, through FMS_ReadFile for the samples and
 * byte by byte for the header sizes.
 */
#include "decoder_harness.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <string>

#include <QDir>
#include <QFile>

#include "media/fms_file.h"
#include "media/fms_read_file.h"
#include "viewer/playback/file_manager.h"
#include "common/temp_folder.h"

DecoderHarness::DecoderHarness()
{
    std::string pattern = temporary_root() + "/decoder_test_XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs the string's own writable buffer.
    _folder = QString::fromLocal8Bit(mkdtemp(pattern.data()));
    QObject::connect(&decoder, &Pemtor::Decoder::startedDecoding, [this](const QString& name) {
        ++startedCount;
        startedWavName = name;
    });
    QObject::connect(&decoder, &Pemtor::Decoder::blockDecoded, [this](long decoded, long wavDecoded) {
        frames.push_back({decoded, wavDecoded});
    });
    QObject::connect(&decoder, &Pemtor::Decoder::stoppedDecoding, [this](bool success) { stopped.push_back(success); });
    // Every box is answered with 1 at once, so no test waits for a user. The former presenter is
    // kept for the destructor.
    _previousPresenter = Pemtor::setMessageBoxPresenter([this](const Pemtor::MessageBoxRequest& request) {
        messages << request.text;
        return 1;
    });
}

DecoderHarness::~DecoderHarness()
{
    Pemtor::setMessageBoxPresenter(_previousPresenter);
    // The run must end while the lists still exist: they are declared after decoder, so they are
    // destroyed before it. The folder goes last.
    decoder.stopDecoding(false);
    QDir(_folder).removeRecursively();
}

void DecoderHarness::startDownload(long length)
{
    // WriteOnly truncates, and the temporary closes at once, so an empty file is there before the
    // signal.
    QFile(capturePath()).open(QIODevice::WriteOnly);
    delivered = 0;
    emit Pemtor::FileManager::instance()->startedDownload("1234", capturePath(), length);
}

void DecoderHarness::deliver(const std::vector<uint8_t>& bytes)
{
    QFile file(capturePath());
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    // Closing flushes the bytes, so a receiver of the signal finds them in the file.
    file.close();
    delivered += static_cast<long>(bytes.size());
    emit Pemtor::FileManager::instance()->blockDownloaded(delivered);
}

void DecoderHarness::finishDownload(bool success)
{
    emit Pemtor::FileManager::instance()->stoppedDownload(success, delivered);
}

void DecoderHarness::download(const std::vector<uint8_t>& capture, size_t blockBytes, bool success)
{
    startDownload(static_cast<long>(capture.size()));
    for (size_t offset = 0; offset < capture.size(); offset += blockBytes)
    {
        // The last block may be shorter: 10 bytes in blocks of 4 end at 4, 8 and 10. blockBytes
        // must not be 0, or the loop would not advance.
        const size_t end = std::min(capture.size(), offset + blockBytes);
        deliver(std::vector<uint8_t>(capture.begin() + offset, capture.begin() + end));
    }
    finishDownload(success);
}

std::vector<uint8_t> DecoderHarness::wavSamples() const
{
    FMS_File file(QFile::encodeName(wavPath()).constData(), true);
    FMS_ReadFile reader(file, 2, false);
    std::vector<uint8_t> samples(reader.DataSize());
    reader.Read(samples.data(), reader.DataSize());
    return samples;
}

uint32_t DecoderHarness::riffSize() const
{
    return headerWord(4);
}
uint32_t DecoderHarness::dataSize() const
{
    return headerWord(40);
}

// Reads a little-endian word from the 44-byte header; a missing or short file gives 0.
uint32_t DecoderHarness::headerWord(int offset) const
{
    QFile file(wavPath());
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray header = file.read(44);
    if (header.size() < offset + 4)
        return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(header.constData() + offset);
    // The top byte is widened first, because shifting an int by 24 could reach its sign bit.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

std::vector<uint8_t> asReencoded(std::vector<uint8_t> codes)
{
    for (uint8_t& code : codes)
        if (code == 0x7F)
            code = 0xFF;
    return codes;
}

size_t findStart(const std::vector<uint8_t>& wav, const std::vector<uint8_t>& expected, size_t probe)
{
    // expected must hold at least probe samples.
    const auto it = std::search(wav.begin(), wav.end(), expected.begin(), expected.begin() + probe);
    return it == wav.end() ? std::string::npos : static_cast<size_t>(it - wav.begin());
}
