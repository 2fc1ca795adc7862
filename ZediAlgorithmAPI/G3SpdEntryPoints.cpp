/*
 * Keeps a single global SPD mask store (g_spd_info), built from the global option record g_opt.
 * Init creates the store once, and uninit frees it and clears the pointer. Getting a mask runs
 * begin, finder and end on the caller's image, then returns the store's first mask plane and its
 * map size. Setting a mask copies a caller mask into that same plane. Init must succeed before get
 * or set do anything: without a store, get returns null and set returns 0.
 */
#include <cstring>

#include "G3AlgoState.h"
#include "G3AlgoTrace.h"
#include "G3ExtraEntryPoints.h"
#include "G3ExtraState.h"
#include "g3_spd.h"

extern "C" {

int g3api_init_spd(int width, int height)
{
	G3_TRACE("998001==>%d %d", width, height);
	// If a store already exists it is kept unchanged, and the width and height of this later call
	// are ignored.
	if (g_spd_info) {
		G3_TRACE("9980FF==>");
		return 0;
	}
	if (!g_opt)
		return G3_ERR_STATE;
	spd_mask_info *info = static_cast<spd_mask_info *>(KSAlloc(sizeof(spd_mask_info)));
	if (!info) {
		G3_FAIL("998003==>Fail");
		return G3_ERR_MEMORY;
	}
	const int rc = spd_mask_info_init(info, width, height, g_opt);
	if (rc != 0) {
		G3_FAIL("998004==>%d", rc);
		// The partial init is undone before freeing, so g_spd_info stays null and a later init can
		// try again.
		spd_mask_info_uninit(info);
		KSFree(info);
		return rc;
	}
	g_spd_info = info;
	G3_TRACE("998002==>");
	G3_TRACE("9980FF==>");
	return 0;
}

void g3api_uninit_spd(void)
{
	G3_TRACE("998101==>");
	spd_mask_info_uninit(g_spd_info);
	KSFree(g_spd_info);
	// Clearing the pointer lets a later init build a fresh store instead of returning early.
	g_spd_info = nullptr;
	G3_TRACE("9981FF==>");
}

uint8_t *g3api_get_spd_mask(const uint8_t *image, int width, int height, int *map_width, int *map_height)
{
	G3_TRACE("998201==>%d %d", width, height);
	spd_mask_info *info = g_spd_info;
	if (!info || !image || width <= 0 || height <= 0 || !g_opt)
		return nullptr;
	// A failed preparation must leave the store describing its average.
	const int savedWidth = info->width, savedHeight = info->height;
	// Borrowed until preparation replaces it with an owned copy.
	info->cur_image = const_cast<uint8_t *>(image);
	info->cur_owned = 0;
	info->width = width;
	info->height = height;
	int rc = spd_mask_begin(info, g_opt);
	if (rc != 0) {
		info->cur_image = nullptr;
		info->width = savedWidth;
		info->height = savedHeight;
		G3_FAIL("998202==>%d", rc);
		return nullptr;
	}
	// Once begin succeeds, the store may own a copy of the image (cur_owned), so that copy is
	// freed here when the finder fails.
	rc = spd_mask_finder(info, g_opt);
	if (rc != 0) {
		if (info->cur_owned)
			KSFree(info->cur_image);
		info->cur_image = nullptr;
		info->cur_owned = 0;
		G3_FAIL("998203==>%d", rc);
		return nullptr;
	}
	spd_mask_end(info);
	if (map_width)
		*map_width = info->map_width;
	if (map_height)
		*map_height = info->map_height;
	G3_TRACE("9982FF==>%d %d", info->map_width, info->map_height);
	// The plane is owned by the store, so callers must not free it.
	return info->mask_image[0];
}

int g3api_set_spd_mask(const uint8_t *mask, int width, int height)
{
	G3_TRACE("998301==>%d %d", width, height);
	if (!mask)
		return G3_ERR_NULL_ARGUMENT;
	spd_mask_info *info = g_spd_info;
	// A missing or unready store, or a non-positive size, is a silent success that copies nothing.
	if (!info || !info->ready || width <= 0 || height <= 0)
		return 0;
	// At most the held map size is copied. For example, a 100x100 mask into a 64x64 map copies
	// 4096 bytes, while a smaller mask overwrites only the leading bytes.
	const size_t held = size_t(info->map_width) * size_t(info->map_height);
	const size_t given = size_t(width) * size_t(height);
	std::memcpy(info->mask_image[0], mask, given < held ? given : held);
	G3_TRACE("9983FF==>");
	return 0;
}

} // extern "C"
