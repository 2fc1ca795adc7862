// Small helpers of the filter, keypoint and descriptor tests: owned
// matrices and byte images, a seeded texture, and an allocation seam that
// makes the n-th allocation of the algorithm fail.
#ifndef TESTS_G3_KEYPOINT_TEST_UTIL_H
#define TESTS_G3_KEYPOINT_TEST_UTIL_H

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "g3_base.h"
#include "g3_matrix.h"

namespace g3test {

struct MatrixDeleter {
	void operator()(g3_matrix *m) const { matrix_free(m); }
};
using Matrix = std::unique_ptr<g3_matrix, MatrixDeleter>;

struct ImageDeleter {
	void operator()(uint8_t **img) const { G3FreeImage(img); }
};
using ByteImage = std::unique_ptr<uint8_t *, ImageDeleter>;

inline Matrix matrixOf(int w, int h, const std::function<int32_t(int x, int y)> &value)
{
	Matrix m(matrix_create(w, h));
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x)
			m->rows[y][x] = value(x, y);
	return m;
}

inline Matrix filled(int w, int h, int32_t v)
{
	return matrixOf(w, h, [v](int, int) { return v; });
}

inline std::vector<int32_t> values(const g3_matrix *m)
{
	return std::vector<int32_t>(m->rows[0], m->rows[0] + size_t(m->width) * m->height);
}

// Deterministic pseudo-random values (a 64-bit LCG), independent of the
// library.
class Lcg {
public:
	explicit Lcg(uint64_t seed) : s_(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
	uint32_t next()
	{
		s_ = s_ * 6364136223846793005ULL + 1442695040888963407ULL;
		return uint32_t(s_ >> 33);
	}
	int32_t in(int32_t lo, int32_t hi) { return lo + int32_t(next() % uint32_t(hi - lo + 1)); }

private:
	uint64_t s_;
};

// Every allocation through KSAlloc / KSCAlloc after the first n succeeds
// fails until stopFailing(); a negative n never fails.
void failAllocationsAfter(long n);
void stopFailing();
// Whether an allocation was refused since the last failAllocationsAfter.
bool allocationRefused();

} // namespace g3test

#endif
