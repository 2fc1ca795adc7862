// Allocation, image and log helpers with the base layer's contracts, used
// only while that layer is not yet part of the build.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {

void *KSAlloc(size_t size)
{
	// Zero sizes are raised to 1, so a successful call always returns a distinct zeroed block.
	return std::calloc(1, size ? size : 1);
}

void *KSCAlloc(size_t count, size_t size)
{
	// Both a zero count and a zero size are raised to 1.
	return std::calloc(count ? count : 1, size ? size : 1);
}

void KSFree(void *block)
{
	std::free(block);
}

uint8_t **G3CAllocByteImage(int width, int height)
{
	if (width < 0 || height < 0)
		return nullptr;
	// The row-pointer table and the pixels share one block, and KSFree on the base frees both. For
	// example, width 4 and height 2 on a 64-bit build give a 16-byte table, with rows at offsets
	// 16 and 20.
	size_t table = sizeof(uint8_t *) * size_t(height);
	auto **img = static_cast<uint8_t **>(KSAlloc(table + size_t(width) * size_t(height)));
	if (!img)
		return nullptr;
	uint8_t *first = reinterpret_cast<uint8_t *>(img) + table;
	for (int i = 0; i < height; ++i)
		img[i] = first + size_t(width) * i;
	return img;
}

uint8_t **G3AllocByteImage(int width, int height)
{
	return G3CAllocByteImage(width, height);
}

void G3FreeImage(void *image)
{
	KSFree(image);
}

void output_log(uint32_t level, const char *, const char *file, const char *function, int line,
		const char *format, ...)
{
	// Levels below 4 print nothing; level 6 gets the ERROR prefix, and messages are cut to 1023
	// characters.
	if (level < 4)
		return;
	char message[1024];
	va_list ap;
	va_start(ap, format);
	std::vsnprintf(message, sizeof(message), format, ap);
	va_end(ap);
	std::printf(level == 6 ? "ERROR !! [%s] [%s:%d] %s \n" : "[%s] [%s:%d] %s \n", file, function, line,
		    message);
}

// Neutral networks: no opinion either way.
#define NEUTRAL_PREDICT(name) \
	int name(const void *, int, int, const void *) { return 0; }
// Each of these predictors returns 0 whatever it is given.
NEUTRAL_PREDICT(IMLmatch_predict_RE528_50x10)
NEUTRAL_PREDICT(IMLmatch_predict_DU523_55x10)
NEUTRAL_PREDICT(IMLmatch_predict_RO616_45x8)
NEUTRAL_PREDICT(IMLmatch_predict_ZE617_42x9)
NEUTRAL_PREDICT(IMLmatch_predict_RA525_dist486)
NEUTRAL_PREDICT(IMLmatch_predict_RA525_17x17_dist486)

int IMLDescriptor_ZE617_18x18(const uint8_t *, int, const void *, uint8_t *, uint8_t *)
{
	return 0;
}
}
