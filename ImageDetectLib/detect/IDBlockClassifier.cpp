/*
 * Decides whether an image shows a finger by cutting it into a grid of 32 x 32 blocks, classifying
 * each block with one of two networks, and taking a strict majority. It also wraps three
 * image-to-image network generators with trace logging. vgg_sample_blocks places the blocks using
 * place's Q10 positions and copies them into int32 samples, clamping any coordinate that falls
 * outside the image. vgg_finger_detect skips blocks whose mean is out of range, fills interior
 * gaps surrounded by finger blocks, and fills IDBlockInfo with the verdicts, offsets and
 * percentage. Super resolution first extends the image by six rows with an edge network, then
 * resamples it to about 7/5 of its size before running the network.
 */
#include "IDBlockClassifier.h"

#include <string.h>

#include "base/AlgoLog.h"
#include "base/G3Image.h"
#include "core/KsBuffer.h"
#include "g3_img_normalize.h"
#include "models/BlockQualityModels.h"
#include "models/DetectionModels.h"
#include "models/EdgeModels.h"
#include "nets/ImageUtil.h"
#include "nets/ResidualNetworks.h"
#include "nets/SmallQualityNets.h"
#include "weights/ImageDetectWeights.h"
#include "weights/WeightTables.h"

#define ID_LOG(level, ...) output_log(level, ALGO_LOG_TAG, "ImageDetectLib", __func__, __LINE__, __VA_ARGS__)

// The record is packed: 1 + 1 + 256 + 261·2 = 780 bytes.
static_assert(sizeof(IDBlockInfo) == 780, "block record layout");

namespace {

using imagedetect::KsBuffer;

struct Axis {
	int64_t start;
	int64_t step;
};

// Block positions along one side in 1/1024 pixel; false when the blocks
// cannot be placed. A single block along a side shorter than the block is
// centred on it (its start lies before the image) so that it covers the
// whole side; several such blocks would only repeat it.
bool place(int size, int count, int side, Axis &a)
{
	if (count < 1)
		return false;
	if (side > size) {
		if (count != 1)
			return false;
		// Division truncates toward zero. For example, size 25 with side 32 gives (−7)/2 = −3, so
		// the block starts 3 pixels before the image.
		a = { int64_t((size - side) / 2) * 1024, 0 };
		return true;
	}
	if (size < side * count) {
		if (count == 1)
			return false;
		// The blocks overlap: the first starts at 0 and the last ends at the image edge. For
		// example, size 120, side 32 and count 5 give a step of (88 << 10)/4 = 22528, which is 22
		// pixels.
		a = { 0, (int64_t(size - side) << 10) / (count - 1) };
	} else {
		// The spare room is split into count + 1 equal gaps. For example, size 200, side 32 and
		// count 5 give a gap of (40 << 10)/6 = 6826, about 6.67 pixels.
		const int64_t gap = (int64_t(size - side * count) << 10) / (count + 1);
		a = { gap, gap + int64_t(side) * 1024 };
	}
	return true;
}

// Both translations run the same network; the table decides which one.
int translate(const uint8_t *src, uint8_t *dst, int width, int height, const ml_weight_table *weights)
{
	if (!dst || !weights || !src)
		return ID_ERR_ALLOC;
	return MLgenerate_WettoNormal(src, dst, width, height, weights) == 0 ? ID_OK : ID_ERR_ALLOC;
}

} // namespace

extern "C" {

int vgg_sample_blocks(const IDBlockLayout *layout, int32_t *samples, uint16_t *offsets)
{
	if (!layout || !layout->pixels || !samples || layout->width < 1 || layout->height < 1 || layout->size < 1)
		return 0;
	const int W = layout->width, H = layout->height, S = layout->size;
	// An image no larger than the block is copied whole, as W·H samples rather than S·S, and no
	// offsets are written.
	if (S >= W && S >= H) {
		for (int i = 0; i < W * H; ++i)
			samples[i] = layout->pixels[i];
		return 1;
	}
	Axis ax, ay;
	if (!place(W, layout->across, S, ax) || !place(H, layout->down, S, ay))
		return 0;
	// A block reaching past the image (a centred one) repeats its edge pixels.
	auto inside = [](int v, int n) { return v < 0 ? 0 : v >= n ? n - 1 : v; };
	int b = 0;
	int64_t py = ay.start;
	for (int r = 0; r < layout->down; ++r, py += ay.step) {
		int64_t px = ax.start;
		for (int c = 0; c < layout->across; ++c, px += ax.step, ++b) {
			// Positions are truncated from Q10 to whole pixels.
			const int x = int(px / 1024), y = int(py / 1024);
			if (offsets)
				offsets[b] = uint16_t(inside(x, W) + W * inside(y, H));
			int32_t *out = samples + size_t(b) * size_t(S) * size_t(S);
			for (int j = 0; j < S; ++j) {
				const uint8_t *row = layout->pixels + size_t(inside(y + j, H)) * size_t(W);
				for (int i = 0; i < S; ++i)
					out[j * S + i] = row[inside(x + i, W)];
			}
		}
	}
	return b;
}

int vgg_finger_detect(const uint8_t *image, int width, int height, int across, int down, int bias,
		      const ml_weight_table *weights, int selector, IDBlockInfo *info)
{
	if (info)
		memset(info, 0, sizeof *info);
	// verdicts holds 256 entries and count is one byte, so grids are limited to 255 blocks.
	if (!image || width < 1 || height < 1 || across < 1 || down < 1 || int64_t(across) * down > 255)
		return 0;
	if (!ml_table_fits(weights, selector == 0 ? ML_WEIGHTS_VGG_FINGER_BLOCK : ML_WEIGHTS_RN_FINGER_BLOCK))
		return ML_ERR_WEIGHTS;
	// Along a side shorter than a block (the 25 rows of the 120 x 25 sensor)
	// one centred block row covers it; more rows would repeat that one.
	const int nx = width < 32 ? 1 : across, ny = height < 32 ? 1 : down;
	// The extra W·H entries cover the case where vgg_sample_blocks copies the whole image instead
	// of blocks.
	KsBuffer<int32_t> samples{ size_t(nx) * size_t(ny) * 1024 + size_t(width) * size_t(height) };
	KsBuffer<uint8_t> grid{ size_t(nx) * size_t(ny) };
	if (!samples || !grid)
		return 0;
	IDBlockInfo rec;
	memset(&rec, 0, sizeof rec);
	const IDBlockLayout layout{ image, width, height, nx, ny, 32 };
	const int N = vgg_sample_blocks(&layout, samples.get(), reinterpret_cast<uint16_t *>(rec.offsets));
	rec.count = uint8_t(N);
	if (N == 0) {
		if (info)
			*info = rec;
		return 0;
	}
	int counted = 0;
	for (int b = 0; b < N; ++b) {
		const int32_t *block = samples.get() + size_t(b) * 1024;
		int64_t s = 0;
		for (int i = 0; i < 1024; ++i)
			s += block[i];
		// The sum covers 1024 pixels. 35840 is 35·1024 and 225280 is 220·1024, so a block whose
		// mean lies outside 35..220 keeps verdict 0 but still counts toward N.
		if (s < 35840 || s > 225280)
			continue;
		int verdict;
		if (selector == 0) {
			int32_t small[256];
			ml_block_half_means(block, 32, small);
			verdict = MLvgg_is_finger_block(small, bias, weights);
		} else {
			verdict = ML_rn_is_finger_block(block, bias, weights);
		}
		// Only a network result of exactly 1 counts as finger; every other value becomes 0.
		verdict = verdict == 1;
		rec.verdicts[b] = uint8_t(verdict);
		counted += verdict;
	}
	// Gap filling runs only on a complete grid of at least 3 x 3. Each interior non-finger block
	// first receives the number of its eight neighbours that are finger blocks.
	if (N == nx * ny && nx > 2 && ny > 2) {
		auto at = [&](int x, int y) -> uint8_t & { return grid[size_t(y) * size_t(nx) + size_t(x)]; };
		for (int y = 1; y < ny - 1; ++y)
			for (int x = 1; x < nx - 1; ++x)
				if (rec.verdicts[y * nx + x] == 0) {
					int sum = 0;
					for (int j = -1; j <= 1; ++j)
						for (int i = -1; i <= 1; ++i)
							if (i || j)
								sum += rec.verdicts[(y + j) * nx + x + i];
					at(x, y) = uint8_t(sum);
				}
		static const int kDx[8] = { -1, 0, 1, -1, 1, -1, 0, 1 };
		static const int kDy[8] = { -1, -1, -1, 0, 0, 1, 1, 1 };
		for (int y = 1; y < ny - 1; ++y)
			for (int x = 1; x < nx - 1; ++x) {
				uint8_t &g = at(x, y);
				// A block with 8 finger neighbours is promoted. A block with 7 is promoted only if
				// its first nonzero neighbour, in kDx/kDy order, is 7 or already promoted; cells
				// earlier in the scan may already read 255.
				if (g == 8) {
					g = 255;
				} else if (g == 7) {
					for (int k = 0; k < 8; ++k) {
						const uint8_t v = at(x + kDx[k], y + kDy[k]);
						if (v == 0)
							continue;
						if (v == 7 || v == 255)
							g = 255;
						break;
					}
				}
			}
		for (int b = 0; b < nx * ny; ++b)
			if (grid[size_t(b)] == 255) {
				rec.verdicts[b] = 1;
				++counted;
			}
	}
	// The percentage is the floor of the finger share of all sampled blocks, skipped blocks
	// included.
	rec.percentage = uint8_t(100 * counted / N);
	if (info)
		*info = rec;
	// A tie gives 0.
	return counted > N - counted ? 1 : 0;
}

int IPvgg_finger_detect(int /*unused*/, const uint8_t *image, int width, int height, IDBlockInfo *info)
{
	// This uses a fixed 5 x 3 grid, bias 0, and the selector-0 network with VGG_WEIGHT.
	return vgg_finger_detect(image, width, height, 5, 3, 0, &VGG_WEIGHT, 0, info);
}

int IDgenerate_WettoNormal(const uint8_t *src, uint8_t *dst, int width, int height, const ml_weight_table *weights)
{
	ID_LOG(ALGO_LOG_TRACE, "996100==>");
	const int rc = translate(src, dst, width, height, weights);
	if (rc == ID_OK)
		ID_LOG(ALGO_LOG_TRACE, "9961FF==>");
	return rc;
}

int IDgenerate_HeavytoLight(const uint8_t *src, uint8_t *dst, int width, int height, const ml_weight_table *weights)
{
	ID_LOG(ALGO_LOG_TRACE, "997101==>%d %d", width, height);
	const int rc = translate(src, dst, width, height, weights);
	if (rc == ID_OK)
		ID_LOG(ALGO_LOG_TRACE, "9971ff==>");
	return rc;
}

int IDgenerate_SuperResolution(const uint8_t *src, uint8_t *dst, int width, int height, int outWidth, int outHeight,
			       const ml_weight_table *weights)
{
	ID_LOG(ALGO_LOG_TRACE, "996701==>");
	if (width < 1 || height < 1)
		return ID_ERR_SIZE;
	// px is width·7·1024, so px/5 is 7/5 of the width in Q10, and adding 512 before >> 10 rounds.
	// For example, width 120 gives 168, and height 25 (31 extended rows) gives 43.
	const int64_t px = int64_t(7168) * width, py = int64_t(7168) * (height + 6);
	const int w2 = int((px / 5 + (px > 4 ? 512 : 511)) >> 10);
	const int h2 = int((py / 5 + (py > 4 ? 512 : 511)) >> 10);
	// The caller must allocate dst with exactly these dimensions.
	if (outWidth != w2 || outHeight != h2)
		return ID_ERR_SIZE;
	if (!src || !dst || !weights)
		return ID_ERR_ALLOC;
	KsBuffer<uint8_t> extended{ size_t(width) * size_t(height + 6) };
	KsBuffer<int32_t> work{ ML_EDGE_WORK_BYTES / sizeof(int32_t) };
	if (!extended || !work)
		return ID_ERR_ALLOC;
	int w = width, h = height;
	// The edge network must return the same width and six extra rows; any other shape is a
	// failure.
	if (MLgenerate_edge_7to3(src, extended.get(), &w, &h, 3, 0, &VGG_WEIGHT_RE528_PREDICT_BOUNDARY_7to3, work.get()) != 0 ||
	    w != width || h != height + 6)
		return ID_ERR_ALLOC;
	uint8_t **r = resample_image(extended.get(), w, h, w2, h2);
	if (!r)
		return ID_ERR_ALLOC;
	const int rc = MLgenerate_SuperResolution(r[0], dst, w2, h2, weights);
	// The resampled image is freed before rc is checked, so it is released on both paths.
	G3FreeImage(r);
	if (rc != 0)
		return ID_ERR_ALLOC;
	ID_LOG(ALGO_LOG_TRACE, "9967FF==>");
	return ID_OK;
}

} // extern "C"
