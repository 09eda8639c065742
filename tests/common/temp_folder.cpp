/*
 * Makes a uniquely named folder with mkdtemp under a chosen root and removes it with its contents
 * when the object goes. Where paths must stay short, short_temp_root() first picks a root that
 * leaves enough room, and no folder is made when none does.
 */
#include "common/temp_folder.h"

#include <stdlib.h>

#include <cstring>
#include <filesystem>

std::string short_temporary_root()
{
    const char* folder = std::getenv("PEMTOR_TEST_SHORT_FOLDER");
    return folder && *folder ? folder : "/tmp";
}

Temp_Folder::Temp_Folder(const char* prefix) : Temp_Folder(prefix, temporary_root()) {}

Temp_Folder::Temp_Folder(const char* prefix, const std::string& root)
{
    std::string templ = root + "/" + prefix + "XXXXXX";
    // mkdtemp fills in the six X's inside templ, so templ names the folder only after the call. On
    // failure path_ stays empty and the destructor removes nothing.
    if (::mkdtemp(templ.data()))
        path_ = templ;
}

Temp_Folder::~Temp_Folder()
{
    if (path_.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

Short_Temp_Folder::Short_Temp_Folder(const char* prefix, size_t room, size_t limit, const Root_Condition* condition)
{
    const std::string root = short_temp_root(prefix, room, why_not_, limit, condition);
    if (!root.empty())
        folder_.emplace(prefix, root);
}

std::string short_temp_root(const char* prefix, size_t room, std::string& why_not, size_t limit,
                            const Short_Temp_Folder::Root_Condition* condition)
{
    // The folder's path is the root, '/', the prefix and mkdtemp's six
    // characters.
    const size_t below_root = 1 + std::strlen(prefix) + 6 + 1 + room;
    // TMPDIR is preferred. With a prefix of 3 characters and a room of 20, below_root is 1 + 3 + 6
    // + 1 + 20 = 31, so a limit of 100 takes roots of up to 69 characters.
    for (const std::string& root : {temporary_root(), short_temporary_root()})
    {
        if (root.size() + below_root <= limit && (!condition || condition->holds(root)))
            return root;
    }
    why_not = "neither TMPDIR (" + temporary_root() + ") nor " + short_temporary_root() + " is a folder " +
              (condition ? condition->description + " and " : std::string()) + "under which paths of " +
              std::to_string(room) + " characters in a test's folder stay within " + std::to_string(limit);
    return {};
}

const std::string& Short_Temp_Folder::path() const
{
    static const std::string none;
    return folder_ ? folder_->path() : none;
}
