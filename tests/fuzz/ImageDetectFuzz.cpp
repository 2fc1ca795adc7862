/* The image classification entry points over arbitrary images: a selector
 * byte, width and height bytes, then the pixels in a block of exactly
 * width x height bytes. Every result must stay in its documented range. */
#include "FuzzInput.h"

#include <vector>

#include "analysis/IDBlockVariance.h"
#include "analysis/IDMeasures.h"
#include "core/IDBoxFilter.h"
#include "analysis/IDFilters.h"
#include "base/KSAlloc.h"
#include "detect/IDBlockClassifier.h"
#include "detect/IDEmptyCoverage.h"
#include "detect/IDFingerPresence.h"
#include "detect/IDImageType.h"
#include "detect/IDReconstruct.h"
#include "detect/IDVdmCoverage.h"
#include "detect/IDWater.h"
#include "detect/IDWet.h"
#include "nets/ResidualNetworks.h"

namespace {

// Traps at once when a result leaves its range.
void check(bool ok)
{
	if (!ok)
		__builtin_trap();
}

// The sensor preset fills the parameters first; the water table is assigned after it, so the
// assignment overrides whatever the preset put in that field.
IDDetectParams params(const uint8_t *pixels, int width, int height, const ml_weight_table *water)
{
	IDDetectParams p{};
	p.pixels = pixels;
	p.width = width;
	p.height = height;
	IDImageType_sensordefault(&p, 29);
	p.waterWeights = water;
	return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 3)
		return 0;
	const uint8_t selector = data[0];
	// A zero size byte is read as 1.
	const int width = data[1] ? data[1] : 1;
	const size_t pixels = size - 3;
	int height = data[2] ? data[2] : 1;
	// The height shrinks to the whole rows the pixel bytes fill: with width 10, height 50 and 123
	// input bytes there are 120 pixels, so the height becomes 12.
	if (size_t(width) * size_t(height) > pixels)
		height = int(pixels / size_t(width));
	// With less than one row of pixels the height is 0 and nothing runs.
	if (height < 1)
		return 0;
	const size_t n = size_t(width) * size_t(height);
	fuzzsupport::ExactCopy image(data + 3, n);
	// Zero water weights, built once per process and shared by every run.
	static const std::vector<int32_t> waterValues(ID_WATER_WEIGHT_COUNT, 0);
	static const ml_weight_table water{ waterValues.data(), waterValues.size() };
	// `selector % 12` picks the entry point, and the higher parts of the same byte pick its
	// options: selector 130 is case 10 with reconstruction factor 1 + 10 % 3 = 2 and resample
	// factor 1 + 10 % 40 = 11.
	switch (selector % 12) {
	case 0: {
		int32_t score = 0, cls = 0;
		const int rc = IDEmptyDetection(&score, &cls, params(image.data(), width, height, &water));
		// A failure must leave class -1; a success gives class 0, 1 or 5.
		check(rc != 0 ? cls == -1 : (cls == 0 || cls == 1 || cls == 5));
		break;
	}
	case 1: {
		int32_t cov = -1, cls = -1;
		std::vector<uint8_t> mask(n);
		if (IDCoveragePercentage(mask.data(), &cov, &cls, params(image.data(), width, height, &water)) == 0)
			check(cov >= 0 && cov <= 100 && (cls == 3 || cls == 4));
		break;
	}
	case 2: {
		uint32_t wet = 0;
		if (IDapi_wet_finger_detect(image.data(), width, height, &wet) == 0)
			check(wet <= 100);
		break;
	}
	case 3: {
		int32_t scores[3] = {}, type = 0;
		const int rc = IDImageType(scores, &type, params(image.data(), width, height, &water));
		check(rc != 0 ? type == -1 : (type >= 1 && type <= 5));
		break;
	}
	case 4: {
		int32_t corners = 0, borders = 0;
		// The mode is `selector / 10 % 4`; selector 16 lands here with mode 1.
		const int s = IPis_fp_image_lite_core(image.data(), width, height, &corners, &borders, selector / 10 % 4);
		// -1000 is the only accepted score outside 0 to 256.
		check(s == -1000 || (s >= 0 && s <= 256));
		check(corners >= -4 && corners <= 4 && borders >= -8 && borders <= 8);
		break;
	}
	case 5: {
		int32_t pct = 0;
		const int r = IPis_fp_image_raw_info(image.data(), width, height, &pct);
		check(r >= 0 && r <= 12 && pct >= 0 && pct <= 100);
		break;
	}
	case 6: {
		std::vector<uint8_t> mask(n);
		// The result is not checked; only the memory behaviour of the call is tested.
		const int c = algo_check_vdm_coverage(image.data(), width, height, mask.data(), selector / 10 % 11);
		(void)c;
		break;
	}
	case 7: {
		std::vector<uint8_t> mask(n);
		check(_IPcount_percentage_bsd2(image.data(), width, height, mask.data()) >= 0);
		IDByteImage img = IDAllocByteImage(width, height);
		if (img) {
			// The n pixels are copied in through the first row pointer of the allocated image.
			std::memcpy(img[0], image.data(), n);
			int small = 0, largest = 0;
			const int g = IDFindBlackGroupCount(img, width, height, &small, &largest);
			// There must be 1 to 254 groups, and the largest group can be no bigger than the
			// image.
			check(g >= 1 && g <= 254 && largest <= int(n));
			IDFree2DImage(img);
		}
		break;
	}
	case 8: {
		// Bad-point flags come from the low bit of each pixel; the fix and the normalisation work
		// on `copy`, so `image` stays as it was read.
		std::vector<uint8_t> flags(image.data(), image.data() + n), copy(image.data(), image.data() + n);
		for (uint8_t &f : flags)
			f &= 1;
		check(IPbadpointfix(copy.data(), width, height, flags.data(), 2) >= 0);
		_Normalize_image(copy.data(), width, height);
		break;
	}
	case 9: {
		int32_t pct = 0, score = 0;
		// The quality score is not checked.
		IDapi_get_img_qty(image.data(), width, height, &score);
		const int r = IDres_water_identifier_filter(image.data(), width, height, &water, selector / 10);
		check(r == -1 || r == 0 || r == 2);
		(void)pct;
		break;
	}
	case 10: {
		uint8_t *r = IPreconstruct_image_int(image.data(), width, height, 1 + selector / 12 % 3);
		KSFree(r);
		// The resample factor is 1 to 40 and the target is 1 + height / 2; both results are
		// released with `KSFree`.
		uint8_t *s = IPresample(image.data(), width, height, 1 + selector / 12 % 40, 1 + height / 2);
		KSFree(s);
		break;
	}
	case 11: {
		static const std::vector<int32_t> zero(292, 0), rnZero(ML_WEIGHTS_RN_FINGER_BLOCK, 0);
		static const ml_weight_table block{ zero.data(), zero.size() }, rn{ rnZero.data(), rnZero.size() };
		// `selector / 36 % 2` chooses the network: 0 uses the 292 zero block weights, 1 uses the
		// zero residual-network table.
		const int network = selector / 36 % 2;
		IDBlockInfo info;
		const int v = vgg_finger_detect(image.data(), width, height, 1 + selector / 12 % 6, 1 + selector / 72 % 3,
						1, network ? &rn : &block, network, &info);
		check((v == 0 || v == 1) && info.percentage <= 100);
		break;
	}
	}
	return 0;
}
