/*
 * Defines the virtual destructor, so sources can be destroyed through IUserSound pointers.
 */
#include "sound/i_user_sound.h"

namespace SoundEngine {

IUserSound::~IUserSound() = default;

} // namespace SoundEngine
