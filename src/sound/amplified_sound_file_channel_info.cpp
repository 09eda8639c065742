/*
 * Opens the named file as an output stream and hands it to the base class, which plays it through
 * the gain stage.
 */
#include "sound/amplified_sound_file_channel_info.h"

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "sound/fmod_sound_engine.h"
#include "sound/output/system.h"

ESL_DEBUG_GROUP(sound)

namespace SoundEngine {

AmplifiedSoundFileChannelInfo::AmplifiedSoundFileChannelInfo(const QString& fileName) : _fileName(fileName) {}

int AmplifiedSoundFileChannelInfo::play(int volume)
{
    ESL_ASSERT(soundEngineInstance()->isOpen());
    // A channel that still has a stream must not be played again.
    ESL_ASSERT(!stream());
    // Kept in a variable because the failure message below also needs the converted path.
    const QByteArray path = _fileName.toLocal8Bit();
    SoundOutput::Sound created;
    const SoundOutput::Result result =
        soundEngineInstance()->instance()->createFileStream(path.toStdString(), &created);
    if (result != SoundOutput::ok)
    {
        ESL_DEBUG_PRINT(0,
                        "AmplifiedSoundFileChannelInfo::play(): Failed FMOD_System_CreateStream(\"%s\", ...). FMOD "
                        "err code  - %i\n",
                        path.constData(), int(result));
        return -1;
    }
    // A negative result can also mean that only the gain stage failed while the sound plays.
    return AmplifiedSoundStreamChannelInfo::play(created, volume);
}

} // namespace SoundEngine
