/*
 * Checks that removeFile returns true only when it removed a file: a second call on the same path
 * and an empty path give false.
 */
#include "support/file_tools.h"

#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

TEST(FileToolsTest, RemoveFileReportsWhetherItRemoved)
{
    const std::string path = "/tmp/pemtor_support_test_" + std::to_string(::getpid()) + ".txt";
    std::ofstream(path) << "x";
    EXPECT_TRUE(removeFile(QString::fromStdString(path)));
    EXPECT_FALSE(std::ifstream(path).good());
    EXPECT_FALSE(removeFile(QString::fromStdString(path)));
    EXPECT_FALSE(removeFile(QString()));
}
