// Progress of a long file operation (a transfer or a conversion): the
// implementer is told when it starts, how far it got and when it ended, and
// can ask it to stop by answering false.
#pragma once

namespace Quib {

class IProgressCallback
{
public:
    virtual ~IProgressCallback() = default;

    virtual bool init() = 0;
    virtual bool progress(int percent) = 0;
    virtual bool done(bool success) = 0;
};

} // namespace Quib
