// Fills the build stamp of a linked program: finds the unfilled block by its
// marker and layout text and writes the build's values into its fields.
#pragma once

#include <cstddef>
#include <string>

// The texts written, in the order of the stamp's fields.
struct BuildStampValues
{
    std::string appName;
    std::string version;
    std::string buildNumber;
    std::string buildDate; // "yyyy/MM/dd hh:mm:ss"
    std::string builder;
    std::string serverVersion;
};

class BuildStampWriter
{
public:
    explicit BuildStampWriter(const BuildStampValues& values);

    // Each returns false with the reason in `error` when a value does not
    // fit its field or the bytes hold no stamp; nothing is changed then.
    bool patchBytes(char* bytes, size_t count, std::string* error) const;
    bool patchFile(const std::string& path, std::string* error) const;

    // The offset of the first stamp block in the bytes, or -1.
    static std::ptrdiff_t findStamp(const char* bytes, size_t count);

private:
    // Writes the fields and returns the stamp's offset, or -1 with a reason.
    std::ptrdiff_t patch(char* bytes, size_t count, std::string* error) const;
    bool valuesFit(std::string* error) const;
    void writeFields(char* block) const;
    const std::string& value(size_t field) const;

    BuildStampValues values_;
};
