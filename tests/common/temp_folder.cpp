#include "common/temp_folder.h"

#include <stdlib.h>

#include <filesystem>

std::string temporary_root()
{
    const char* temporary = std::getenv("TMPDIR");
    return temporary && *temporary ? temporary : "/tmp";
}

Temp_Folder::Temp_Folder(const char* prefix) : Temp_Folder(prefix, temporary_root()) {}

Temp_Folder::Temp_Folder(const char* prefix, const std::string& root)
{
    std::string templ = root + "/" + prefix + "XXXXXX";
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
