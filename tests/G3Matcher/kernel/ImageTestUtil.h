// Small byte images for the image-utility tests: an owning handle, seeded
// random content, brute-force window helpers and an allocation-failure
// guard.
#ifndef TESTS_G3_IMAGE_TEST_UTIL_H
#define TESTS_G3_IMAGE_TEST_UTIL_H

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "g3_base.h"

namespace imgtest {

struct ImageFree {
	void operator()(void *image) const { G3FreeImage(image); }
};

// A byte image with a row table (G3AllocByteImage layout).
class Image {
public:
	Image(int width, int height)
		: width_(width)
		, height_(height)
		, rows_(G3CAllocByteImage(width, height))
	{
	}
	Image(int width, int height, const std::function<int(int x, int y)> &value)
		: Image(width, height)
	{
		for (int y = 0; y < height; ++y)
			for (int x = 0; x < width; ++x)
				rows_.get()[y][x] = uint8_t(value(x, y));
	}
	Image(int width, int height, const std::vector<int> &values)
		: Image(width, height, [&](int x, int y) { return values[size_t(y) * width + x]; })
	{
	}

	uint8_t **rows() { return rows_.get(); }
	uint8_t *pixels() { return rows_.get()[0]; }
	int at(int x, int y) const { return rows_.get()[y][x]; }
	int width() const { return width_; }
	int height() const { return height_; }
	std::vector<int> values() const
	{
		return std::vector<int>(rows_.get()[0], rows_.get()[0] + size_t(width_) * height_);
	}
	// Releases ownership (for calls that free the image themselves).
	uint8_t **release() { return rows_.release(); }

private:
	int width_;
	int height_;
	std::unique_ptr<uint8_t *, ImageFree> rows_;
};

// Seeded content: the same bytes on every run.
inline Image randomImage(int width, int height, uint32_t seed, int lo = 0, int hi = 255)
{
	std::mt19937 gen(seed);
	return Image(width, height, [&](int, int) { return lo + int(gen() % uint32_t(hi - lo + 1)); });
}

// Values of the window of radius r around (x, y), clipped to the image.
inline std::vector<int> window(const Image &img, int x, int y, int r)
{
	std::vector<int> v;
	for (int yy = std::max(0, y - r); yy <= std::min(img.height() - 1, y + r); ++yy)
		for (int xx = std::max(0, x - r); xx <= std::min(img.width() - 1, x + r); ++xx)
			v.push_back(img.at(xx, yy));
	return v;
}

// Every allocation of the algorithm fails after n more succeed.
class AllocFailure {
public:
	explicit AllocFailure(long n) { KSAllocFailAfter(n); }
	~AllocFailure() { KSAllocFailAfter(-1); }
	AllocFailure(const AllocFailure &) = delete;
	AllocFailure &operator=(const AllocFailure &) = delete;
};

} // namespace imgtest

#endif
