// Makes a folder the process's working folder for the object's life, for a
// test of code that reads from the working folder as a program run there does.
#pragma once

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

class Working_Folder
{
public:
    explicit Working_Folder(const std::string& folder) : previous_(::getcwd(nullptr, 0))
    {
        EXPECT_EQ(::chdir(folder.c_str()), 0);
    }
    ~Working_Folder()
    {
        EXPECT_EQ(::chdir(previous_), 0);
        std::free(previous_);
    }
    Working_Folder(const Working_Folder&) = delete;
    Working_Folder& operator=(const Working_Folder&) = delete;

private:
    char* previous_;
};
