/* The image utilities over seeded random bytes and a few degenerate
 * shapes (the same feed as the libFuzzer target): no crash, no read past
 * the pixels, every result in its range. */
#include <gtest/gtest.h>

#include <random>

#include "ImageBytesFeed.h"

namespace {

std::vector<uint8_t> input(int w, int h, int radius, int param, const std::vector<uint8_t> &pixels)
{
	std::vector<uint8_t> v{ uint8_t(w - 1), uint8_t(h - 1), uint8_t(radius), uint8_t(param) };
	v.insert(v.end(), pixels.begin(), pixels.end());
	return v;
}

TEST(G3ImageBytes, DegenerateShapes)
{
	const struct {
		int w, h, radius, param;
		int fill;
	} cases[] = {
		{ 1, 1, 0, 0, 0 },	{ 1, 1, 15, 255, 255 }, { 64, 1, 3, 7, 40 }, { 1, 64, 3, 7, 40 },
		{ 6, 6, 2, 128, 200 },	{ 5, 40, 1, 3, 10 },	{ 64, 64, 15, 1, 0 }, { 64, 64, 12, 2, 255 },
		{ 14, 14, 5, 64, 128 }, { 7, 9, 0, 200, 39 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " r" << c.radius << " p" << c.param);
		const auto bytes = input(c.w, c.h, c.radius, c.param, std::vector<uint8_t>(size_t(c.w) * c.h, uint8_t(c.fill)));
		imagefeed::feedImageUtilities(bytes.data(), bytes.size());
	}
	// Fewer pixels than the header asks for, and none at all.
	const auto shortInput = input(64, 64, 2, 9, std::vector<uint8_t>(100, 90));
	imagefeed::feedImageUtilities(shortInput.data(), shortInput.size());
	const auto headerOnly = input(3, 3, 1, 1, {});
	imagefeed::feedImageUtilities(headerOnly.data(), headerOnly.size());
}

TEST(G3ImageBytes, SeededRandomImages)
{
	std::mt19937 gen(2026);
	for (int round = 0; round < 60; ++round) {
		const int w = 1 + int(gen() % 64), h = 1 + int(gen() % 64);
		std::vector<uint8_t> pixels(size_t(w) * h);
		const int spread = 1 + int(gen() % 256), base = int(gen() % 256);
		for (auto &p : pixels)
			p = uint8_t(base + int(gen() % uint32_t(spread)));
		const auto bytes = input(w, h, int(gen() % 16), int(gen() % 256), pixels);
		SCOPED_TRACE(round);
		imagefeed::feedImageUtilities(bytes.data(), bytes.size());
	}
}

} // namespace
