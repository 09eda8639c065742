// A single-producer single-consumer ring of samples: the one hand-over between
// the mixing thread and a device's real-time callback, which must never wait.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

namespace SoundOutput {

template <class T>
class SampleRing
{
public:
    // Room for at least `capacity` samples.
    explicit SampleRing(size_t capacity) : _data(roundUpToPowerOfTwo(capacity + 1)), _mask(_data.size() - 1) {}

    size_t capacity() const { return _mask; }

    size_t writable() const
    {
        return capacity() - (_tail.load(std::memory_order_relaxed) - _head.load(std::memory_order_acquire));
    }

    // Producer side: writes what fits and returns how much that was.
    size_t write(const T* samples, size_t count)
    {
        const size_t tail = _tail.load(std::memory_order_relaxed);
        const size_t head = _head.load(std::memory_order_acquire);
        const size_t n = std::min(count, capacity() - (tail - head));
        for (size_t i = 0; i < n; ++i)
            _data[(tail + i) & _mask] = samples[i];
        _tail.store(tail + n, std::memory_order_release);
        return n;
    }

    // Consumer side: reads what is there and returns how much that was.
    size_t read(T* samples, size_t count)
    {
        const size_t head = _head.load(std::memory_order_relaxed);
        const size_t tail = _tail.load(std::memory_order_acquire);
        const size_t n = std::min(count, tail - head);
        for (size_t i = 0; i < n; ++i)
            samples[i] = _data[(head + i) & _mask];
        _head.store(head + n, std::memory_order_release);
        return n;
    }

private:
    static size_t roundUpToPowerOfTwo(size_t n)
    {
        size_t p = 1;
        while (p < n)
            p <<= 1;
        return p;
    }

    std::vector<T> _data;
    const size_t _mask;
    // Ever-growing counters; their difference is the fill level.
    std::atomic<size_t> _head{0};
    std::atomic<size_t> _tail{0};
};

} // namespace SoundOutput
