// Plays a download of arbitrary bytes as a recording's capture to the
// recording decoder, block by block as the file manager announces them: the
// capture reader and the packet decoder behind it must turn any file into a
// WAV file or a refusal, never a crash. The first byte picks the block size
// and whether the download ends well.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QString>

#include "esl/esl_object_manager.h"
#include "viewer/playback/decoder.h"
#include "viewer/playback/file_manager.h"
#include "viewer/windows/message_boxes.h"

namespace {

// One second of the decoder's 8 kHz mu-law audio.
constexpr long kMaxDecodedBytes = 8000;

// The capture and the WAV file of every input, in one private folder that
// goes at exit: each input truncates them, far cheaper than new files. In
// memory where it can be: on a disk file system closing a truncated file
// writes it out. Plain arrays, so they still hold the paths when the exit
// handler runs.
char folderPath[] = "/dev/shm/pemtor-fuzz-decoder-XXXXXX";
const char kDiskFolderPattern[] = "/tmp/pemtor-fuzz-decoder-XXXXXX";
char capturePath[sizeof folderPath + 8];
char wavPath[sizeof folderPath + 8];

void removeFolder()
{
    ::unlink(capturePath);
    ::unlink(wavPath);
    ::rmdir(folderPath);
}

void makeFolder()
{
    if (!mkdtemp(folderPath))
    {
        std::snprintf(folderPath, sizeof folderPath, "%s", kDiskFolderPattern);
        if (!mkdtemp(folderPath))
        {
            std::perror(folderPath);
            std::abort();
        }
    }
    std::snprintf(capturePath, sizeof capturePath, "%s/in.rrtp", folderPath);
    std::snprintf(wavPath, sizeof wavPath, "%s/out.wav", folderPath);
    std::atexit(removeFolder);
}

// The download's local file, kept open while it grows as the file manager
// keeps its own: opening it again for every block made runs with small
// blocks crawl.
class Capture
{
public:
    Capture() : _fd(::open(capturePath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {}
    ~Capture()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    bool isOpen() const { return _fd >= 0; }
    // Unbuffered, so the decoder's own reader sees every byte at once.
    bool append(const uint8_t* data, size_t size)
    {
        while (size > 0)
        {
            const ssize_t written = ::write(_fd, data, size);
            if (written <= 0)
                return false;
            data += written;
            size -= static_cast<size_t>(written);
        }
        return true;
    }

private:
    int _fd;
};

// One decoder for every input, as the main window keeps one for every
// recording: a new one per input set up its buffers again each time.
Pemtor::Decoder* decoder = nullptr;

// A gap in the capture's times is decoded as that much audio: a few changed
// bytes can ask for hours. Past a second the run is stopped as the player
// stops it, from inside blockDecoded, which explores that too.
void makeDecoder()
{
    decoder = new Pemtor::Decoder; // lives as long as the process
    QObject::connect(decoder, &Pemtor::Decoder::blockDecoded, [](long, long wavDecoded) {
        if (wavDecoded > kMaxDecodedBytes)
            decoder->stopDecoding(false);
    });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ESL_Object_Manager::init();
    new QApplication(*argc, *argv); // lives as long as the process
    makeFolder();
    makeDecoder();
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

    Capture capture;
    if (!capture.isOpen())
        return 0;
    if (!decoder->startDecoding(QString::fromLocal8Bit(wavPath)))
        return 0;
    Pemtor::FileManager* manager = Pemtor::FileManager::instance();
    emit manager->startedDownload("1234", QString::fromLocal8Bit(capturePath), static_cast<long>(size));
    long delivered = 0;
    for (size_t offset = 0; offset < size; offset += block)
    {
        const size_t n = size - offset < block ? size - offset : block;
        if (!capture.append(data + offset, n))
            break;
        delivered += static_cast<long>(n);
        emit manager->blockDownloaded(delivered);
    }
    emit manager->stoppedDownload(success, delivered);
    decoder->stopDecoding(false);
    return 0;
}
