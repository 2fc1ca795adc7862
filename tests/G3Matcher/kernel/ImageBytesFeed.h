/* Feeds arbitrary bytes to every image utility: four header bytes choose
 * the size (1..64 x 1..64, cut down to the pixels there are), a radius and
 * the remaining parameters; the pixels follow. Each utility gets an image
 * whose pixel area is exactly width x height bytes at the end of its block
 * (or an exact-size plain block), so a read past the last pixel trips
 * AddressSanitizer. Results outside their documented range abort. Shared by
 * the randomised test and the libFuzzer target. */
#ifndef TESTS_G3_IMAGE_BYTES_FEED_H
#define TESTS_G3_IMAGE_BYTES_FEED_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "g3_base.h"
#include "g3_img_block_variance.h"
#include "g3_img_coverage.h"
#include "g3_img_edge.h"
#include "g3_img_filter.h"
#include "g3_img_histogram.h"
#include "g3_img_normalize.h"
#include "g3_img_wet.h"

namespace imagefeed {

// Aborts so a broken range check fails the randomised test and the fuzzer target the same way.
inline void require(bool holds)
{
	if (!holds)
		std::abort();
}

// Owned holds a row-pointer image from G3AllocByteImage or G3CAllocByteImage and releases it with
// a single KSFree call.
struct Free {
	void operator()(void *p) const { KSFree(p); }
};
using Owned = std::unique_ptr<uint8_t *, Free>;

class Feed {
public:
	Feed(const uint8_t *data, size_t size)
	{
		// Fewer than five bytes leave the sizes at 0, which usable() rejects.
		if (size < 5)
			return;
		// Width and height fall in 1..64, the radius in 0..15 and the parameter in 0..255.
		w_ = 1 + data[0] % 64;
		h_ = 1 + data[1] % 64;
		radius_ = data[2] % 16;
		param_ = data[3];
		const size_t pixels = size - 4;
		// Height is cut to the whole rows the pixel bytes fill; width 64 with 16 pixel bytes gives
		// height 0, which the next step turns into one row 16 wide.
		if (size_t(w_) * h_ > pixels)
			h_ = int(pixels / size_t(w_));
		if (h_ < 1) {
			w_ = int(pixels);
			h_ = 1;
		}
		// Only width x height bytes are kept, so every buffer made from the feed has exactly that
		// many pixels.
		pixels_.assign(data + 4, data + 4 + size_t(w_) * h_);
	}

	bool usable() const { return w_ >= 1 && h_ >= 1 && !pixels_.empty(); }
	int w() const { return w_; }
	int h() const { return h_; }
	int radius() const { return radius_; }
	int param() const { return param_; }
	size_t n() const { return size_t(w_) * h_; }

	Owned image() const
	{
		Owned img(G3AllocByteImage(w_, h_));
		require(img != nullptr);
		// Copies all pixels through row 0, relying on the rows being contiguous from rows[0].
		std::memcpy(img.get()[0], pixels_.data(), n());
		return img;
	}
	std::unique_ptr<uint8_t[]> block() const
	{
		std::unique_ptr<uint8_t[]> b(new uint8_t[n()]);
		std::memcpy(b.get(), pixels_.data(), n());
		return b;
	}
	Owned blank() const
	{
		// A zero-filled image of the same size, used for outputs.
		Owned img(G3CAllocByteImage(w_, h_));
		require(img != nullptr);
		return img;
	}

private:
	int w_ = 0, h_ = 0, radius_ = 0, param_ = 0;
	std::vector<uint8_t> pixels_;
};

inline void feedFilters(const Feed &f)
{
	// mean is filled first because the variance call reads it.
	Owned src = f.image(), dst = f.blank(), mean = f.blank();
	require(G3SmoothImage(mean.get(), src.get(), f.w(), f.h(), f.radius()) == 0);
	require(G3GetVarImage(dst.get(), src.get(), mean.get(), f.w(), f.h(), f.radius(), f.param()) == 0);
	// radius % 4 keeps the median radius in 0..3.
	require(G3MedianImage(dst.get(), src.get(), f.w(), f.h(), f.radius() % 4) == 0);
	Owned inPlace = f.image();
	// block_avg writes into its own copy, so src keeps the original pixels for later calls.
	require(block_avg(f.w(), f.h(), inPlace.get(), f.param(), f.radius()) == 0);
	(void)variations(src.get(), f.w(), f.h());
	auto b = f.block();
	require(medium_filter(b.get(), f.w(), f.h()) == 0);
	// The index param % n is valid because usable() guarantees n >= 1; at most that many bytes may
	// lie below the selected value.
	const uint8_t k = QuickSelect(b.get(), int(f.n()), f.param() % int(f.n()));
	int below = 0;
	for (size_t i = 0; i < f.n(); ++i)
		below += b[i] < k;
	require(below <= f.param() % int(f.n()));
}

inline void feedNormalisation(const Feed &f)
{
	Owned src = f.image(), dst = f.blank();
	G3MaxMinNorImage(dst.get(), src.get(), f.w(), f.h());
	Owned a = f.image();
	// The two window sizes differ by 3, and the last argument falls in 0..19.
	require(moving_normalize(a.get(), f.w(), f.h(), f.radius(), f.radius() + 3, f.param() % 20) == 0);
	Owned b = f.image();
	require(background_subtraction(b.get(), f.w(), f.h(), f.radius()) == 0);
	Owned c = f.image();
	require(intensity_normalize(c.get(), f.w(), f.h(), f.radius()) == 0);
	auto block = f.block();
	// Targets run 1..130 wide and 1..70 high, so resampling is driven both up and down.
	const int tw = 1 + (f.param() * 7) % 130, th = 1 + (f.param() * 13) % 70;
	Owned r(resample_image(block.get(), f.w(), f.h(), tw, th));
	require(r != nullptr);
	// Fresh images are released into crop_image and clip_image, and Owned holds only the pointers
	// they return.
	Owned crop(crop_image(f.image().release(), f.w(), f.h(), 1 + f.param() % 70, 1 + f.radius() * 4));
	// The first clip argument is radius - 2, so it can be -2 or -1.
	Owned clip(clip_image(f.image().release(), f.w(), f.h(), f.radius() - 2, f.param() % 9, f.param() % 5,
			      f.radius() % 3));
	// Every kind from 0 to 4 is run over the same source.
	for (int kind = 0; kind <= 4; ++kind)
		FlipImage(dst.get(), src.get(), f.w(), f.h(), kind);
}

inline void feedHistograms(const Feed &f)
{
	auto block = f.block();
	uint8_t upper = 0, lower = 0;
	// A threshold of 0 is accepted; any other must lie at or above lower and below upper.
	const int t = otsu_info_all(block.get(), int(f.n()), &upper, &lower, f.param() & 1);
	require(t == 0 || (lower <= t && t < upper));
	require(auto_gap_by_otsu(block.get(), f.w(), f.h(), 150, 80) <= 1);
	Owned img = f.image();
	// The region's fields can be negative or reach past the image (radius - 1 and param % 7 - 1
	// can be -1), so the ROI calls are fed regions partly or wholly outside it.
	const g3_roi roi{ f.radius() - 1, f.param() % 70, f.param() % 7 - 1, f.radius() + 10 };
	(void)get_threshold_value_ROI_Otsu(img.get(), f.w(), f.h(), roi);
	int32_t histogram[256] = {};
	get_image_histo(block.get(), f.w(), f.h(), histogram);
	get_image_histo_roi(block.get(), f.w(), f.h(), histogram, roi);
	// The percentage runs 0..100, and the result may not exceed the 256 bins.
	require(get_threshold_value_histo(f.w(), f.h(), histogram, 256, f.param() % 101) <= 256);
	binarize_image_th_roi(block.get(), f.w(), f.h(), f.param(), 0, 255, roi);
	binarize_image_th(block.get(), f.w(), f.h(), f.param(), 0, 255);

	// Two-byte elements hold the int16_t edge values; the image is freed with G3FreeImage at the
	// end.
	int16_t **edges = reinterpret_cast<int16_t **>(G3CAllocTypeImage(f.w(), f.h(), 2));
	require(edges != nullptr);
	scharr_edge_detection(img.get(), f.w(), f.h(), edges);
	Owned out = f.blank();
	normalize(edges, f.w(), f.h(), out.get());
	normalize_roi(edges, f.w(), f.h(), out.get(), roi);
	Owned other = f.blank();
	image_subtract(img.get(), other.get(), f.w(), f.h(), out.get(), roi);
	G3FreeImage(edges);
}

inline void feedMeasures(const Feed &f)
{
	Owned img = f.image(), mask = f.blank();
	int32_t coverage = -1;
	const int rc = count_percentage_bsd_opt2(img.get(), f.w(), f.h(), mask.get(), f.param() % 3, f.param(),
						 f.param() & 1, &coverage);
	// Success needs coverage in 0..128; the only failure allowed is -1002, and only on an image
	// narrower or shorter than 6.
	require(rc == 0 ? coverage >= 0 && coverage <= 128 : rc == -1002 && (f.w() < 6 || f.h() < 6));
	require(count_percentage(img.get(), f.w(), f.h(), mask.get(), &coverage) == 0);
	require(coverage >= 0 && coverage <= 128);
	require(get_partial_mask(mask.get(), img.get(), f.w(), f.h(), f.radius(), 128, 14) == 0);

	int32_t percent = -1;
	require(count_dark_percentage_bias(mask.get(), img.get(), f.w(), f.h(), f.radius(), f.param(), 10, 2,
					   &percent) == 0);
	require(percent >= 0 && percent <= 100);
	uint8_t bytePercent = 0;
	require(count_dark_percentage(nullptr, img.get(), f.w(), f.h(), f.radius() % 4, f.param(), 10,
				      &bytePercent) == 0);
	require(bytePercent <= 100);
	require(get_wet_percentage(img.get(), f.w(), f.h(), &percent) == 0);
	require(percent >= 0 && percent <= 100);
	require(wet_finger_detector(img.get(), f.w(), f.h(), &percent) == 0);
	// The detector may also report 255 instead of a percentage.
	require((percent >= 0 && percent <= 100) || percent == 255);

	auto block = f.block();
	auto maskBlock = f.block();
	int32_t dispersion = -1;
	require(check_vdm_sbsd(block.get(), f.w(), f.h(), maskBlock.get(), &dispersion) == 0);
	require(dispersion >= 0);
}

inline void feedRegions(const Feed &f)
{
	auto block = f.block();
	std::unique_ptr<uint8_t[]> out(new uint8_t[f.n()]);
	dilated_3x3(block.get(), out.get(), f.w(), f.h(), f.param());
	erode_3x3(block.get(), out.get(), f.w(), f.h(), f.param());
	std::vector<int32_t> labels(f.n());
	const int n = connected(block.get(), labels.data(), f.w(), f.h(), f.param() & 1, f.radius());
	// The component count is at least 1 and at most one per pixel, and every label must index a
	// component.
	require(n >= 1 && size_t(n) <= f.n());
	for (int32_t l : labels)
		require(l >= 0 && l < n);
	blob_img_filter(block.get(), f.w(), f.h(), f.param(), 0);
}

inline void feedImageUtilities(const uint8_t *data, size_t size)
{
	// Each stage builds its own images from the const feed, so one stage's writes never reach the
	// next.
	const Feed f(data, size);
	if (!f.usable())
		return;
	feedFilters(f);
	feedNormalisation(f);
	feedHistograms(f);
	feedMeasures(f);
	feedRegions(f);
}

} // namespace imagefeed

#endif
