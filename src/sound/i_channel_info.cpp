/*
 * Defines the virtual destructor, so a channel can be deleted through IChannelInfo.
 */
#include "sound/i_channel_info.h"

namespace SoundEngine {

IChannelInfo::~IChannelInfo() = default;

} // namespace SoundEngine
