// Plays a download of arbitrary bytes as a recording's capture to the
// recording decoder, block by block as the file manager announces them: the
// capture reader and the packet decoder behind it must turn any file into a
// WAV file or a refusal, never a crash. The first byte picks the block size
// and whether the download ends well.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include "esl/esl_object_manager.h"
#include "viewer/playback/decoder.h"
#include "viewer/playback/file_manager.h"
#include "viewer/windows/message_boxes.h"

namespace {

const QString& folder()
{
    static const QString path = [] {
        char pattern[] = "/tmp/pemtor-fuzz-decoder-XXXXXX";
        return QString::fromLocal8Bit(mkdtemp(pattern) ? pattern : "/tmp");
    }();
    return path;
}

void append(const QString& path, const uint8_t* data, size_t size)
{
    QFile file(path);
    if (!file.open(QIODevice::Append))
        return;
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ESL_Object_Manager::init();
    new QApplication(*argc, *argv);  // lives as long as the process
    // Refusals are shown as message boxes: answered at once.
    Pemtor::setMessageBoxPresenter([](const Pemtor::MessageBoxRequest&) { return 1; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const size_t block_sizes[] = {1, 7, 24, 40, 100, 1000, 65536};
    const size_t block = block_sizes[(data[0] & 0x7F) % (sizeof(block_sizes) / sizeof(block_sizes[0]))];
    const bool success = (data[0] & 0x80) == 0;
    ++data;
    --size;

    const QString capture = folder() + "/in.rrtp";
    QFile::remove(capture);
    QFile(capture).open(QIODevice::WriteOnly);
    Pemtor::Decoder decoder;
    if (!decoder.startDecoding(folder() + "/out.wav"))
        return 0;
    Pemtor::FileManager* manager = Pemtor::FileManager::instance();
    emit manager->startedDownload("1234", capture, static_cast<long>(size));
    long delivered = 0;
    for (size_t offset = 0; offset < size; offset += block)
    {
        const size_t n = size - offset < block ? size - offset : block;
        append(capture, data + offset, n);
        delivered += static_cast<long>(n);
        emit manager->blockDownloaded(delivered);
    }
    emit manager->stoppedDownload(success, delivered);
    decoder.stopDecoding(false);
    return 0;
}
