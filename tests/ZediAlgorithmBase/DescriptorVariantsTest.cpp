// Descriptor variants on 16-bit planes: stated weight counts, bit packing and
// the pass-through of the 2 x 2 mean plane.
#include "base/KSAlloc.h"
#include "models/DescriptorModel.h"
#include "nets/NetworkDefs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using Vec = std::vector<int32_t>;

struct Free {
    void operator()(uint8_t *p) const { KSFree(p); }
};

TEST(DescriptorVariantTest, StatedCountsAndLastBias)
{
    std::unique_ptr<uint8_t, Free> work(ml_vgg_descriptor_init());
    ASSERT_NE(work, nullptr);
    Vec t(33564, 0);
    t.back() = -1;  // bit 127 off, every other sum is 0: bit on
    const ml_weight_table table{t.data(), t.size()};
    std::vector<uint8_t> patch(16 * 16, 80);
    uint8_t d[16] = {};
    ASSERT_EQ(MLdescriptor_16(patch.data(), &table, d, work.get()), ML_OK);
    EXPECT_EQ(d[0], 0xFF);
    EXPECT_EQ(d[15], 0x7F);
    const ml_weight_table shorter{t.data(), t.size() - 1};
    EXPECT_EQ(MLdescriptor_16(patch.data(), &shorter, d, work.get()), ML_ERR_WEIGHTS);

    Vec t3(33600, 0);
    const ml_weight_table three{t3.data(), t3.size()};
    Vec planes(3 * 18 * 18, 0);
    std::vector<uint8_t> area(ML_DESCRIPTOR2_WORK_BYTES, 0);
    EXPECT_EQ(ml_vgg_descriptor_typical_3channel(planes.data(), 0, 0, &three, area.data()), 32896);
    EXPECT_EQ(area[ML_DESCRIPTOR2_OUT_OFFSET + 127], 1);
}

TEST(DescriptorVariantTest, SixteenPatchLaplacianReachesTheBits)
{
    // conv output 0 <- minus plane 1 (the Laplacian), centre; conv 4 -> 16
    // output 0 <- input 0; bit 0 is on only while pooled cell (3, 3), the
    // patch's bottom-right 4 x 4, stays at most 100. A uniform patch of 80
    // has -2 x 80 in its corners: 160 there, so the bit is off.
    Vec t(33564, 0);
    t[9 + 4] = -65536;
    t[76 + 4] = 65536;
    const size_t fc = 76 + 592;
    t[fc + (3 * 4 + 3) * 16] = -65536;
    t[fc + 128 * 256] = 100 * 256;
    const ml_weight_table table{t.data(), t.size()};
    std::unique_ptr<uint8_t, Free> work(ml_vgg_descriptor_init());
    std::vector<uint8_t> patch(32 * 32, 0);  // only the first 16 x 16 bytes are the patch
    std::fill(patch.begin(), patch.begin() + 256, 80);
    uint8_t d[16] = {};
    ASSERT_EQ(MLdescriptor_16(patch.data(), &table, d, work.get()), ML_OK);
    EXPECT_EQ(d[0] & 1, 0);
}

TEST(DescriptorVariantTest, ThirtyTwoPatchUsesRoundedTwoByTwoMeans)
{
    // conv output 0 <- plane 0 centre; conv 4 -> 16 output 0 <- input 0; bit 3
    // is on only while pooled region (0, 0) is at most 100.
    Vec t(33564, 0);
    t[4] = 65536;
    t[76 + 4] = 65536;
    const size_t fc = 76 + 592;
    t[fc + 3 * 256 + 0] = -65536;
    t[fc + 128 * 256 + 3] = 100 * 256;
    const ml_weight_table table{t.data(), t.size()};
    std::unique_ptr<uint8_t, Free> work(ml_vgg_descriptor_init());
    std::vector<uint8_t> patch(32 * 32, 0);
    patch[0] = 100;
    patch[1] = 100;
    patch[32] = 100;
    patch[33] = 102;  // mean (402 + 2) >> 2 = 101
    uint8_t d[16] = {};
    MLdescriptor_32(patch.data(), &table, d, work.get());
    EXPECT_EQ(d[0] & (1 << 3), 0);
    patch[33] = 101;  // (401 + 2) >> 2 = 100
    std::fill(d, d + 16, 0);
    MLdescriptor_32(patch.data(), &table, d, work.get());
    EXPECT_NE(d[0] & (1 << 3), 0);
}

}  // namespace
