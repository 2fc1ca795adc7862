/* Keypoint detection and description over arbitrary small images and
 * detector settings, valid or not.
 * Input: width, height, flags (bits 0-1 gradient operator, 2 nearest-pixel
 * sampling, 3 secondary orientations), border, patch radius, descriptor
 * type, least orientation strength, orientation code, then the pixels (a
 * pixel of 255 marks its cell excluded); missing pixels are 0. */
#include "FuzzInput.h"
#include "g3_base.h"
#include "g3_descriptor.h"
#include "g3_fixed.h"
#include "g3_keypoint.h"
#include "g3_option.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	Splitter split(data, size);
	const int width = 1 + split.byte() % 96;
	const int height = 1 + split.byte() % 96;
	const uint8_t flags = split.byte();
	g3_option *opt = g3_alloc_option();
	if (!opt)
		return 0;
	opt->opt_gradient_operator = flags & 3;
	opt->opt_bilinear_sampling = (flags & 4) ? 0 : 1;
	opt->opt_dedup_pairs = (flags & 8) ? 900 : 0;
	opt->opt_border = split.byte() % 16;
	opt->opt_patch_radius = split.byte() % 16;
	opt->opt_descriptor_type = split.byte() % 6;
	opt->opt_orientation_min_strength = split.byte() * 4;
	opt->opt_orientation_code = split.byte() * 4;
	const ExactCopy pixels = split.rest();

	uint8_t **image = G3AllocByteImage(width, height);
	uint8_t **kinds = G3AllocByteImage(width, height);
	g3_extract_context *ctx = alloc_extract(opt);
	if (image && kinds && ctx) {
		const size_t n = size_t(width) * height;
		for (size_t i = 0; i < n; ++i) {
			image[0][i] = i < pixels.size() ? pixels.data()[i] : 0;
			kinds[0][i] = image[0][i] == 255 ? 255 : 0;
		}
		ctx->width = width;
		ctx->height = height;
		ctx->smoothed = convert_to(image, width, height);
		ctx->kind_map = kinds;
		kinds = nullptr;
		g3_feature *f = feature_detection(ctx, opt);
		if (f) {
			require(f->keypoint_count >= 0 && f->keypoint_count <= f->capacity);
			for (int i = 0; i < f->keypoint_count; ++i)
				require(f->keypoints[i].angle >= 0 && f->keypoints[i].angle < 360);
			// Descriptors at positions taken from the pixels, inside or not.
			g3_extract_info info{ ctx->smoothed, ctx->gx, ctx->gy, nullptr, uint16_t(width), uint16_t(height),
					      nullptr };
			for (size_t i = 0; i + 5 < pixels.size() && i < 60; i += 6) {
				const uint8_t *p = pixels.data() + i;
				g3_keypoint kp{};
				kp.angle = int16_t((p[0] | (p[1] << 8)) % 400);
				const int32_t X = int32_t(uint32_t(p[2]) << 15) - (8 << 16);
				const int32_t Y = int32_t(uint32_t(p[3]) << 15) - (8 << 16);
				get_feature_data(&kp, &info, X, Y, opt);
			}
		}
		g3_free_features(f);
	}
	free_extract(ctx);
	G3FreeImage(kinds);
	G3FreeImage(image);
	g3_free_option(opt);
	return 0;
}
