/*
 * Builds once, on the first call to instance(), a table of zero-mean Gabor kernels: one 15 x 15
 * kernel for each of 32 angle bins and 8 period bins, stored back to back. Callers turn a local
 * ridge direction and period into bins with binOfAngle and binOfPeriod, then read the taps with
 * kernel().
 */
#include "GaborKernelBank.h"

#include <cstddef>

#include "DetMath.h"

namespace kvfpgen {

GaborKernelBank::GaborKernelBank()
    : taps_(static_cast<std::size_t>(kAngleBins) * kPeriodBins * kSide * kSide)
{
	for (int a = 0; a < kAngleBins; ++a) {
		double theta = DetMath::kPi * a / kAngleBins;
		// The cosine runs across the ridges, along the normal.
		double nx = -DetMath::sin(theta);
		double ny = DetMath::cos(theta);
		for (int p = 0; p < kPeriodBins; ++p) {
			double period = periodOf(p);
			double sigma = 0.5 * period;
			float* k = kernel(a, p);
			double sum = 0.0;
			double weight = 0.0;
			for (int v = -kRadius; v <= kRadius; ++v) {
				for (int u = -kRadius; u <= kRadius; ++u) {
					double env = DetMath::exp(-(u * u + v * v) / (2.0 * sigma * sigma));
					double across = u * nx + v * ny;
					double val = env * DetMath::cos(2.0 * DetMath::kPi * across / period);
					k[(v + kRadius) * kSide + (u + kRadius)] = static_cast<float>(val);
					sum += val;
					weight += env;
				}
			}
			// Remove the DC part so flat areas do not grow.
			for (int v = -kRadius; v <= kRadius; ++v) {
				for (int u = -kRadius; u <= kRadius; ++u) {
					double env = DetMath::exp(-(u * u + v * v) / (2.0 * sigma * sigma));
					float& t = k[(v + kRadius) * kSide + (u + kRadius)];
					// Subtracting sum x env / weight from each tap removes exactly `sum` from the
					// total, so the taps add up to zero while the correction keeps the Gaussian
					// shape.
					t = static_cast<float>(t - sum * env / weight);
				}
			}
		}
	}
}

const GaborKernelBank& GaborKernelBank::instance()
{
	static const GaborKernelBank bank;
	return bank;
}

double GaborKernelBank::periodOf(int bin)
{
	return kMinPeriod + (kMaxPeriod - kMinPeriod) * (bin + 0.5) / kPeriodBins;
}

int GaborKernelBank::binOfPeriod(double period)
{
	// The inverse of periodOf, rounded. A period of 10.0 gives 2.5 / 4.5 x 8 - 0.5 = 3.94, which
	// is bin 4 (centre 10.03). Periods out of range clamp to bin 0 or bin 7.
	long long b = DetMath::roundToInt((period - kMinPeriod) / (kMaxPeriod - kMinPeriod) * kPeriodBins - 0.5);
	return b < 0 ? 0 : (b >= kPeriodBins ? kPeriodBins - 1 : static_cast<int>(b));
}

int GaborKernelBank::binOfAngle(double theta)
{
	long long b = DetMath::roundToInt(theta / DetMath::kPi * kAngleBins);
	// Wraps into 0..31, since ridge directions repeat every pi. theta = -pi/32 rounds to -1, and
	// (-1 % 32 + 32) % 32 = 31. theta = pi gives 32, which wraps to 0.
	return static_cast<int>(((b % kAngleBins) + kAngleBins) % kAngleBins);
}

const float* GaborKernelBank::kernel(int angleBin, int periodBin) const
{
	return &taps_[(static_cast<std::size_t>(angleBin) * kPeriodBins + periodBin) * kSide * kSide];
}

float* GaborKernelBank::kernel(int angleBin, int periodBin)
{
	return &taps_[(static_cast<std::size_t>(angleBin) * kPeriodBins + periodBin) * kSide * kSide];
}

}  // namespace kvfpgen
