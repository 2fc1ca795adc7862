// Elementary functions built from +, -, *, / and sqrt only, so that the
// generator gives the same bytes with every C library: libm's sin, exp
// and atan2 may differ in the last bit between versions and machines.
#pragma once

namespace kvfpgen {

class DetMath {
public:
	static constexpr double kPi = 3.14159265358979323846;

	static double exp(double x);
	static double sin(double x);
	static double cos(double x);
	// Angle of (x, y) in (-pi, pi]; 0 for the origin.
	static double atan2(double y, double x);
	static double sqrt(double x);
	// Nearest integer, halves away from zero.
	static long long roundToInt(double x);
	static double floor(double x);
};

}  // namespace kvfpgen
