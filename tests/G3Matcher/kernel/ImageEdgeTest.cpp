/*
 * Checks the Sobel and Scharr edge maps, 3 x 3 dilation and erosion, connected-component labelling
 * and the blob filter against small references written out in the tests: fixed pixel layouts
 * checked by hand, and seeded random images compared with `dilateReference` and `floodReference`.
 * `Edges` pre-fills each 16-bit output with a marker value, so any border pixel a detector leaves
 * unwritten still shows the marker. The `AllocFailure` cases check that the functions return -1000
 * or leave their output untouched.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <queue>

#include "ImageTestUtil.h"
#include "g3_img_edge.h"

using imgtest::AllocFailure;
using imgtest::Image;
using imgtest::randomImage;

namespace {

// Owns a 16-bit image from `G3CAllocTypeImage` (element size 2). The constructor and `values()`
// walk `rows_[0]` as one run of w * h values, so they rely on the rows lying end to end.
class Edges {
public:
	Edges(int w, int h, int fill)
		: w_(w)
		, h_(h)
		, rows_(reinterpret_cast<int16_t **>(G3CAllocTypeImage(w, h, 2)))
	{
		for (int i = 0; i < w * h; ++i)
			rows_[0][i] = int16_t(fill);
	}
	~Edges() { G3FreeImage(rows_); }
	// Copying is deleted so two objects never free the same rows in `G3FreeImage`.
	Edges(const Edges &) = delete;
	Edges &operator=(const Edges &) = delete;
	int16_t **rows() { return rows_; }
	int at(int x, int y) const { return rows_[y][x]; }
	std::vector<int> values() const { return std::vector<int>(rows_[0], rows_[0] + w_ * h_); }

private:
	int w_, h_;
	int16_t **rows_;
};

TEST(G3EdgeMaps, SobelOfAVerticalStep)
{
	Image step(6, 4, [](int x, int) { return x < 3 ? 0 : 100; });
	Edges e(6, 4, -1);
	sobel_edge_detection(step.rows(), 6, 4, e.rows());
	for (int y = 0; y < 4; ++y)
		for (int x = 0; x < 6; ++x) {
			const bool inner = x >= 1 && x <= 4 && y >= 1 && y <= 2;
			// Step between columns 2 and 3: at x = 2 the right column is 100 on all three rows, so
			// gx = 100 + 2 x 100 + 100 = 400 and gy = 0. At x = 1 or x = 4 both side columns are
			// equal, so the value is 0. Border pixels keep the fill -1.
			const int want = !inner ? -1 : (x == 2 || x == 3) ? 400 : 0;
			ASSERT_EQ(e.at(x, y), want) << x << "," << y;
		}
}

/* Scharr on a seeded image against the kernel applied by hand; the block
 * form reads the same pixels as the row-table form. */
TEST(G3EdgeMaps, ScharrMatchesItsKernelInBothForms)
{
	Image img = randomImage(9, 7, 13);
	Edges a(9, 7, 5), b(9, 7, 5);
	scharr_edge_detection(img.rows(), 9, 7, a.rows());
	scharr_edge_detection_1d(img.pixels(), 9, 7, b.rows());
	EXPECT_EQ(a.values(), b.values());
	auto I = [&](int x, int y) { return img.at(x, y); };
	for (int y = 0; y < 7; ++y)
		for (int x = 0; x < 9; ++x) {
			// The one-pixel frame is not written, so it keeps the fill 5.
			if (x == 0 || y == 0 || x == 8 || y == 6) {
				ASSERT_EQ(a.at(x, y), 5);
				continue;
			}
			const int gx = 3 * (I(x + 1, y - 1) + I(x + 1, y + 1)) + 10 * I(x + 1, y) -
				       3 * (I(x - 1, y - 1) + I(x - 1, y + 1)) - 10 * I(x - 1, y);
			const int gy = 3 * (I(x - 1, y + 1) + I(x + 1, y + 1)) + 10 * I(x, y + 1) -
				       3 * (I(x - 1, y - 1) + I(x + 1, y - 1)) - 10 * I(x, y - 1);
			// The magnitude is taken as |gx| + |gy|, with the 3, 10, 3 weights.
			ASSERT_EQ(a.at(x, y), std::abs(gx) + std::abs(gy)) << x << "," << y;
		}

	// Two columns leave no inner pixel, so neither detector may write anything.
	Image thin(2, 5, [](int x, int y) { return x * y; });
	Edges untouched(2, 5, 9);
	scharr_edge_detection(thin.rows(), 2, 5, untouched.rows());
	sobel_edge_detection(thin.rows(), 2, 5, untouched.rows());
	EXPECT_EQ(untouched.values(), std::vector<int>(10, 9));
}

// Only inner pixels at or above the threshold seed. Each seed sets its whole 3 x 3 neighbourhood,
// which may include border pixels, to 255. Every other pixel is 0.
std::vector<int> dilateReference(const std::vector<uint8_t> &src, int w, int h, int threshold)
{
	std::vector<int> out(src.size(), 0);
	for (int y = 1; y + 1 < h; ++y)
		for (int x = 1; x + 1 < w; ++x)
			if (src[size_t(y) * w + x] >= threshold)
				for (int dy = -1; dy <= 1; ++dy)
					for (int dx = -1; dx <= 1; ++dx)
						out[size_t(y + dy) * w + x + dx] = 255;
	return out;
}

std::vector<int> asInts(const std::vector<uint8_t> &v)
{
	return std::vector<int>(v.begin(), v.end());
}

TEST(G3Morphology, DilateAndErodeOfSeededMasks)
{
	std::mt19937 gen(21);
	for (int round = 0; round < 6; ++round) {
		const int w = 3 + int(gen() % 10), h = 3 + int(gen() % 10), threshold = 1 + int(gen() % 200);
		std::vector<uint8_t> src(size_t(w) * h);
		for (auto &v : src)
			v = uint8_t(gen() % 5 == 0 ? 230 : gen() % 100);
		SCOPED_TRACE(testing::Message() << w << "x" << h << " threshold " << threshold);

		std::vector<uint8_t> dst(src.size(), 7);
		dilated_3x3(src.data(), dst.data(), w, h, threshold);
		EXPECT_EQ(asInts(dst), dilateReference(src, w, h, threshold));

		// Erosion: 0 wherever an inner pixel below the threshold reaches.
		std::vector<uint8_t> below(src.size());
		for (size_t i = 0; i < src.size(); ++i)
			below[i] = src[i] < threshold ? 1 : 0;
		// Erosion is the dilation of the below-threshold map, inverted. Threshold 1 on that 0/1
		// map picks exactly the below pixels.
		std::vector<int> want = dilateReference(below, w, h, 1);
		for (int &v : want)
			v = v ? 0 : 255;
		std::fill(dst.begin(), dst.end(), 7);
		erode_3x3(src.data(), dst.data(), w, h, threshold);
		EXPECT_EQ(asInts(dst), want);

		// In place the source is read before it is cleared.
		std::vector<uint8_t> inPlace = src;
		// With source and destination the same buffer, the result must still equal the dilation of
		// the untouched `src`.
		dilated_3x3(inPlace.data(), inPlace.data(), w, h, threshold);
		EXPECT_EQ(asInts(inPlace), dilateReference(src, w, h, threshold));
	}
}

TEST(G3Morphology, BorderPixelsNeverDilate)
{
	std::vector<uint8_t> firstRow(5 * 4, 0);
	firstRow[2] = 255;
	std::vector<uint8_t> dst(20, 7);
	// The only bright pixel is on the first row, so it never seeds, and every destination pixel is
	// cleared to 0.
	dilated_3x3(firstRow.data(), dst.data(), 5, 4, 128);
	EXPECT_EQ(dst, std::vector<uint8_t>(20, 0));

	std::vector<uint8_t> two(5 * 2, 255);
	std::vector<uint8_t> cleared(10, 7);
	dilated_3x3(two.data(), cleared.data(), 5, 2, 1);
	// Height 2 has no inner row: nothing seeds, even though every pixel passes.
	EXPECT_EQ(cleared, std::vector<uint8_t>(10, 0));

	// Threshold 0: every pixel is at least it, nothing is eroded.
	std::vector<uint8_t> any(5 * 5, 0), eroded(25, 7);
	erode_3x3(any.data(), eroded.data(), 5, 5, 0);
	EXPECT_EQ(eroded, std::vector<uint8_t>(25, 255));

	// The test expects a failed allocation to leave `dst` at its old 7s.
	AllocFailure fail(0);
	std::vector<uint8_t> keep(25, 7);
	erode_3x3(any.data(), keep.data(), 5, 5, 100);
	EXPECT_EQ(keep, std::vector<uint8_t>(25, 7));
}

// Components by breadth-first search over equal values.
std::vector<int> floodReference(const std::vector<uint8_t> &px, int w, int h, bool eight, int *count)
{
	std::vector<int> comp(px.size(), -1);
	int next = 0;
	// Components are numbered in raster order of their first pixel, each grown by a queue over
	// equal neighbours.
	for (int start = 0; start < w * h; ++start) {
		if (comp[size_t(start)] >= 0)
			continue;
		std::queue<int> q;
		q.push(start);
		comp[size_t(start)] = next;
		while (!q.empty()) {
			const int p = q.front();
			q.pop();
			const int x = p % w, y = p / w;
			for (int dy = -1; dy <= 1; ++dy)
				for (int dx = -1; dx <= 1; ++dx) {
					// Without `eight`, diagonal steps are skipped, giving 4-connectivity.
					if ((dx == 0 && dy == 0) || (!eight && dx != 0 && dy != 0))
						continue;
					const int nx = x + dx, ny = y + dy;
					if (nx < 0 || ny < 0 || nx >= w || ny >= h)
						continue;
					const int n = ny * w + nx;
					if (comp[size_t(n)] < 0 && px[size_t(n)] == px[size_t(p)]) {
						comp[size_t(n)] = next;
						q.push(n);
					}
				}
		}
		++next;
	}
	*count = next;
	return comp;
}

// Same partition: a one-to-one correspondence of the numbers.
bool samePartition(const std::vector<int32_t> &labels, const std::vector<int> &reference, int count)
{
	// Labels may be numbered differently from the reference. `emplace` keeps the first pairing, so
	// any label meeting two reference numbers, or the reverse, fails.
	std::map<int, int> forward, backward;
	for (size_t i = 0; i < labels.size(); ++i) {
		// Every label must also lie in 0..count-1.
		if (labels[i] < 0 || labels[i] >= count)
			return false;
		auto [f, fNew] = forward.emplace(labels[i], reference[i]);
		auto [b, bNew] = backward.emplace(reference[i], labels[i]);
		if (f->second != reference[i] || b->second != labels[i])
			return false;
	}
	return true;
}

TEST(G3Regions, LabelsMatchAFloodFill)
{
	std::mt19937 gen(8);
	for (int round = 0; round < 12; ++round) {
		const int w = 1 + int(gen() % 20), h = 1 + int(gen() % 20), values = 2 + int(gen() % 3);
		std::vector<uint8_t> px(size_t(w) * h);
		for (auto &v : px)
			v = uint8_t(gen() % uint32_t(values));
		for (bool eight : { false, true })
			for (int capacity : { 0, 1, 2, 1000 }) { // small capacities must grow
				SCOPED_TRACE(testing::Message() << w << "x" << h << " eight " << eight << " cap " << capacity);
				std::vector<int32_t> labels(px.size(), -1);
				const int n = connected(px.data(), labels.data(), w, h, eight, capacity);
				int want = 0;
				const auto reference = floodReference(px, w, h, eight, &want);
				ASSERT_EQ(n, want);
				ASSERT_TRUE(samePartition(labels, reference, n));
			}
	}
}

TEST(G3Regions, UniformAndCheckerboard)
{
	std::vector<uint8_t> flat(6 * 4, 3);
	std::vector<int32_t> labels(24, -1);
	// Uniform image with 8-connectivity: one region, labelled 0 throughout.
	EXPECT_EQ(connected(flat.data(), labels.data(), 6, 4, 1, 10), 1);
	EXPECT_EQ(labels, std::vector<int32_t>(24, 0));

	std::vector<uint8_t> checker(6 * 5);
	for (int i = 0; i < 30; ++i)
		checker[size_t(i)] = uint8_t(((i % 6) + (i / 6)) % 2 ? 200 : 10);
	labels.resize(30);
	// Diagonal steps join equal colours of the checker into 2 regions. With 4-connectivity every
	// pixel stands alone, giving 30.
	EXPECT_EQ(connected(checker.data(), labels.data(), 6, 5, 1, 4), 2);
	EXPECT_EQ(connected(checker.data(), labels.data(), 6, 5, 0, 4), 30);

	AllocFailure fail(0);
	EXPECT_EQ(connected(checker.data(), labels.data(), 6, 5, 0, 4), -1000);
}

TEST(G3Regions, BlobFilterRemovesSmallRegions)
{
	// Background 0 with a 3-pixel and a 6-pixel region of 255, and a
	// 2-pixel region of 100 touching the big one diagonally.
	std::vector<uint8_t> px{
		255, 255, 255, 0,   0, 0, //
		0,   0,   0,   0,   0, 0, //
		0,   255, 255, 255, 0, 0, //
		0,   255, 255, 255, 0, 0, //
		0,   0,   0,   0,   100, 100,
	};
	std::vector<uint8_t> filtered = px;
	// Minimum size 4: the 3-pixel and 2-pixel regions are set to 0. The 6-pixel region and the
	// 19-pixel background stay.
	blob_img_filter(filtered.data(), 6, 5, 4, 0);
	std::vector<uint8_t> want = px;
	want[0] = want[1] = want[2] = 0; // 3 pixels
	// These pixels touch the 255 block only diagonally and differ in value, so they form their own
	// region of 2.
	want[28] = want[29] = 0;	 // 2 pixels of 100
	EXPECT_EQ(filtered, want);

	// A region of exactly the minimum size stays.
	std::vector<uint8_t> six = px;
	blob_img_filter(six.data(), 6, 5, 6, 0);
	EXPECT_EQ(six, want);

	// Four pixels touching only at corners are one region of 4.
	std::vector<uint8_t> diagonal(5 * 5, 0);
	for (int i = 0; i < 4; ++i)
		diagonal[size_t(i) * 5 + size_t(i)] = 255;
	std::vector<uint8_t> kept = diagonal;
	blob_img_filter(kept.data(), 5, 5, 4, 0);
	// The four corner-touching pixels count as one region of 4, which meets the minimum 4.
	EXPECT_EQ(kept, diagonal);

	std::vector<uint8_t> all = px;
	// Minimum 31 exceeds all 30 pixels, so every region is cleared.
	blob_img_filter(all.data(), 6, 5, 31, 0);
	EXPECT_EQ(all, std::vector<uint8_t>(30, 0));

	std::vector<uint8_t> keep = px;
	for (long n : { 0L, 1L, 2L }) { // labels, nodes, sizes
		AllocFailure fail(n);
		blob_img_filter(keep.data(), 6, 5, 31, 0);
	}
	// Under every allocation failure the pixels stay as they were.
	EXPECT_EQ(keep, px);
}

} // namespace
