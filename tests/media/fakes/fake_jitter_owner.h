// A jitter buffer owner for tests: keeps a ledger of the packets it has made,
// one sample per byte (as G.711), and records every release and trace so
// tests can check that no packet is lost or released twice.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <vector>

#include "media/jitter_buffer_callback.h"

class FakeJitterOwner : public cJB_CallBack
{
public:
    struct Release
    {
        int32_t handle;
        int32_t size;
        bool bySamples;
        bool operator==(const Release&) const = default;
    };

    // Makes a packet of that many bytes (or samples) and returns its handle.
    int32_t NewPacket(int32_t size)
    {
        packets[nextHandle] = size;
        return nextHandle++;
    }
    // The test takes a packet the buffer handed out and disposes of it.
    void Dispose(int32_t handle)
    {
        if (handle > 0)
        {
            EXPECT_EQ(packets.erase(handle), 1u) << "handle " << handle;
        }
    }

    void SemTake() override
    {
        ++takes;
        ++depth;
        EXPECT_EQ(depth, 1) << "critical section entered twice";
    }
    void SemRelease() override
    {
        ++releasesOfSection;
        --depth;
    }
    uint32_t GetTime() override { return now; }

    void FreePacket(int32_t handle, int32_t bytes) override { Forget({handle, bytes, false}); }
    void FreeSamplePacket(int32_t handle, int32_t samples) override { Forget({handle, samples, true}); }

    int32_t GetSamplesNumber(int32_t handle, int32_t bytes) override
    {
        if (throwOnSamples)
            throw std::runtime_error("owner failure");
        EXPECT_TRUE(packets.count(handle)) << "asked about unknown handle " << handle;
        return samplesPerPacket >= 0 ? samplesPerPacket : bytes;
    }

    int ExtractPacket(int32_t handle, int32_t bytes, int32_t& firstHandle, int32_t& firstBytes, int32_t& restHandle,
                      int32_t& restBytes, int32_t samples) override
    {
        return Split(handle, bytes, firstHandle, firstBytes, restHandle, restBytes, samples);
    }
    int SplitSamplePacket(int32_t handle, int32_t size, int32_t& firstHandle, int32_t& firstSize, int32_t& restHandle,
                          int32_t& restSize, int32_t samples) override
    {
        return Split(handle, size, firstHandle, firstSize, restHandle, restSize, samples);
    }

    void Log(const JBUFFER_LOG_REC_tag& record) override { traces.push_back(record); }

    std::vector<uint8_t> TraceEvents() const
    {
        std::vector<uint8_t> events;
        for (const auto& record : traces)
            events.push_back(record.event);
        return events;
    }

    uint32_t now = 0;
    bool canSplit = true;
    bool throwOnSamples = false;
    int32_t samplesPerPacket = -1; // below 0: one sample per byte
    int takes = 0;
    int releasesOfSection = 0;
    int depth = 0;
    std::map<int32_t, int32_t> packets; // handle -> size, every packet not yet disposed of
    std::vector<Release> released;
    std::vector<JBUFFER_LOG_REC_tag> traces;

private:
    void Forget(const Release& release)
    {
        released.push_back(release);
        const auto it = packets.find(release.handle);
        ASSERT_NE(it, packets.end()) << "released unknown or already released handle " << release.handle;
        EXPECT_EQ(it->second, release.size) << "released with the wrong size";
        packets.erase(it);
    }

    int Split(int32_t handle, int32_t size, int32_t& firstHandle, int32_t& firstSize, int32_t& restHandle,
              int32_t& restSize, int32_t samples)
    {
        if (!canSplit || samples >= size)
            return 0;
        firstSize = samples;
        restSize = size - samples;
        firstHandle = NewPacket(firstSize);
        restHandle = NewPacket(restSize);
        return 1;
    }

    int32_t nextHandle = 1;
};
