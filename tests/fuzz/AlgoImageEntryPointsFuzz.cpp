/* The host algorithm's other image entry points over arbitrary images: the
 * first byte picks the entry point, the second the sensor type, the next two
 * the width and height, the rest is the image, copied into a heap block of
 * exactly its size. Enrolment takes the image in the plain, map and swipe
 * modes and ends with a template request; the quality, wet, coverage and
 * burst measures and the two-image match read it as they are. Any result
 * code is fine; a crash, overrun, leak or hang is not. */
#include "FuzzInput.h"

#include <vector>

#include "AlgoTestKeys.h"
#include "G3ExtraEntryPoints.h"
#include "ZediAlgorithmAPI.h"
#include "ZediAlgorithmExtraAPI.h"

namespace {

const int kTypes[] = { 29, 19, 23, 35, 5, 9 };
constexpr int kMapWidth = 60;
constexpr int kMapHeight = 40;

void enrolImage(const uint8_t *image, int width, int height, int mode)
{
	g3_enroll_context *ctx = enroll_init();
	if (!ctx)
		return;
	if (mode) {
		set_enroll_context(ctx, 1200, mode);
		set_enroll_context(ctx, 1234, 3);
		set_enroll_context(ctx, 1235, 1);
	}
	int percentage = 0, ox = 0, oy = 0, score = 0, dir = 0, add = 0;
	for (int i = 0; i < 2; ++i)
		enroll_ex(image, width, height, ctx, &percentage, kMapWidth, kMapHeight, &ox, &oy, &score, &dir, &add);
	if (mode)
		enroll_ex(nullptr, width, height, ctx, &percentage, kMapWidth, kMapHeight, &ox, &oy, &score, &dir,
			  &add);
	int length = 0;
	get_enroll_template(ctx, &length);
	enroll_uninit(ctx);
}

void swipe(const uint8_t *image, int width, int height)
{
	g3_enroll_context *ctx = enroll_init();
	if (!ctx)
		return;
	set_enroll_context(ctx, 1200, 5);
	swipe_touch_enroll(image, width, height, ctx);
	swipe_touch_enroll(image, width, height, ctx);
	swipe_touch_enroll(nullptr, 0, 0, ctx);
	enroll_uninit(ctx);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static const bool keyed = [] {
		const g3_algorithm_keys k = algotest::testKeys();
		g3_algorithm_keys_set(&k);
		return true;
	}();
	(void)keyed;
	fuzzsupport::Splitter in(data, size);
	const int entry = in.byte() % 10;
	const int type = kTypes[in.byte() % (sizeof(kTypes) / sizeof(kTypes[0]))];
	const int width = 1 + in.byte() % 160;
	const int height = 1 + in.byte() % 100;
	const size_t need = size_t(width) * size_t(height);
	fuzzsupport::ExactCopy image = in.take(need);
	if (image.size() != need)
		return 0;
	const uint8_t none[64] = {};
	if (algorithm_initialization_by_sensor(none, 64, type, 0) != 0)
		return 0;
	int a = 0, b = 0, c = 0, d = 0;
	int32_t value = 0;
	switch (entry) {
	case 0:
	case 1:
	case 2:
		enrolImage(image.data(), width, height, entry == 0 ? 0 : entry == 1 ? 1 : 4);
		break;
	case 3:
		swipe(image.data(), width, height);
		break;
	case 4:
		g3api_get_img_qty(image.data(), width, height, &a, &b);
		break;
	case 5:
		g3api_get_img_percentage_qty(image.data(), width, height, &a, &b);
		break;
	case 6:
		g3api_wet_finger_detect(image.data(), width, height, 3, 128, 10, &a);
		algo_wet_finger_detector(image.data(), width, height, &value);
		algo_count_percentage_bsd(image.data(), width, height, &value);
		break;
	case 7:
		/* The image against its own lower half when it has one. */
		algo_match_two_image(image.data(), width, height, image.data() + size_t(width) * size_t(height / 2),
				     width, height - height / 2, &a, &b, &c, &d);
		break;
	case 8:
		/* A burst of two images of half the height. */
		g3api_algo_get_good_img(image.data(), width, height, width, height / 2 > 0 ? height / 2 : 1, 0, 0, &a);
		break;
	default:
		/* Two images of half the height. */
		if (height >= 2) {
			std::vector<uint8_t> flags(2);
			g3api_find_try_index(image.data(), width, height / 2, 2, flags.data());
		}
		break;
	}
	algorithm_uninitialization(nullptr, 0);
	return 0;
}
