// Shared helpers of the mkrrtp tests: small capture descriptions, writing
// them to temporary files and reading them back.
#pragma once

#include <string>
#include <vector>

#include "capture_reader.h"
#include "mkrrtp/capture_options.h"

// Direction A only: a 1 kHz tone of the given length, mu-law, 20 ms packets.
CaptureOptions toneCapture(double seconds);

// A path in the temporary folder, unique to this process and name; removed
// (if it exists) when the TempFile goes.
class TempFile
{
public:
    explicit TempFile(const std::string& name);
    ~TempFile();
    const std::string& path() const { return _path; }

private:
    std::string _path;
};

// Writes the capture through the composer and reads it back with libpcap.
CaptureContents writeAndRead(CaptureOptions options);

// The parsed records of one flow.
std::vector<UdpRtpView> recordsOf(const CaptureContents& contents, const Flow& flow);
std::vector<UdpRtpView> allRecords(const CaptureContents& contents);

Flow flowA(const CaptureOptions& options);
