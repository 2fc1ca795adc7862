// Earlier edge, descriptor and latent variants: stated weight counts and the
// value their last weight gives.
#include "models/DetectionModels.h"
#include "nets/NetworkDefs.h"
#include "nets/VariantNetworks.h"
#include "weights/TableBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Vec = std::vector<int32_t>;

// Makes a zero table of count values whose only nonzero entry is the last one. With every other
// weight zero, the network's answer depends only on that final value, which these tests treat as
// the output bias.
Vec lastBias(size_t count, int32_t v)
{
    Vec t(count, 0);
    t.back() = v;
    return t;
}

TEST(VariantNetworkTest, LatentPairOverTwoRowsOf400)
{
    // A last value of 5 * 256 comes back as r = 5, so the bias is stored with 256 as one unit and
    // the result is scaled back down by 256.
    const Vec t = lastBias(13050, 5 * 256);
    const ml_weight_table table{t.data(), t.size()};
    Vec in(800, 9);
    int32_t r = 0;
    ASSERT_EQ(ml_cnn_latent_2x400(in.data(), &table, &r), ML_OK);
    EXPECT_EQ(r, 5);
    // A table one value shorter than the stated count of 13050 is refused with ML_ERR_WEIGHTS.
    const ml_weight_table shorter{t.data(), t.size() - 1};
    EXPECT_EQ(ml_cnn_latent_2x400(in.data(), &shorter, &r), ML_ERR_WEIGHTS);
    // The network value is divided by 256 before 127 is added.
    std::vector<uint16_t> a(200 * 200, 10), b(200 * 200, 20);
    // Worked values for the calls below: a bias of 5 * 256 * 256 gives a network value of 5 * 256,
    // which becomes 5 after the division by 256, so the result is 127 + 5 = 132. A bias of 256 *
    // 256 * 200 gives 200, and 127 + 200 = 327 is held at 255.
    const Vec five = lastBias(13050, 5 * 256 * 256);
    const ml_weight_table plusFive{five.data(), five.size()};
    const Vec big = lastBias(13050, 256 * 256 * 200);
    const ml_weight_table clamp{big.data(), big.size()};
    // With the plain table the network value is 5, which becomes 0 after the division by 256, so
    // only the 127 remains.
    EXPECT_EQ(MLlatent_predict_G5_diagonal_pixels(a.data(), b.data(), 200, 200, 0, 1, &table), 127);
    EXPECT_EQ(MLlatent_predict_G5_diagonal_pixels(a.data(), b.data(), 200, 200, 0, 1, &plusFive), 132);
    EXPECT_EQ(MLlatent_predict_G5_diagonal_pixels(a.data(), b.data(), 200, 200, 0, 1, &clamp), 255);
    // A width of 100 over the same 200 x 200 buffers still gives 127, because 5 / 256 is 0
    // whatever area is read.
    EXPECT_EQ(MLlatent_predict_G5_diagonal_pixels(a.data(), b.data(), 100, 200, 0, 1, &table), 127);
}

TEST(VariantNetworkTest, EdgeVariantsWriteTheirRows)
{
    // 25600 is 100 * 256, so every position the final 1 x 1 layer writes becomes 100.
    const Vec t2 = lastBias(23938, 25600);  // 1x1 convolution bias: 100
    const ml_weight_table edge2{t2.data(), t2.size()};
    // Six rows of 124 values are filled with 7. Only row 5 is written, and only columns 2 to 121
    // of it. Columns 1 and 122 keep their 7, so two columns at each edge stay as they were.
    Vec rows(124 * 6, 7), work(ML_EDGE2_WORK_VALUES, 0);
    ASSERT_EQ(ml_vgg_generate_edge_2(rows.data(), 124, 5, &edge2, work.data()), ML_OK);
    EXPECT_EQ(rows[5 * 124 + 1], 7);
    EXPECT_EQ(rows[5 * 124 + 2], 100);
    EXPECT_EQ(rows[5 * 124 + 121], 100);
    EXPECT_EQ(rows[5 * 124 + 122], 7);

    // Here rows 11 to 15 are written between columns 3 and w - 4. The three columns at each edge
    // keep the value 3 from the input.
    const Vec t5 = lastBias(3101, 25600);
    const ml_weight_table v1{t5.data(), t5.size()};
    const int w = 20;
    // The work area holds 289 * w - 262 values, which is 5518 when w = 20.
    Vec image(size_t(w) * 16, 3), work5(size_t(289 * w - 262), 0);
    ASSERT_EQ(ml_vgg_generate_edge_11to5_v1(image.data(), w, 11, &v1, work5.data()), ML_OK);
    EXPECT_EQ(image[size_t(11 * w + 2)], 3);
    EXPECT_EQ(image[size_t(11 * w + 3)], 100);
    EXPECT_EQ(image[size_t(15 * w + w - 4)], 100);
    EXPECT_EQ(image[size_t(15 * w + w - 3)], 3);
}

TEST(VariantNetworkTest, EdgeTwoAppendsInputRowsAsPlanes)
{
    // Row r, column c of the input holds (50r + c) mod 200. The 1 x 1 layer
    // reads either the 65th plane (input row 4 from column 2) or, through the
    // 33 -> 64 layer's centre tap, the 33rd (input rows 2..4 from column 1,
    // so its centre row is input row 3).
    Vec rows(124 * 6);
    // Each input row gets a different pattern, so the output row shows which source row reached
    // it.
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 124; ++c)
            rows[size_t(r * 124 + c)] = (50 * r + c) % 200;
    // Each pass builds a fresh table that sends one chosen input row through to the output row.
    for (int source : {4, 3}) {
        auto b = std::make_unique<weights::TableBuilder<23938>>();
        // The layers are declared in the order the network reads its weights, so each later
        // layer's values start where the earlier ones end.
        b->conv(1, 16);
        b->conv(16, 32);
        const auto c3 = b->conv(33, 64);
        // This is the 1 x 1 output layer over 65 planes: the 64 planes from the layer before plus
        // one more appended input plane.
        const auto c4 = b->conv(65, 1, 1);
        // Source 4 skips the convolutions and reads the appended plane directly. Source 3 passes
        // plane 32 through the centre tap of the 33 -> 64 layer, then into the output layer's
        // plane 0.
        if (source == 4) {
            b->tap(c4, 0, 64, 0, weights::kOne);
        } else {
            b->tap(c3, 0, 32, weights::Centre, weights::kOne);
            b->tap(c4, 0, 0, 0, weights::kOne);
        }
        // The builder must use exactly the stated 23938 values. A layout that is off by any amount
        // fails here, before the network runs.
        ASSERT_EQ(b->used(), 23938u);
        const Vec t(b->values().begin(), b->values().end());
        const ml_weight_table table{t.data(), t.size()};
        Vec out = rows, work(ML_EDGE2_WORK_VALUES, 0);
        ASSERT_EQ(ml_vgg_generate_edge_2(out.data(), 124, 5, &table, work.data()), ML_OK);
        // Every written column, 2 to 121, must copy the chosen source row exactly, with no shift.
        for (int x = 2; x < 122; ++x)
            ASSERT_EQ(out[size_t(5 * 124 + x)], rows[size_t(source * 124 + x)]) << source << " column " << x;
    }
}

TEST(VariantNetworkTest, OneDimensionalDescriptor)
{
    // The width and height are even here, so the halving in n loses nothing.
    const int w = 8, h = 6;
    // n = (8 / 2) * (6 / 2) * 4 = 48.
    const size_t n = size_t(w / 2) * (h / 2) * 4;
    // 8804 + 64 * (48 + 1) = 11940 values, and the last one is -1.
    const Vec t = lastBias(8804 + 64 * (n + 1), -1);
    const ml_weight_table table{t.data(), t.size()};
    Vec planes(2 * w * h, 4);
    std::vector<uint8_t> area(ML_DESCRIPTOR2_WORK_BYTES, 9);
    // The work area is pre-filled with 9, so the 1 and 0 checked below must have been written by
    // the call.
    ASSERT_EQ(ml_one_dimention(planes.data(), w, h, &table, area.data()), ML_OK);
    EXPECT_EQ(area[ML_DESCRIPTOR2_OUT_OFFSET], 1);
    EXPECT_EQ(area[ML_DESCRIPTOR2_OUT_OFFSET + 127], 0);
    // The same table with a width of 7 is refused with ML_ERR_PARAM.
    EXPECT_EQ(ml_one_dimention(planes.data(), 7, h, &table, area.data()), ML_ERR_PARAM);
}

}  // namespace
