/*
 * Defines the virtual destructor that lets owners delete sessions through the interface.
 */
#include "sound/i_recording_session.h"

namespace SoundEngine {

IRecordingSession::~IRecordingSession() = default;

} // namespace SoundEngine
