#include "OrientationModel.h"

#include <utility>

#include "DetMath.h"
#include "Rng.h"

namespace kvfpgen {

OrientationModel::OrientationModel(std::vector<SingularPoint> cores, std::vector<SingularPoint> deltas,
    double baseAngle, double wobble, Rng& rng, double width, double height)
    : cores_(std::move(cores))
    , deltas_(std::move(deltas))
    , baseAngle_(baseAngle)
    , wobble_(wobble)
    , noise_(rng, width, height, 90.0)
{
}

OrientationModel OrientationModel::random(Rng& rng, double width, double height, FingerClass* cls)
{
	const double cx = width / 2.0;
	const double cy = height / 2.0;
	// Roughly the shares of the classes among real fingers.
	uint32_t draw = rng.below(100);
	FingerClass c = draw < 31   ? FingerClass::LeftLoop
	                : draw < 62 ? FingerClass::RightLoop
	                : draw < 88 ? FingerClass::Whorl
	                : draw < 94 ? FingerClass::Arch
	                            : FingerClass::TentedArch;
	std::vector<SingularPoint> cores;
	std::vector<SingularPoint> deltas;
	double jx = rng.uniform(-18.0, 18.0);
	double jy = rng.uniform(-18.0, 18.0);
	switch (c) {
	case FingerClass::LeftLoop:
	case FingerClass::RightLoop: {
		double side = c == FingerClass::LeftLoop ? -1.0 : 1.0;
		cores.push_back({ cx + jx, cy - 30.0 + jy });
		deltas.push_back({ cx + jx + side * rng.uniform(55.0, 85.0), cy - 30.0 + jy + rng.uniform(75.0, 105.0) });
		break;
	}
	case FingerClass::Whorl: {
		double d = rng.uniform(8.0, 22.0);
		cores.push_back({ cx + jx - d, cy - 25.0 + jy });
		cores.push_back({ cx + jx + d, cy - 5.0 + jy });
		double dy = cy + jy + rng.uniform(70.0, 95.0);
		deltas.push_back({ cx + jx - rng.uniform(80.0, 105.0), dy });
		deltas.push_back({ cx + jx + rng.uniform(80.0, 105.0), dy + rng.uniform(-12.0, 12.0) });
		break;
	}
	case FingerClass::Arch:
		// A core-delta pair far below the finger bends the ridges into
		// arches without any singular point on the print.
		cores.push_back({ cx + jx, cy + height * 0.48 });
		deltas.push_back({ cx + jx, cy + height * 0.48 + rng.uniform(25.0, 45.0) });
		break;
	case FingerClass::TentedArch:
		cores.push_back({ cx + jx, cy - 10.0 + jy });
		deltas.push_back({ cx + jx + rng.uniform(-6.0, 6.0), cy - 10.0 + jy + rng.uniform(35.0, 55.0) });
		break;
	}
	if (cls != nullptr) {
		*cls = c;
	}
	double base = rng.uniform(-0.12, 0.12);
	double wobble = rng.uniform(0.10, 0.22);
	return OrientationModel(std::move(cores), std::move(deltas), base, wobble, rng, width, height);
}

double OrientationModel::angleAt(double x, double y) const
{
	// Model in y-up coordinates, then mirrored into image coordinates.
	double a = baseAngle_;
	for (const auto& p : cores_) {
		a += 0.5 * DetMath::atan2(-(y - p.y), x - p.x);
	}
	for (const auto& p : deltas_) {
		a -= 0.5 * DetMath::atan2(-(y - p.y), x - p.x);
	}
	a += wobble_ * noise_.at(x, y);
	double image = -a;
	const double pi = DetMath::kPi;
	double k = DetMath::floor(image / pi);
	image -= k * pi;
	if (image >= pi) {
		image -= pi;
	}
	if (image < 0.0) {
		image = 0.0;
	}
	return image;
}

}  // namespace kvfpgen
