#include "media/fms_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "esl/esl_exception.h"

namespace {

// Room for a whole batch of decoded frames, so that writing and flushing one
// is a single system call instead of one per default-sized buffer.
constexpr size_t kStreamBufferBytes = 64 * 1024;

// A new file gets its owner-only mode from open() itself: it holds a
// recording, which must never be readable by others, not even for a moment.
FILE* openForWriting(const char* path)
{
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return nullptr;
    FILE* file = fdopen(fd, "wb");
    if (!file)
        close(fd);
    return file;
}

} // namespace

FMS_File::FMS_File(const char* path, bool forReading) : _file(forReading ? fopen(path, "rbe") : openForWriting(path))
{
    if (!_file)
        throw ESL_Exception("can not open file %s", path);
    setvbuf(_file, nullptr, _IOFBF, kStreamBufferBytes);
}

FMS_File::~FMS_File()
{
    fclose(_file);
}

void FMS_File::Read(void* buffer, uint32_t n)
{
    // The end of a file that another object is still writing is not final:
    // forget an earlier end so that bytes written since then are read.
    clearerr(_file);
    const size_t got = fread(buffer, 1, n, _file);
    _pos += got;
    if (got != n)
        throw ESL_Exception("cannot read %u bytes", n);
}

void FMS_File::Write(const void* data, uint32_t n)
{
    const size_t written = fwrite(data, 1, n, _file);
    _pos += written;
    if (written != n)
        throw ESL_Exception("writing error");
}

// Buffered bytes reach the disk only here, so a full disk shows up here.
void FMS_File::Flush()
{
    if (fflush(_file) != 0)
        throw ESL_Exception("writing error");
}

void FMS_File::SetPos(uint64_t position)
{
    if (position > static_cast<uint64_t>(INT64_MAX) || fseeko(_file, static_cast<off_t>(position), SEEK_SET) != 0)
        throw ESL_Exception("positioning error");
    _pos = position;
}

uint64_t FMS_File::GetPos()
{
    return _pos;
}

void FMS_File::Truncate(uint64_t size)
{
    Flush();
    if (size > static_cast<uint64_t>(INT64_MAX) || ftruncate(fileno(_file), static_cast<off_t>(size)) != 0)
        throw ESL_Exception("writing error");
}
