#include "common/temp_folder.h"

#include <stdlib.h>

#include <filesystem>

Temp_Folder::Temp_Folder(const char* prefix)
{
    const char* temporary = std::getenv("TMPDIR");
    std::string templ = std::string(temporary && *temporary ? temporary : "/tmp") + "/" + prefix + "XXXXXX";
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
