/*
 * Keeps stdio streams in a map by handle, each with the serial given out beside it. The first
 * successful open yields 1 and 1000, the next 2 and 1001; find and close accept a handle only with
 * its own serial.
 */
#include "open_files.h"

#include <fcntl.h>
#include <unistd.h>

Open_Files::~Open_Files()
{
    for (auto& [handle, entry] : files_)
        std::fclose(entry.file);
}

bool Open_Files::open(const std::string& path, bool read, ESL_INT32* handle, ESL_INT32* serial)
{
    const int flags = read ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    FILE* file = ::fdopen(fd, read ? "rb" : "wb");
    if (!file)
    {
        ::close(fd);
        return false;
    }
    *handle = next_handle_++;
    *serial = next_serial_++;
    files_[*handle] = Entry{file, *serial};
    return true;
}

FILE* Open_Files::find(ESL_INT32 handle, ESL_INT32 serial) const
{
    const auto it = files_.find(handle);
    return it != files_.end() && it->second.serial == serial ? it->second.file : nullptr;
}

bool Open_Files::close(ESL_INT32 handle, ESL_INT32 serial)
{
    const auto it = files_.find(handle);
    if (it == files_.end() || it->second.serial != serial)
        return false;
    // fclose flushes what is still buffered, so a late write error shows here as false. The entry
    // goes either way, since the stream cannot be used again.
    const bool closed = std::fclose(it->second.file) == 0;
    files_.erase(it);
    return closed;
}
