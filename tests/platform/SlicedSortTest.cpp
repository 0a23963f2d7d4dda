// The sort done a slice at a time ends in std::stable_sort's order (equal keys keep their order), however small the
// slices, for lengths around its runs and merges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/SlicedSort.h"

namespace kf {
namespace {

TEST(SlicedSort, EndsInTheStableSortsOrderWhateverTheSlices) {
    for (size_t n : {0u, 1u, 2u, 31u, 32u, 33u, 64u, 65u, 1000u, 4099u}) {
        // Keys from a small range, so most are equal to others: the second member tells equal keys apart.
        std::vector<std::pair<int, int>> v;
        uint32_t x = 12345;
        for (size_t i = 0; i < n; ++i) {
            x = x * 1103515245u + 12345u;
            v.push_back({static_cast<int>((x >> 16) % 17), static_cast<int>(i)});
        }
        auto byKey = [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first < b.first; };
        std::vector<std::pair<int, int>> expected = v;
        std::stable_sort(expected.begin(), expected.end(), byKey);
        for (size_t work : {size_t{1}, size_t{7}, size_t{100000}}) {
            SCOPED_TRACE(::testing::Message() << n << " elements, " << work << " a step");
            std::vector<std::pair<int, int>> sorted = v;
            SlicedSort<std::pair<int, int>, decltype(byKey)> sort(sorted, byKey);
            size_t steps = 0;
            while (!sort.Step(work)) ASSERT_LT(++steps, 100000u);
            EXPECT_EQ(sorted, expected);
            if (work == 1 && n > 64) {
                EXPECT_GT(steps, n);   // a step does about as much as it is given
            }
        }
    }
}

}  // namespace
}  // namespace kf
