/*
 * Byte-image filters built from a few shared routines. The square minimum and maximum filters run
 * a vertical running-extreme pass into a scratch image, then a horizontal pass into dst. The box
 * filter pads the image with mirrored margins, smooths the padded copy and crops it back. The rest
 * removes column stripes by subtracting column means, cuts 16 x 16 blocks and repairs flagged
 * pixels in repeated passes.
 */
#include "IDFilters.h"

#include <string.h>

#include "IDOrientation.h"
#include "base/AlgoLog.h"
#include "base/KSAlloc.h"
#include "core/IDBoxFilter.h"
#include "core/KsBuffer.h"

namespace {

// Running extreme along one line of n samples spaced `step` apart, window
// k - h .. k + h clipped; the window is rescanned only when the sample
// leaving it held the previous result.
template <bool Min> void runningExtreme(const uint8_t *in, uint8_t *out, int n, ptrdiff_t step, int h)
{
	auto better = [](int a, int b) { return Min ? a < b : a > b; };
	int prev = 0;
	for (int k = 0; k < n; ++k) {
		const int leaving = k - h - 1;
		// The window is rescanned on the first sample, or when the sample leaving it held the
		// extreme; otherwise only the entering sample can change the result. Example: a minimum
		// with h = 1 over {5, 3, 7} gives 3, 3, 3.
		if (k == 0 || (leaving >= 0 && in[leaving * step] == prev)) {
			int e = Min ? 255 : 0;
			const int lo = k - h < 0 ? 0 : k - h, hi = k + h > n - 1 ? n - 1 : k + h;
			for (int i = lo; i <= hi; ++i)
				if (better(in[i * step], e))
					e = in[i * step];
			prev = e;
		} else {
			const int entering = k + h > n - 1 ? n - 1 : k + h;
			if (better(in[entering * step], prev))
				prev = in[entering * step];
		}
		out[k * step] = uint8_t(prev);
	}
}

// Steps down by width from src[0] + x, so the rows must be contiguous. window / 2 is the
// half-width, so windows 4 and 5 both span 5 samples. Returns 0 even on rejected input.
template <bool Min> int verticalPass(IDByteImage dst, const uint8_t *const *src, int width, int height, int window)
{
	if (!dst || !src || width < 1 || height < 1)
		return 0;
	for (int x = 0; x < width; ++x)
		runningExtreme<Min>(src[0] + x, dst[0] + x, height, width, window / 2);
	return 0;
}

template <bool Min> int horizontalPass(IDByteImage dst, const uint8_t *const *src, int width, int height, int window)
{
	if (!dst || !src || width < 1 || height < 1)
		return 0;
	for (int y = 0; y < height; ++y)
		runningExtreme<Min>(src[y], dst[y], width, 1, window / 2);
	return 0;
}

// The vertical pass returns only 0, so only the horizontal result or a failed scratch allocation
// (ID_ERR_ALLOC) reaches the caller.
template <bool Min> int squareFilter(IDByteImage dst, const uint8_t *const *src, int width, int height, int window)
{
	imagedetect::ByteImageHolder mid(width, height);
	if (!mid)
		return ID_ERR_ALLOC;
	if (verticalPass<Min>(mid.get(), src, width, height, window) != 0)
		output_log(ALGO_LOG_TRACE, ALGO_LOG_TAG, "ImageDetectLib", __func__, __LINE__,
			   Min ? "IDMinimumRowImage fail\n" : "IDMaximumRowImage fail\n");
	const int rc = horizontalPass<Min>(dst, mid.get(), width, height, window);
	if (rc != 0)
		output_log(ALGO_LOG_TRACE, ALGO_LOG_TAG, "ImageDetectLib", __func__, __LINE__,
			   Min ? "IDMinimumColImage fail\n" : "IDMaximumColImage fail\n");
	return rc;
}

// Reflects without repeating the edge sample: -1 maps to 1 and n maps to n - 2. This holds only
// when the overshoot is below n, which the callers' margin checks ensure.
inline int mirror(int k, int n)
{
	if (k < 0)
		return -k;
	if (k >= n)
		return 2 * n - 2 - k;
	return k;
}

} // namespace

extern "C" {

int IDMinimumRowImage(IDByteImage dst, const uint8_t *const *src, int width, int height, int window)
{
	return verticalPass<true>(dst, src, width, height, window);
}

int IDMinimumColImage(IDByteImage dst, const uint8_t *const *src, int width, int height, int window)
{
	return horizontalPass<true>(dst, src, width, height, window);
}

int IDMinimumImage(IDByteImage dst, const uint8_t *const *src, int width, int height, int window)
{
	return squareFilter<true>(dst, src, width, height, window);
}

int IDMaximumRowImage(IDByteImage dst, const uint8_t *const *src, int width, int height, int window)
{
	return verticalPass<false>(dst, src, width, height, window);
}

int IDMaximumColImage(IDByteImage dst, const uint8_t *const *src, int width, int height, int window)
{
	return horizontalPass<false>(dst, src, width, height, window);
}

int IDMaximumImage(IDByteImage dst, const uint8_t *const *src, int width, int height, int window)
{
	return squareFilter<false>(dst, src, width, height, window);
}

void idCrop(IDByteImage dst, const uint8_t *const *src, int width, int height, int border)
{
	// dst is written as one block of w-byte rows through dst[0].
	const int w = width - 2 * border, h = height - 2 * border;
	if (!dst || !src || border < 0 || w < 1 || h < 1)
		return;
	for (int y = 0; y < h; ++y)
		memcpy(dst[0] + size_t(y) * size_t(w), src[y + border] + border, size_t(w));
}

void IDMirrorCopy(IDByteImage dst, const uint8_t *const *src, int width, int height, int margin)
{
	// The reflection needs a margin inside the image.
	if (!dst || !src || margin < 0 || margin >= width || margin >= height)
		return;
	// The output stride is the padded width: a width of 10 with a margin of 2 writes rows of 14
	// bytes.
	const int w = width + 2 * margin;
	for (int i = -margin; i < height + margin; ++i)
		for (int j = -margin; j < width + margin; ++j)
			dst[0][size_t(i + margin) * size_t(w) + size_t(j + margin)] = src[mirror(i, height)][mirror(j, width)];
}

// radius must stay below both sizes so the mirror stays in range. dst receives width x height
// pixels once the padding is cropped.
void IDBoxfilterboard101(IDByteImage dst, const uint8_t *const *src, int width, int height, int radius)
{
	if (!dst || !src || radius < 0 || radius >= width || radius >= height)
		return;
	const int w = width + 2 * radius, h = height + 2 * radius;
	imagedetect::ByteImageHolder wide(w, h);
	if (!wide)
		return;
	IDMirrorCopy(wide.get(), src, width, height, radius);
	IDSmoothImage(w, h, wide.get(), radius);
	idCrop(dst, wide.get(), w, h, radius);
}

uint8_t *count_mean_clumn(const uint8_t *image, int width, int height)
{
	if (!image || width < 1 || height < 1)
		return nullptr;
	// The caller frees the result with KSFree. Each mean is truncated.
	uint8_t *means = static_cast<uint8_t *>(KSCAlloc(size_t(width), 1));
	if (!means)
		return nullptr;
	for (int x = 0; x < width; ++x) {
		int64_t s = 0;
		for (int y = 0; y < height; ++y)
			s += image[size_t(y) * size_t(width) + x];
		means[x] = uint8_t(s / height);
	}
	return means;
}

void IPremove_vertical_line_byte(uint8_t *image, int width, int height)
{
	uint8_t *means = count_mean_clumn(image, width, height);
	if (!means)
		return;
	const size_t n = size_t(width) * size_t(height);
	imagedetect::KsBuffer<int16_t> diff{ n };
	if (diff) {
		int dmin = 255;
		for (size_t i = 0; i < n; ++i) {
			// Differences range from -255 to 255. Subtracting dmin makes the smallest one 0, and
			// the cast keeps the low 8 bits. If diff cannot be allocated, the image is left
			// unchanged.
			diff[i] = int16_t(image[i] - means[i % size_t(width)]);
			dmin = diff[i] < dmin ? diff[i] : dmin;
		}
		for (size_t i = 0; i < n; ++i)
			image[i] = uint8_t((diff[i] - dmin) & 0xFF);
	}
	KSFree(means);
}

int32_t *sample_block(const uint8_t *image, int width, int height, int left, int top)
{
	// The block must lie inside the image.
	if (!image || left < 0 || top < 0 || left + 16 > width || top + 16 > height)
		return nullptr;
	// Returns 256 values in row-major order, which the caller frees with KSFree.
	int32_t *block = static_cast<int32_t *>(KSCAlloc(256, sizeof(int32_t)));
	if (!block)
		return nullptr;
	for (int y = 0; y < 16; ++y)
		for (int x = 0; x < 16; ++x)
			block[y * 16 + x] = image[size_t(top + y) * size_t(width) + size_t(left + x)];
	return block;
}

int IPbadpointfix(uint8_t *image, int width, int height, uint8_t *flags, int passLimit)
{
	// Returns -1 for null buffers or a negative limit, 0 once nothing is left, and otherwise the
	// count still unrepaired after the last pass.
	if (!image || !flags || passLimit < 0)
		return -1;
	if (passLimit == 0 || height <= 0 || width <= 0)
		return 0;
	int unrepaired = 0;
	for (int pass = 0; pass < passLimit; ++pass) {
		unrepaired = 0;
		for (int y = 0; y < height; ++y)
			for (int x = 0; x < width; ++x) {
				const size_t i = size_t(y) * size_t(width) + size_t(x);
				// Bit 0 flags a bad pixel. A repair sets the flag to 2, which clears that bit, so
				// later passes skip the pixel.
				if (!(flags[i] & 1))
					continue;
				const int o = IDComputeBadPointOrientImage(image, flags, x, y, width, height, 16);
				int v = -1;
				if (o != 255) {
					// Bins o in steps of about 15 (274 / 4096): 0..7 give 0, 8..22 give 1 and
					// 23..37 give 2, wrapping modulo 8. An o of 255 leaves the pixel unrepaired in
					// this pass.
					const int direction = (((o + 7) * 274) >> 12) % 8;
					v = IDFixByDir(image + size_t(y) * size_t(width), flags + size_t(y) * size_t(width), width,
						       height, x, y, direction);
				}
				if (v >= 0) {
					image[i] = uint8_t(v);
					flags[i] = 2;
				} else {
					++unrepaired;
				}
			}
		if (unrepaired == 0)
			return 0;
	}
	return unrepaired;
}

} // extern "C"
