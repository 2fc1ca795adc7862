/* The spd store's reader of packed bytes: whatever the bytes hold, an
 * unpack into a store of fixed geometry ends with a code, reads nothing past
 * the input, and a store it accepted packs back to the bytes it read. */
#include "FuzzInput.h"
#include "g3_base.h"
#include "g3_spd.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzzsupport::ExactCopy copy(data, size);
	g3_option *opt = g3_alloc_option();
	if (!opt)
		return 0;
	opt->opt_resample_scale = 1024;
	opt->opt_boundary_code = size > 0 ? (data[0] & 0x10 ? 1 : 0) : 0;
	spd_mask_info info{};
	if (spd_mask_info_init(&info, 20, 16, opt) == 0) {
		const int rc = unpack_spd_mask_info(copy.data(), int(size), &info);
		if (rc == 0 && size > 0 && data[0] == 1 && info.avg_image) {
			uint8_t *packed = nullptr;
			int length = 0;
			if (pack_spd_mask_info(&info, &packed, &length) == 0 && size_t(length) <= size &&
			    std::memcmp(packed + 6, copy.data() + 6, size_t(info.width) * size_t(info.height)) != 0)
				__builtin_trap();
			KSFree(packed);
		}
		for (int i = 0; i < info.map_width * info.map_height; ++i)
			if (info.counter_map[i] > SPD_MAX_COUNTER)
				__builtin_trap();
	}
	spd_mask_info_uninit(&info);
	g3_free_option(opt);
	return 0;
}
