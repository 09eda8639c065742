/*
 * Forwards each handle call to the shared DSPCore; an empty handle answers with id 0, null user
 * data or err_invalid_handle instead.
 */
#include "sound/output/dsp.h"

#include "sound/output/dsp_core.h"

namespace SoundOutput {

DSP::DSP(std::shared_ptr<DSPCore> core) : _core(std::move(core)) {}

unsigned DSP::id() const
{
    return _core ? _core->id() : 0;
}

Result DSP::remove()
{
    return _core ? _core->remove() : err_invalid_handle;
}

Result DSP::release()
{
    return _core ? _core->release() : err_invalid_handle;
}

void* DSP::userData() const
{
    return _core ? _core->userData() : nullptr;
}

} // namespace SoundOutput
