// Counted arrays of generated records: the decoder checks a count against the
// bytes left in the record at the smallest wire size of one element, so a
// count the record cannot hold fails before the block is allocated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sys/resource.h>

#include "esl/esl_exception.h"
#include "ipc/callrec_settings.h"
#include "ipc_test/ipcgen_test_types.h"
#include "record_bytes.h"
#include "xrpc/xdr_stream_free.h"

namespace {

// A list record: a count, then the elements' bytes, then what follows the list.
struct Count_Case
{
    const char* type;
    ESL_UINT32 count;   // the elements' count
    ESL_UINT32 refused; // one more than what the bytes after the count hold at the smallest size
    Bytes elements;
    Bytes after;
};

template <class List>
void check_counts(const Count_Case& c, XDR_Proc coder)
{
    SCOPED_TRACE(c.type);
    auto decoded = zeroed_record<List>();
    EXPECT_EQ(xdr_decode(words({c.count}) + c.elements + c.after, &decoded, coder),
              4 + c.elements.size() + c.after.size());
    XDR_Free(&decoded, coder);

    // Far fewer elements than one per byte left.
    auto refused = zeroed_record<List>();
    try
    {
        xdr_decode(words({c.refused}) + c.elements + c.after, &refused, coder);
        ADD_FAILURE() << "decoded";
    }
    catch (const XRPC_XDR_Error& e)
    {
        EXPECT_STREQ(e.message(), "invalid_size");
        EXPECT_STREQ(e.where(), "XDR_StreamInput::XDR_array");
    }
    XDR_Free(&refused, coder);
}

TEST(Array_Count_Bounds, ACountBeyondTheSmallestElementsFailsBeforeAllocating)
{
    // An assignment takes at least 15 words; a union element one word (its
    // value 2 carries nothing), and the list's empty tail text one more.
    check_counts<AgentAssignmentList>({"AgentAssignmentList", 2, 3, Bytes(2 * 60, 0), {}}, XDR_AgentAssignmentList);
    check_counts<Test_Odd_List>({"Test_Odd_List", 3, 5, words({2, 2, 2}), words({0})}, XDR_Test_Odd_List);
}

long peak_rss_kib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(Array_Count_Bounds_DeathTest, A31MiBAssignmentRecordIsRefusedWithoutALargeAllocation)
{
    // The count equals the bytes left: one byte per element would let it
    // through to a block of well over a gigabyte.
    constexpr size_t record_bytes = 31u << 20;
    Bytes record(record_bytes, 0);
    const Bytes count = words({static_cast<ESL_UINT32>(record_bytes - 4)});
    std::copy(count.begin(), count.end(), record.begin());
    // Measured in a child process, whose peak starts at what it inherits.
    EXPECT_EXIT(
        {
            const long before = peak_rss_kib();
            auto list = zeroed_record<AgentAssignmentList>();
            bool refused = false;
            try
            {
                xdr_decode(record, &list, XDR_AgentAssignmentList);
            }
            catch (const XRPC_XDR_Error&)
            {
                refused = true;
            }
            XDR_Free(&list, XDR_AgentAssignmentList);
            const long grown_kib = peak_rss_kib() - before;
            std::_Exit(refused && grown_kib < 32 * 1024 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
