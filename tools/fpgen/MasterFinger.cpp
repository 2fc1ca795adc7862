#include "MasterFinger.h"

#include <cstddef>

#include "DetMath.h"
#include "Rng.h"
#include "SmoothNoise.h"

namespace kvfpgen {

namespace {

constexpr int kAngleBins = 32;
constexpr int kPeriodBins = 8;
constexpr int kRadius = 7;
constexpr int kSide = 2 * kRadius + 1;
constexpr double kMinPeriod = 7.5;
constexpr double kMaxPeriod = 12.0;
constexpr int kIterations = 12;

// Oriented, zero-mean Gabor kernels for every angle and period bin.
class KernelBank {
public:
	KernelBank()
	    : taps_(static_cast<size_t>(kAngleBins) * kPeriodBins * kSide * kSide)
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
						t = static_cast<float>(t - sum * env / weight);
					}
				}
			}
		}
	}

	static double periodOf(int bin)
	{
		return kMinPeriod + (kMaxPeriod - kMinPeriod) * (bin + 0.5) / kPeriodBins;
	}

	static int binOfPeriod(double period)
	{
		long long b = DetMath::roundToInt((period - kMinPeriod) / (kMaxPeriod - kMinPeriod) * kPeriodBins - 0.5);
		return b < 0 ? 0 : (b >= kPeriodBins ? kPeriodBins - 1 : static_cast<int>(b));
	}

	static int binOfAngle(double theta)
	{
		long long b = DetMath::roundToInt(theta / DetMath::kPi * kAngleBins);
		return static_cast<int>(((b % kAngleBins) + kAngleBins) % kAngleBins);
	}

	const float* kernel(int a, int p) const { return &taps_[(static_cast<size_t>(a) * kPeriodBins + p) * kSide * kSide]; }

private:
	float* kernel(int a, int p) { return &taps_[(static_cast<size_t>(a) * kPeriodBins + p) * kSide * kSide]; }

	std::vector<float> taps_;
};

const KernelBank& kernelBank()
{
	static const KernelBank bank;
	return bank;
}

}  // namespace

MasterFinger::MasterFinger(uint64_t seed)
    : seed_(seed)
    , class_(FingerClass::Arch)
    , orientation_([&]() {
	    Rng rng(Rng::derive(seed, 1));
	    return OrientationModel::random(rng, kWidth, kHeight, &class_);
    }())
    , meanPeriod_(0.0)
    , radiusX_(0.0)
    , radiusY_(0.0)
    , ridges_(static_cast<size_t>(kWidth) * kHeight, 0.0f)
{
	Rng rng(Rng::derive(seed, 2));
	radiusX_ = rng.uniform(118.0, 136.0);
	radiusY_ = rng.uniform(142.0, 156.0);
	double basePeriod = rng.uniform(8.6, 10.6);
	SmoothNoise periodNoise(rng, kWidth, kHeight, 70.0);

	const double cx = kWidth / 2.0;
	const double cy = kHeight / 2.0;
	// Grow a little beyond the outline so the edge has whole ridges.
	const double grow = 1.08;
	std::vector<unsigned char> inside(ridges_.size(), 0);
	std::vector<unsigned short> bins(ridges_.size(), 0);
	double periodSum = 0.0;
	size_t insideCount = 0;
	for (int y = 0; y < kHeight; ++y) {
		for (int x = 0; x < kWidth; ++x) {
			double ex = (x - cx) / (radiusX_ * grow);
			double ey = (y - cy) / (radiusY_ * grow);
			size_t i = static_cast<size_t>(y) * kWidth + x;
			if (ex * ex + ey * ey > 1.0) {
				continue;
			}
			inside[i] = 1;
			double period = basePeriod * (1.0 + 0.08 * periodNoise.at(x, y));
			periodSum += period;
			++insideCount;
			int a = KernelBank::binOfAngle(orientation_.angleAt(x, y));
			int p = KernelBank::binOfPeriod(period);
			bins[i] = static_cast<unsigned short>(a * kPeriodBins + p);
		}
	}
	meanPeriod_ = insideCount > 0 ? periodSum / static_cast<double>(insideCount) : basePeriod;

	// Seeded sparse impulses: where their waves meet, minutiae form.
	std::vector<float> cur(ridges_.size(), 0.0f);
	for (size_t i = 0; i < cur.size(); ++i) {
		if (inside[i] && rng.below(160) == 0) {
			cur[i] = rng.below(2) ? 1.0f : -1.0f;
		}
	}

	const KernelBank& bank = kernelBank();
	std::vector<float> next(ridges_.size(), 0.0f);
	for (int it = 0; it < kIterations; ++it) {
		double sq = 0.0;
		for (int y = 0; y < kHeight; ++y) {
			for (int x = 0; x < kWidth; ++x) {
				size_t i = static_cast<size_t>(y) * kWidth + x;
				if (!inside[i]) {
					continue;
				}
				const float* k = bank.kernel(bins[i] / kPeriodBins, bins[i] % kPeriodBins);
				float acc = 0.0f;
				int v0 = y - kRadius < 0 ? kRadius - y : 0;
				int v1 = y + kRadius >= kHeight ? kRadius + (kHeight - 1 - y) : 2 * kRadius;
				int u0 = x - kRadius < 0 ? kRadius - x : 0;
				int u1 = x + kRadius >= kWidth ? kRadius + (kWidth - 1 - x) : 2 * kRadius;
				for (int v = v0; v <= v1; ++v) {
					const float* row = &cur[static_cast<size_t>(y - kRadius + v) * kWidth + (x - kRadius)];
					const float* kr = k + v * kSide;
					for (int u = u0; u <= u1; ++u) {
						acc += kr[u] * row[u];
					}
				}
				next[i] = acc;
				sq += static_cast<double>(acc) * acc;
			}
		}
		double rms = insideCount > 0 ? DetMath::sqrt(sq / static_cast<double>(insideCount)) : 0.0;
		// Saturate: values beyond half the rms clip, which sharpens the
		// pattern into ridges and valleys of even width. The last pass
		// keeps a rounded profile, so pressure can move the ridge edges.
		double gain = rms > 0.0 ? (it + 1 < kIterations ? 2.0 : 0.75) / rms : 0.0;
		for (size_t i = 0; i < next.size(); ++i) {
			double v = next[i] * gain;
			cur[i] = static_cast<float>(v > 1.0 ? 1.0 : (v < -1.0 ? -1.0 : v));
		}
	}
	ridges_ = cur;
}

float MasterFinger::ridgeAt(int x, int y) const
{
	if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) {
		return 0.0f;
	}
	return ridges_[static_cast<size_t>(y) * kWidth + x];
}

double MasterFinger::sample(double x, double y) const
{
	if (!(x > -2.0 && y > -2.0 && x < kWidth + 1.0 && y < kHeight + 1.0)) {
		return 0.0;
	}
	double fx = DetMath::floor(x);
	double fy = DetMath::floor(y);
	int x0 = static_cast<int>(fx);
	int y0 = static_cast<int>(fy);
	double ax = x - fx;
	double ay = y - fy;
	double top = ridgeAt(x0, y0) * (1.0 - ax) + ridgeAt(x0 + 1, y0) * ax;
	double bottom = ridgeAt(x0, y0 + 1) * (1.0 - ax) + ridgeAt(x0 + 1, y0 + 1) * ax;
	return top * (1.0 - ay) + bottom * ay;
}

}  // namespace kvfpgen
