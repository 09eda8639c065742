/*
 * Defines the engine interface's destructor out of line; it adds no clean-up.
 */
#include "sound/i_sound_engine.h"

namespace SoundEngine {

ISoundEngine::~ISoundEngine() = default;

} // namespace SoundEngine
