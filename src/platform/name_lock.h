// A process-wide lock on a name across this user's processes, so that only
// one of them does what the name stands for (such as being logged in).
#pragma once

#include <QString>
#include <memory>

class QLockFile;

namespace Quib {

class INameLockInterface
{
public:
    virtual ~INameLockInterface();
    // Lets go of any name held, then takes this one; false when another
    // process holds it.
    virtual bool lock(const QString& name) = 0;
    virtual bool unlock() = 0;
};

// Holds a lock file in the private runtime folder. A lock whose holder died
// is taken over; a live holder's lock never expires by age.
class NameLockMacOSX : public INameLockInterface
{
public:
    NameLockMacOSX();
    ~NameLockMacOSX() override;
    bool lock(const QString& name) override;
    bool unlock() override;

private:
    std::unique_ptr<QLockFile> lockFile_;
    bool held_ = false;
};

} // namespace Quib

std::unique_ptr<Quib::INameLockInterface> createNameLock();
