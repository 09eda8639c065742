// Sets the process's time zone (TZ) for the object's life and restores the
// one before, so a test can read local times in a zone of its choice.
#pragma once

#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

class Scoped_Time_Zone
{
public:
    explicit Scoped_Time_Zone(const char* zone)
    {
        if (const char* current = getenv("TZ"))
            old_ = current;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~Scoped_Time_Zone()
    {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    Scoped_Time_Zone(const Scoped_Time_Zone&) = delete;
    Scoped_Time_Zone& operator=(const Scoped_Time_Zone&) = delete;

private:
    std::optional<std::string> old_;
};
