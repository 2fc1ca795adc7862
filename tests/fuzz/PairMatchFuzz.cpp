/* The matcher over two feature records read from arbitrary bytes: a mode
 * byte (sensor type, quick mode, cell maps, used map), then two 'G'
 * records. Whatever the records hold, a comparison ends with 0 or an error
 * code and frees what it made. */
#include "FuzzInput.h"
#include "g3_base.h"
#include "g3_feature_codec.h"
#include "g3_pair.h"
#include "g3_score.h"

#include <vector>

namespace {

// The largest side of a map a 'G' record can carry (one byte).
constexpr int kMaxMapSide = 255;

struct Owned {
	g3_option *opt = g3_alloc_option();
	g3_feature *ref = nullptr;
	g3_feature *probe = nullptr;
	uint16_t **distance = nullptr;
	uint16_t **response = nullptr;
	~Owned()
	{
		g3_free_option(opt);
		g3_free_features(ref);
		g3_free_features(probe);
		G3FreeImage(distance);
		G3FreeImage(response);
	}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
		return 0;
	fuzzsupport::ExactCopy copy(data, size);
	const uint8_t mode = copy.data()[0];
	static const int kTypes[] = { 0, 19, 29, 29 };
	Owned o;
	if (!o.opt)
		return 0;
	g3api_set_opt(kTypes[mode & 3], o.opt);
	if (mode & 0x40)
		o.opt->opt_match_redescribe = 1;
	const uint8_t *p = copy.data() + 1;
	const size_t left = size - 1;
	const int n = g3_decompress_feature(&o.ref, p, left, o.opt);
	if (n <= 0 || size_t(n) > left)
		return 0;
	const int m = g3_decompress_feature(&o.probe, p + n, left - size_t(n), o.opt);
	if (m <= 0)
		return 0;
	// Cell maps only for a grid a record's maps could have, as the template
	// match makes them: a claimed width and height of 65535 would fill
	// maps of a quarter billion cells.
	g3_match_maps maps{};
	const int mw = (int(o.probe->width) - 16) / 4, mh = (int(o.probe->height) - 16) / 4;
	if ((mode & 0x08) && mw > 0 && mh > 0 && mw <= kMaxMapSide && mh <= kMaxMapSide) {
		o.distance = G3CAllocUShortImage(mw, mh);
		o.response = G3CAllocUShortImage(mw, mh);
		if (o.distance)
			for (int i = 0; i < mw * mh; ++i)
				o.distance[0][i] = 0xFFFF;
		maps.distance = o.distance;
		maps.response = o.response;
	}
	std::vector<uint8_t> used(size_t(o.probe->keypoint_count > 0 ? o.probe->keypoint_count : 0));
	g3_feature *probe = g3_clone_features_plus(o.probe);
	if (!probe)
		return 0;
	g3_extract_info *info = nullptr;
	g3_match_detail detail{};
	int32_t score = 0;
	_g3_match(o.ref, probe, o.opt, &detail, (mode >> 2) & 1, (mode & 0x10) ? used.data() : nullptr, info,
		  (mode & 0x08) ? &maps : nullptr, &score);
	g3_free_match_detail(&detail);
	g3_free_features(probe);
	// The full comparison, re-describing probe keypoints when there is an
	// image, with the roles swapped as well.
	g3_match(o.ref, o.probe, o.opt, nullptr, &score);
	g3_match(o.probe, o.ref, o.opt, nullptr, &score);
	return 0;
}
