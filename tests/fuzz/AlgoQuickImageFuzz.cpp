/* The quick matcher over arbitrary images: a flag byte (smoothing, grades,
 * write-back, crop), width and height bytes, then the pixels in a block of
 * exactly width x height bytes. Extraction keeps its entries inside the
 * window and in range; the set matched with itself ends with a score. */
#include "FuzzInput.h"
#include "g3_base.h"
#include "g3_quick.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 3)
		return 0;
	const uint8_t flags = data[0];
	const int width = data[1] ? data[1] : 1;
	const size_t pixels = size - 3;
	int height = data[2] ? data[2] : 1;
	if (size_t(width) * size_t(height) > pixels)
		height = int(pixels / size_t(width));
	if (height < 1)
		return 0;
	fuzzsupport::ExactCopy image(data + 3, size_t(width) * size_t(height));
	qm_option *opt = qm_alloc_option();
	if (!opt)
		return 0;
	opt->smoothing = flags & 3;
	opt->with_coverage = flags & 4;
	opt->with_hog = flags & 8;
	opt->write_back = flags & 16;
	const int cropWidth = flags & 32 ? width / 2 + 1 : width;
	const int cropHeight = flags & 64 ? height / 2 + 1 : height;
	qm_feature_set set{};
	const int n = qm_extract_partial(image.data(), width, height, cropWidth, cropHeight, &set, opt);
	if (n > QM_MAX_FEATURES || set.coverage > 100)
		__builtin_trap();
	for (int i = 0; i < set.count; ++i)
		if (set.entries[i].x < 7 || set.entries[i].y < 7 || set.entries[i].x >= width ||
		    set.entries[i].y >= height || (set.entries[i].desc[15] & 0xC0))
			__builtin_trap();
	qm_match_detail detail;
	const int score = qm_match(&set, &set, &detail, opt);
	if (score < 0 || detail.count < 0 || detail.count > QM_MAX_PAIRS)
		__builtin_trap();
	int high = 0, low = 0;
	hist_diff(image.data(), width, height, 1 + (flags >> 7) * 15, &high, &low);
	qm_free_option(opt);
	return 0;
}
