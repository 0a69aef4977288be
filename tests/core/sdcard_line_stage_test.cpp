// The line stage writes what the reading thread hands over, in order, and
// stops the reader once the file takes no more lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdcard/LineStage.h"

namespace mzt::sdcard {
namespace {

TEST(LineStage, WritesEveryItemInOrderAcrossBatches) {
    for (const size_t batch : {size_t{1}, size_t{4}, size_t{16}}) {
        SCOPED_TRACE(batch);
        std::vector<int> written;
        LineStage<int> stage(
            [&written](int& v) {
                written.push_back(v);
                return true;
            },
            batch, 8);
        std::vector<int> sent;
        // 37 is no multiple of any batch: the last items go out on Finish.
        for (int i = 0; i < 37; ++i) {
            ASSERT_TRUE(stage.Push(i));
            sent.push_back(i);
        }
        EXPECT_TRUE(stage.Finish());
        EXPECT_EQ(written, sent);
    }
}

TEST(LineStage, AFailedWriteStopsTheReaderAndDropsTheRest) {
    std::vector<int> written;
    LineStage<int> stage(
        [&written](int& v) {
            written.push_back(v);
            return v != 5;
        },
        2, 4);
    bool refused = false;
    for (int i = 0; i < 1000 && !refused; ++i) {
        refused = !stage.Push(i);
    }
    EXPECT_TRUE(refused);
    EXPECT_FALSE(stage.Finish());
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back(), 5);
    EXPECT_EQ(written.size(), 6u);
}

}  // namespace
}  // namespace mzt::sdcard
