// A command that writes its runs and its deletion into a shared log, and
// throws when asked to.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/exec/functor.h"

class RecordingCommand : public functor::Command<void>
{
public:
    RecordingCommand(std::vector<std::string>* log, std::string name, bool throws = false)
        : log_(log), name_(std::move(name)), throws_(throws)
    {}
    ~RecordingCommand() override { log_->push_back("delete " + name_); }

    RecordingCommand* clone() const override { return new RecordingCommand(log_, name_ + "'", throws_); }
    void execute() const override
    {
        log_->push_back("run " + name_);
        if (throws_)
            throw std::runtime_error("failed " + name_);
    }

private:
    std::vector<std::string>* log_;
    std::string name_;
    bool throws_;
};
