// The protocol fuzzer's choice of type reaches every entry of the catalog,
// which holds more types than one byte can pick.
#include <gtest/gtest.h>

#include "ipc/ipc_catalog.h"
#include "ipc/ipc_catalog_choice.h"

namespace {

size_t catalog_entries()
{
    size_t count = 0;
    for (size_t t = 0; t < ipc_catalog_count; ++t)
        count += ipc_catalog[t].count;
    return count;
}

TEST(IPC_Catalog_Choice, TwoBytesReachEveryEntry)
{
    const size_t count = catalog_entries();
    ASSERT_GT(count, 256u);
    ASSERT_LE(count, 1u << 16);
    for (size_t index = 0; index < count; ++index)
    {
        const unsigned char data[IPC_CATALOG_CHOICE_BYTES] = {static_cast<unsigned char>(index >> 8),
                                                              static_cast<unsigned char>(index)};
        EXPECT_EQ(IPC_catalog_choice(data, count), index);
    }
    // Values past the catalog wrap around instead of leaving it.
    const unsigned char last[IPC_CATALOG_CHOICE_BYTES] = {0xFF, 0xFF};
    EXPECT_LT(IPC_catalog_choice(last, count), count);
}

} // namespace
