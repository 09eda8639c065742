/*
 * Loads INI text into a list of named sections and writes such a list back to disk. Both ways of
 * loading from a path end in the memory overload, where read_sections scans the same text
 * repeatedly: once for the section names, once for each new name's entries, and once more for
 * leading keys if the mode asks for them. Section names match without regard to case, and each
 * load starts by dropping the old sections. Saving fills a temporary file, syncs it and renames it
 * over the target.
 */
#include "esl/esl_ini_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "esl/esl_formatter.h"
#include "esl/esl_ini_parser.h"
#include "esl/esl_os.h"
#include "esl/esl_settings_file.h"

namespace {

constexpr size_t kMaxWorkBuffer = 1048576;

struct Free_Memory
{
    void operator()(char* p) const { ESL_OS::free(p); }
};

// Room for everything in the file plus the closing zeros, so that a last line
// without a line end still fits.
size_t work_size_for(size_t file_size)
{
    // A 10-byte text gets 12 bytes; from 1048574 bytes up the size stays at 1048576. Subtracting
    // from the constant keeps the test itself from overflowing.
    return file_size > kMaxWorkBuffer - 2 ? kMaxWorkBuffer : file_size + 2;
}

template <class Rewind>
void read_sections(ESL_INI_File& ini, ini_parser_stream& stream, Rewind rewind, size_t size, int mode)
{
    // One buffer serves every pass, so its contents must go into a list before the next read
    // overwrites them.
    std::unique_ptr<char, Free_Memory> buffer(static_cast<char*>(ESL_OS::alloc(size)));
    esl_ini_read_section_names(stream, buffer.get(), size);
    ESL_String_List names;
    names.from_multi_string(buffer.get(), size);

    ESL_String_List entries;
    for (size_t i = 0; i < names.size(); ++i)
    {
        const char* name = names[i].c_str();
        // The first section of a name wins; later ones are ignored entirely.
        if (ini.find_section(name))
            continue;
        rewind();
        esl_ini_read_section(stream, name, buffer.get(), size);
        entries.from_multi_string(buffer.get(), size);
        ini.set_section(name, entries);
    }

    // The low two bits of mode decide about leading keys. They are stored last, under the empty
    // name, and only if there are some, whereas a named section is stored even without entries.
    const int leading_keys = mode & 3;
    if (leading_keys == ESL_INI_File::LEADING_KEYS_ALWAYS ||
        (leading_keys == ESL_INI_File::LEADING_KEYS_WITHOUT_HEADERS && names.empty()))
    {
        rewind();
        esl_ini_read_leading_keys(stream, buffer.get(), size);
        entries.from_multi_string(buffer.get(), size);
        if (!entries.empty())
            ini.set_section("", entries);
    }
}

bool write_entries(std::FILE* file, const ESL_String_List& entries)
{
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const char* entry = entries[i].c_str();
        // Only the first equals sign splits: "a=b=c" has key "a" and value "b=c". An entry without
        // one, such as "flag", is written as "flag=".
        const char* equals = std::strchr(entry, '=');
        const size_t key_length = equals ? size_t(equals - entry) : entries[i].length();
        const char* value = equals ? equals + 1 : "";
        if (esl_fprintf(file, "%.*s=%s\n", int(key_length), entry, value) < 0)
            return false;
    }
    return true;
}

bool write_sections(std::FILE* file, const ESL_INI_File& ini)
{
    const size_t count = ini.section_count();
    // A lone unnamed section gets no header, so its entries can be read back as leading keys. With
    // no sections at all the output is one blank line.
    if (count == 1 && ini.section_at(0)->name().empty())
        return write_entries(file, ini.section_at(0)->entries()) && esl_fprintf(file, "%s", "\n") >= 0;
    for (size_t i = 0; i < count; ++i)
    {
        const ESL_INI_File_Section* section = ini.section_at(i);
        if (esl_fprintf(file, "[%s]\n", section->name().c_str()) < 0 || !write_entries(file, section->entries()))
            return false;
    }
    return esl_fprintf(file, "%s", "\n") >= 0;
}

// A new file beside the target that replaces it only once it is completely
// written, so a failed save never leaves a half-written file behind.
class Replacement_File
{
public:
    explicit Replacement_File(const char* target) : target_(target) { create(); }

    ~Replacement_File()
    {
        if (file_)
            std::fclose(file_);
        if (!temp_path_.empty() && !committed_)
            ::unlink(temp_path_.c_str());
    }

    Replacement_File(const Replacement_File&) = delete;
    Replacement_File& operator=(const Replacement_File&) = delete;

    std::FILE* stream() const { return file_; }

    // Needs a non-null stream(). Syncing comes before the rename so that the target's name does
    // not come to point at contents still missing from the disk. The stream is closed even after a
    // failed flush, and file_ is cleared so that the destructor does not close it again.
    bool commit()
    {
        const bool written = std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if (!written || !closed || std::rename(temp_path_.c_str(), target_.c_str()) != 0)
            return false;
        committed_ = true;
        return true;
    }

private:
    void create()
    {
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            ESL_String path = ESL_String::formatted("%s.tmp%ld.%u", target_.c_str(), long(::getpid()),
                                                    counter.fetch_add(1, std::memory_order_relaxed));
            // O_EXCL refuses a name already in use, and the loop then tries the next counter
            // value: for target "a.ini" in process 1234, "a.ini.tmp1234.0" and then perhaps
            // "a.ini.tmp1234.1". Any other error leaves file_ null, which makes save return false.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0)
            {
                if (errno == EEXIST)
                    continue;
                return;
            }
            // Set before fdopen can fail, so that the destructor still removes the file.
            temp_path_ = path;
            keep_mode_of_target(fd);
            file_ = ::fdopen(fd, "w");
            if (!file_)
                ::close(fd);
            return;
        }
    }

    // A replaced file keeps its permissions; a new one gets the usual ones.
    void keep_mode_of_target(int fd) const
    {
        struct stat status;
        // Unlike the mode given to open, this one is not reduced by the umask; the mask strips the
        // file type bits.
        if (::stat(target_.c_str(), &status) == 0 && S_ISREG(status.st_mode))
            ::fchmod(fd, status.st_mode & 07777);
    }

    ESL_String target_;
    ESL_String temp_path_;
    std::FILE* file_ = nullptr;
    bool committed_ = false;
};

} // namespace

ESL_INI_File::~ESL_INI_File() = default;

void ESL_INI_File::load(const char* path, int mode)
{
    sections_.clear();
    if (!path)
        return;
    const ESL_Settings_File file(path);
    if (file.read())
        load(file.text().data(), file.text().size(), mode);
}

// Returns false only when the file is absent, and the section list is then empty.
bool ESL_INI_File::load_settings(const char* path, const char* what, int mode)
{
    sections_.clear();
    const ESL_Settings_File file(path);
    if (file.absent())
        return false;
    file.require(what);
    load(file.text().data(), file.text().size(), mode);
    return true;
}

void ESL_INI_File::load(const char* data, size_t size, int mode)
{
    sections_.clear();
    ini_memory_range range{data, data + size};
    buffer_stream stream(&range);
    read_sections(
        *this, stream, [&range, data] { range.cur_ = data; }, work_size_for(size), mode);
}

// The section stays owned by this object; the pointer dangles once set_section replaces the same
// name.
ESL_INI_File_Section* ESL_INI_File::find_section(const char* name) const
{
    if (!name)
        return nullptr;
    for (size_t i = 0; i < sections_.size(); ++i)
        if (::strcasecmp(sections_[i]->name().c_str(), name) == 0)
            return sections_[i];
    return nullptr;
}

ESL_INI_File_Section* ESL_INI_File::section_at(size_t index) const
{
    return index < sections_.size() ? sections_[index] : nullptr;
}

// A section of the same name is replaced in its slot, keeping its place in the saved order; a new
// name goes last. The copy is filled before the old section is deleted.
void ESL_INI_File::set_section(const char* name, const ESL_String_List& entries)
{
    std::unique_ptr<ESL_INI_File_Section> section(new ESL_INI_File_Section(name));
    section->entries().append(entries);
    for (size_t i = 0; i < sections_.size(); ++i)
    {
        if (::strcasecmp(sections_[i]->name().c_str(), section->name().c_str()) == 0)
        {
            delete sections_[i];
            static_cast<ESL_Void_Pointer_Vector&>(sections_)[i] = section.release();
            return;
        }
    }
    // Ownership is given up only after push_back returns, so an exception there still frees the
    // section.
    sections_.push_back(section.get());
    section.release();
}

// The list is emptied first, so an unknown section leaves it empty rather than stale.
bool ESL_INI_File::get_entries(const char* section, ESL_String_List& list) const
{
    list.clear();
    const ESL_INI_File_Section* found = find_section(section);
    if (!found)
        return false;
    list.append(found->entries());
    return true;
}

bool ESL_INI_File::save(const char* path) const
{
    if (!path)
        return false;
    Replacement_File replacement(path);
    return replacement.stream() && write_sections(replacement.stream(), *this) && replacement.commit();
}
