// Mu-law WAV files for the playback tests, written the way the recording
// decoder writes them, with samples that can be told from silence.
#pragma once

#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/fms_file.h"
#include "media/fms_wav_format.h"
#include "media/fms_write_file.h"

// Codes of both signs whose samples are never zero, so the played audio can
// be told from the silence around it.
inline std::vector<uint8_t> audibleCodes(size_t n, unsigned seed = 0)
{
    std::vector<uint8_t> codes(n);
    for (size_t i = 0; i < n; ++i)
        codes[i] = static_cast<uint8_t>(0x10 + (i * 7 + seed) % 0x60 + (i % 2) * 0x80);
    return codes;
}

// The header at once, then flushed samples as they are decoded.
class GrowingWav
{
public:
    explicit GrowingWav(const QString& path)
        : _file(QFile::encodeName(path).constData(), false), _writer(_file, FMS_WavFormat::kConversionMuLaw)
    {
        _file.Flush();
    }
    void append(const std::vector<uint8_t>& codes)
    {
        _writer.Write(codes.data(), static_cast<uint32_t>(codes.size()));
        _file.Flush();
    }
    void finish() { _writer.Finish(); }
    long count() const { return static_cast<long>(_writer.Count()); }

private:
    FMS_File _file;
    FMS_WriteFile _writer;
};
