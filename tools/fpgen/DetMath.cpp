/*
 * Each function reduces its argument to a small range and sums a fixed number of series terms, so
 * results rest on IEEE arithmetic alone. exp splits off a power of two, sin and cos share a
 * quarter-turn reduction onto the two small-range series, and atan2 maps every octant onto
 * atanUnit.
 */
#include "DetMath.h"

#include <cmath>

namespace kvfpgen {

namespace {

// 2^k by repeated doubling or halving keeps to exact operations.
double powerOfTwo(long long k)
{
	double r = 1.0;
	double step = k >= 0 ? 2.0 : 0.5;
	long long n = k >= 0 ? k : -k;
	// Binary exponentiation: each squaring of a power of two is exact while it stays in range.
	double f = step;
	while (n > 0) {
		if (n & 1) {
			r *= f;
		}
		f *= f;
		n >>= 1;
	}
	return r;
}

// sin and cos on [-pi/4, pi/4] by their Taylor series.
double sinSmall(double r)
{
	double r2 = r * r;
	double term = r;
	double sum = r;
	for (int n = 1; n <= 10; ++n) {
		term = -term * r2 / static_cast<double>((2 * n) * (2 * n + 1));
		sum += term;
	}
	return sum;
}

double cosSmall(double r)
{
	double r2 = r * r;
	double term = 1.0;
	double sum = 1.0;
	for (int n = 1; n <= 10; ++n) {
		term = -term * r2 / static_cast<double>((2 * n - 1) * (2 * n));
		sum += term;
	}
	return sum;
}

// atan on [0, 1]: two argument halvings bring t below tan(pi/16), where
// the series converges fast.
double atanUnit(double t)
{
	double a = t;
	for (int i = 0; i < 2; ++i) {
		// Half-angle step atan(a) = 2·atan(a / (1 + √(1 + a²))); for t = 1 it gives tan(π/8) ≈
		// 0.414, then tan(π/16) ≈ 0.199, hence the final factor 4.
		a = a / (1.0 + std::sqrt(1.0 + a * a));
	}
	double a2 = a * a;
	double term = a;
	double sum = a;
	for (int n = 1; n <= 12; ++n) {
		term = -term * a2;
		sum += term / static_cast<double>(2 * n + 1);
	}
	return sum * 4.0;
}

}  // namespace

double DetMath::sqrt(double x)
{
	// IEEE square root is correctly rounded everywhere.
	return x > 0.0 ? std::sqrt(x) : 0.0;
}

double DetMath::floor(double x)
{
	return std::floor(x);
}

long long DetMath::roundToInt(double x)
{
	return x >= 0.0 ? static_cast<long long>(x + 0.5) : -static_cast<long long>(-x + 0.5);
}

double DetMath::exp(double x)
{
	if (x < -700.0) {
		return 0.0;
	}
	if (x > 700.0) {
		x = 700.0;
	}
	const double ln2 = 0.69314718055994530942;
	// x = k·ln2 + r with |r| ≤ ln2/2, so e^x = 2^k · e^r.
	long long k = roundToInt(x / ln2);
	double r = x - static_cast<double>(k) * ln2;
	double term = 1.0;
	double sum = 1.0;
	for (int n = 1; n <= 16; ++n) {
		term = term * r / static_cast<double>(n);
		sum += term;
	}
	return sum * powerOfTwo(k);
}

double DetMath::sin(double x)
{
	long long k = roundToInt(x / (kPi / 2.0));
	double r = x - static_cast<double>(k) * (kPi / 2.0);
	// C++ % keeps the sign of k, so adding 4 maps k = -1 to quadrant 3: sin(-π/2) = -cos(0) = -1.
	switch (((k % 4) + 4) % 4) {
	case 0:
		return sinSmall(r);
	case 1:
		return cosSmall(r);
	case 2:
		return -sinSmall(r);
	default:
		return -cosSmall(r);
	}
}

double DetMath::cos(double x)
{
	return sin(x + kPi / 2.0);
}

double DetMath::atan2(double y, double x)
{
	if (x == 0.0 && y == 0.0) {
		return 0.0;
	}
	double ax = x < 0.0 ? -x : x;
	double ay = y < 0.0 ? -y : y;
	double a = ay <= ax ? atanUnit(ay / ax) : kPi / 2.0 - atanUnit(ax / ay);
	if (x < 0.0) {
		a = kPi - a;
	}
	// y = 0 with x < 0 yields π, keeping the range (-π, π].
	return y < 0.0 ? -a : a;
}

}  // namespace kvfpgen
