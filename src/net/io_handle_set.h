// The set of descriptors a network server thread waits on all at once, and
// walks through once some are ready. Other threads may change what an entry
// watches and wake the waiting thread.
#pragma once

class IO_Handle_Set
{
public:
    // Mask bits: watch masks use input and output, result masks all three.
    enum : unsigned long
    {
        IO_INPUT = 1,
        IO_OUTPUT = 2,
        IO_ERROR = 4,
    };

    virtual ~IO_Handle_Set() = default;

    virtual int add(int descriptor, unsigned long mask) = 0;
    virtual int remove(int descriptor) = 0;
    virtual int clear() = 0;
    virtual int modify(int descriptor, unsigned long mask) = 0;
    virtual int modify(int descriptor, unsigned long set_mask, unsigned long clear_mask) = 0;
    // The result mask of the last wait; 0 when the descriptor is not in the set.
    virtual unsigned long io_mask(int descriptor) = 0;
    // How many descriptors are ready, -ETIMEDOUT when none became so in time
    // (timeout_ms -1: no limit), or a negated errno. Stands on the first ready one.
    virtual int wait(int timeout_ms) = 0;
    // Makes the current or next wait return; any number of signals collapse into one.
    virtual int signal() = 0;
    // Moves to the next ready descriptor; false at the end.
    virtual bool next() = 0;
    // The current descriptor, -1 when there is none.
    virtual int curr() = 0;
    virtual unsigned long curr_io_mask() = 0;
    virtual unsigned long curr_io_watch_mask() = 0;
    virtual int modify_curr(unsigned long mask) = 0;
    virtual int modify_curr(unsigned long set_mask, unsigned long clear_mask) = 0;
};
