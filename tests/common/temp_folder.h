// A fresh folder under TMPDIR (else /tmp) for one test, removed with
// everything in it.
#pragma once

#include <string>

// The folder temporary files of tests go in: TMPDIR, else /tmp.
std::string temporary_root();

class Temp_Folder
{
public:
    // prefix starts the folder's name, such as "pemtor-pxy-".
    explicit Temp_Folder(const char* prefix);
    // In root instead of the temporary root.
    Temp_Folder(const char* prefix, const std::string& root);
    ~Temp_Folder();
    Temp_Folder(const Temp_Folder&) = delete;
    Temp_Folder& operator=(const Temp_Folder&) = delete;

    // Empty when the folder could not be made.
    const std::string& path() const { return path_; }

private:
    std::string path_;
};
