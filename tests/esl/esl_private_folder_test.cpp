#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "common/temp_folder.h"
#include "esl/esl_private_folder.h"

namespace {

mode_t mode_of(const std::string& path)
{
    struct stat info = {};
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

bool make_folder(const std::string& path, mode_t mode)
{
    return ::mkdir(path.c_str(), mode) == 0 && ::chmod(path.c_str(), mode) == 0;
}

bool make_file(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "w");
    return file && std::fclose(file) == 0;
}

class ESL_Private_Folder_Test : public ::testing::Test
{
protected:
    std::string path(const char* name) const { return temp_.path() + "/" + name; }

    Temp_Folder temp_{"pemtor-epf-"};
};

TEST_F(ESL_Private_Folder_Test, MakesAMissingFolderClosedEvenUnderAnOpenUmask)
{
    const mode_t old_umask = ::umask(0);
    const std::string made = ESL_Private_Folder::make(path("new").c_str());
    ::umask(old_umask);
    EXPECT_EQ("", made);
    EXPECT_EQ(mode_t(0700), mode_of(path("new")));
    EXPECT_EQ("", ESL_Private_Folder::make(path("new").c_str())) << "an existing private folder is taken as it is";
}

TEST_F(ESL_Private_Folder_Test, RefusesWhatOthersCouldUseAndLeavesItAsItIs)
{
    ASSERT_TRUE(make_folder(path("target"), 0700));
    ASSERT_EQ(0, ::symlink(path("target").c_str(), path("link").c_str()));
    ASSERT_TRUE(make_file(path("file")));
    ASSERT_EQ(0, ::chmod(path("file").c_str(), 0644));
    ASSERT_TRUE(make_folder(path("group"), 0770));
    ASSERT_TRUE(make_folder(path("readable"), 0755));
    const struct
    {
        const char* name;
        const char* reason;
        mode_t mode_after;
    } cases[] = {
        {"link", "is a symbolic link", 0777},
        {"file", "is not a folder", 0644},
        {"group", "is open to group or others (mode 0770)", 0770},
        {"readable", "is open to group or others (mode 0755)", 0755},
        {"missing/below", "cannot be created: No such file or directory", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string folder = path(c.name);
        EXPECT_EQ("'" + folder + "' " + c.reason, ESL_Private_Folder::make(folder.c_str()));
        EXPECT_NE("", ESL_Private_Folder::problem(folder.c_str()));
        EXPECT_EQ(c.mode_after, mode_of(folder));
    }
    EXPECT_EQ(mode_t(0700), mode_of(path("target"))) << "the link's target must be left alone";
}

TEST_F(ESL_Private_Folder_Test, RefusesAFolderOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder away";
    constexpr uid_t nobody = 65534;
    ASSERT_TRUE(make_folder(path("foreign"), 0700));
    ASSERT_EQ(0, ::chown(path("foreign").c_str(), nobody, gid_t(-1)));
    EXPECT_EQ("'" + path("foreign") + "' belongs to another user (uid 65534)",
              ESL_Private_Folder::make(path("foreign").c_str()));
}

} // namespace
