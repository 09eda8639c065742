/*
 * Lets a test describe a capture, write it to a temporary file, read it back and pick out parsed
 * packets. writeAndRead joins the composer to readCapture, and recordsOf filters what allRecords
 * has parsed, keeping file order.
 */
#include "capture_test_support.h"

#include <unistd.h>

#include <filesystem>

#include "mkrrtp/capture_composer.h"

CaptureOptions toneCapture(double seconds)
{
    CaptureOptions options;
    options.a.audio = {AudioInput::Kind::kTone, {}, 1000};
    options.durationSeconds = seconds;
    return options;
}

TempFile::TempFile(const std::string& name)
    : _path(
          (std::filesystem::temp_directory_path() / ("mkrrtp_test_" + std::to_string(getpid()) + "_" + name)).string())
{}

TempFile::~TempFile()
{
    // The overload with an error code does not throw for a failed removal, which matters in a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove(_path, ignored);
}

CaptureContents writeAndRead(CaptureOptions options)
{
    // Lives until the function returns, so the file is deleted only after it has been read.
    TempFile file("capture.rrtp");
    options.outputPath = file.path();
    CaptureComposer(options).write();
    return readCapture(file.path());
}

std::vector<UdpRtpView> allRecords(const CaptureContents& contents)
{
    std::vector<UdpRtpView> views;
    for (const CaptureRecord& record : contents.records)
    {
        // Records too short to parse are left out, so an index into the views matches
        // contents.records only when every record parsed.
        if (auto view = parseRecord(record))
            views.push_back(std::move(*view));
    }
    return views;
}

std::vector<UdpRtpView> recordsOf(const CaptureContents& contents, const Flow& flow)
{
    std::vector<UdpRtpView> views;
    for (UdpRtpView& view : allRecords(contents))
    {
        if (view.flow.srcAddr == flow.srcAddr && view.flow.dstAddr == flow.dstAddr &&
            view.flow.srcPort == flow.srcPort && view.flow.dstPort == flow.dstPort)
        {
            views.push_back(std::move(view));
        }
    }
    return views;
}

Flow flowA(const CaptureOptions& options)
{
    return Flow{options.endpointA.addr, options.endpointB.addr, options.endpointA.port, options.endpointB.port};
}
