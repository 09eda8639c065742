// A private home for the session tests: while it lives, HOME, the log folder
// and the TLS pins point into <folder>/home, and the TLS parameters are up.
// The process's instance temporary folder is made anew inside it on first use
// and goes with it.
#pragma once

#include <optional>
#include <string>

class Viewer_Home
{
public:
    explicit Viewer_Home(const std::string& folder);
    // Removes the instance temporary folder and puts HOME back.
    ~Viewer_Home();
    Viewer_Home(const Viewer_Home&) = delete;
    Viewer_Home& operator=(const Viewer_Home&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::optional<std::string> oldHome_;
};
