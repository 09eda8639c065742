// DB_ID as a map key.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "ipc/db_id_order.h"
#include "ipc/text/ipc_id_text.h"

namespace {

TEST(DB_ID_Order, InvalidFirstThenBoxUnsignedThenDbSigned)
{
    std::map<DB_ID, int> map;
    const std::vector<DB_ID> ids = {{0x80000000, 0}, {1, 5}, {0, -1}, {1, -5}, {0, -2}, {0, 3}};
    for (size_t i = 0; i < ids.size(); ++i)
        map[ids[i]] = static_cast<int>(i);
    std::vector<int> order;
    for (const auto& [id, index] : map)
        order.push_back(index);
    // Index 2, {0, -1}, is the invalid id and leads although -2 is smaller. Box 0 then gives -2
    // and 3, box 1 gives -5 and 5, and 0x80000000 comes last because it is not taken as negative.
    EXPECT_EQ(order, (std::vector<int>{2, 4, 5, 3, 1, 0}));

    EXPECT_FALSE(DB_ID_invalid() < DB_ID_invalid());
    EXPECT_TRUE(DB_ID_invalid() < (DB_ID{0, -2}));
    EXPECT_FALSE((DB_ID{0, -2}) < DB_ID_invalid());
    EXPECT_TRUE((DB_ID{1, 2}) == (DB_ID{1, 2}));
}

} // namespace
