// Oriented, zero-mean Gabor kernels for every ridge-angle and ridge-period
// bin of the master canvas, built once: the filter that grows ridges.
#pragma once

#include <vector>

namespace kvfpgen {

class GaborKernelBank {
public:
	static constexpr int kAngleBins = 32;
	static constexpr int kPeriodBins = 8;
	static constexpr int kRadius = 7;
	static constexpr int kSide = 2 * kRadius + 1;
	static constexpr double kMinPeriod = 7.5;
	static constexpr double kMaxPeriod = 12.0;

	static const GaborKernelBank& instance();

	static double periodOf(int bin);
	static int binOfPeriod(double period);
	// Ridge direction in radians -> nearest of the angle bins.
	static int binOfAngle(double theta);

	// kSide x kSide taps, row by row.
	const float* kernel(int angleBin, int periodBin) const;

private:
	GaborKernelBank();
	float* kernel(int angleBin, int periodBin);

	std::vector<float> taps_;
};

}  // namespace kvfpgen
