/*
 * Builds and evaluates a zero-pole orientation field. random and randomVaried each draw a finger
 * class, place cores and deltas around the canvas centre, and hand them to the constructor with a
 * base angle, a wobble amplitude and the rng. randomVaried also gives each singular point its own
 * set of turn nodes, and angleAt passes those nodes to turn instead of taking the plain half
 * angle. angleAt can first displace the query point through the two warp fields set by setWarp. It
 * then sums the per-point turns in y-up coordinates, adds the wobble noise, and folds the negated
 * sum into [0, pi). Every random choice comes from the caller's Rng, so the order of draws is part
 * of what a seed produces.
 */
#include "OrientationModel.h"

#include <cstddef>
#include <utility>

#include "DetMath.h"
#include "Rng.h"

namespace kvfpgen {

// The wobble noise is drawn from rng here, after every draw the factories make. Reordering draws
// in random or randomVaried therefore changes the noise as well.
OrientationModel::OrientationModel(std::vector<SingularPoint> cores, std::vector<SingularPoint> deltas,
    double baseAngle, double wobble, Rng& rng, double width, double height)
    : cores_(std::move(cores))
    , deltas_(std::move(deltas))
    , baseAngle_(baseAngle)
    , wobble_(wobble)
    , noise_(rng, width, height, 90.0)
{
}

namespace {

// A class drawn in percent: left loops below cuts[0], right loops below
// cuts[1], whorls below cuts[2], arches below cuts[3], the rest tented.
FingerClass drawClass(Rng& rng, const uint32_t (&cuts)[4])
{
	// With cuts {31, 62, 88, 94}, a draw of 70 fails the first two tests and passes 70 < 88,
	// giving a whorl. Draws from 94 to 99 give tented arches, so the cuts must rise.
	const uint32_t draw = rng.below(100);
	return draw < cuts[0]   ? FingerClass::LeftLoop
	       : draw < cuts[1] ? FingerClass::RightLoop
	       : draw < cuts[2] ? FingerClass::Whorl
	       : draw < cuts[3] ? FingerClass::Arch
	                        : FingerClass::TentedArch;
}

}  // namespace

OrientationModel OrientationModel::random(Rng& rng, double width, double height, FingerClass* cls)
{
	const double cx = width / 2.0;
	const double cy = height / 2.0;
	// Roughly the shares of the classes among real fingers.
	FingerClass c = drawClass(rng, { 31, 62, 88, 94 });
	std::vector<SingularPoint> cores;
	std::vector<SingularPoint> deltas;
	// A jitter shared by the whole pattern, up to 18 pixels each way. Every class adds jx, and
	// every class except the arch also adds jy.
	double jx = rng.uniform(-18.0, 18.0);
	double jy = rng.uniform(-18.0, 18.0);
	switch (c) {
	case FingerClass::LeftLoop:
	case FingerClass::RightLoop: {
		// For a left loop, side is -1, so the delta lands 55 to 85 pixels left of the core. In
		// both cases it lands 75 to 105 pixels below the core, since image y grows downward.
		double side = c == FingerClass::LeftLoop ? -1.0 : 1.0;
		cores.push_back({ cx + jx, cy - 30.0 + jy });
		deltas.push_back({ cx + jx + side * rng.uniform(55.0, 85.0), cy - 30.0 + jy + rng.uniform(75.0, 105.0) });
		break;
	}
	case FingerClass::Whorl: {
		// The two cores are 16 to 44 pixels apart horizontally and 20 pixels apart vertically,
		// with one delta beyond each side below them.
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
	// base is the whole pattern's direction in radians, within about +-7 degrees. wobble scales
	// the noise term that angleAt adds.
	double base = rng.uniform(-0.12, 0.12);
	double wobble = rng.uniform(0.10, 0.22);
	return OrientationModel(std::move(cores), std::move(deltas), base, wobble, rng, width, height);
}

OrientationModel OrientationModel::randomVaried(Rng& rng, double width, double height, FingerClass* cls)
{
	const double cx = width / 2.0;
	const double cy = height / 2.0;
	// These cuts give 28% to each loop and to whorls, and 8% each to arches and tented arches.
	// random's cuts give 31%, 31%, 26%, 6% and 6%.
	FingerClass c = drawClass(rng, { 28, 56, 84, 92 });
	std::vector<SingularPoint> cores;
	std::vector<SingularPoint> deltas;
	// The jitter is wider than in random and biased upward: jy runs from -35 to 25 pixels.
	const double jx = rng.uniform(-30.0, 30.0);
	const double jy = rng.uniform(-35.0, 25.0);
	switch (c) {
	case FingerClass::LeftLoop:
	case FingerClass::RightLoop: {
		const double side = c == FingerClass::LeftLoop ? -1.0 : 1.0;
		cores.push_back({ cx + jx, cy - 20.0 + jy });
		deltas.push_back({ cx + jx + side * rng.uniform(40.0, 110.0), cy - 20.0 + jy + rng.uniform(55.0, 125.0) });
		break;
	}
	case FingerClass::Whorl: {
		// From a tight spiral (cores close, one above the other) to a
		// double loop (cores apart, side by side).
		const double d = rng.uniform(3.0, 34.0);
		// The cores sit at +-d along a direction tilted by up to 1.2 radians. A tilt of 0 places
		// them side by side, 2d apart; a tilt near +-1.2 nearly stacks them.
		const double tilt = rng.uniform(-1.2, 1.2);
		cores.push_back({ cx + jx - d * DetMath::cos(tilt), cy - 15.0 + jy - d * DetMath::sin(tilt) });
		cores.push_back({ cx + jx + d * DetMath::cos(tilt), cy - 15.0 + jy + d * DetMath::sin(tilt) });
		const double dy = cy + jy + rng.uniform(55.0, 110.0);
		deltas.push_back({ cx + jx - rng.uniform(65.0, 120.0), dy });
		deltas.push_back({ cx + jx + rng.uniform(65.0, 120.0), dy + rng.uniform(-25.0, 25.0) });
		break;
	}
	case FingerClass::Arch:
		cores.push_back({ cx + jx, cy + height * rng.uniform(0.38, 0.6) });
		// The delta is placed 15 to 60 pixels below the core's own y, because the core's height is
		// drawn here rather than fixed.
		deltas.push_back({ cx + jx + rng.uniform(-15.0, 15.0), cores.back().y + rng.uniform(15.0, 60.0) });
		break;
	case FingerClass::TentedArch:
		cores.push_back({ cx + jx, cy + jy });
		deltas.push_back({ cx + jx + rng.uniform(-12.0, 12.0), cy + jy + rng.uniform(25.0, 70.0) });
		break;
	}
	if (cls != nullptr) {
		*cls = c;
	}
	// Turn the whole pattern about the centre (y-up: the singular points
	// turn, and so does the base direction; cores and deltas come in equal
	// numbers, so their terms do not shift).
	const double psi = rng.uniform(-25.0, 25.0) * DetMath::kPi / 180.0;
	const double cs = DetMath::cos(psi);
	const double sn = DetMath::sin(psi);
	// turnPoint flips to y-up, rotates anticlockwise by psi, and flips back. For example, psi = 90
	// degrees takes a point 10 pixels right of the centre to (cx, cy - 10), 10 pixels above it on
	// the image.
	auto turnPoint = [&](SingularPoint& p) {
		const double dx = p.x - cx;
		const double dy = -(p.y - cy);
		p.x = cx + cs * dx - sn * dy;
		p.y = cy - (sn * dx + cs * dy);
	};
	for (auto& p : cores) {
		turnPoint(p);
	}
	for (auto& p : deltas) {
		turnPoint(p);
	}
	const double base = rng.uniform(-0.12, 0.12) + psi;
	const double wobble = rng.uniform(0.05, 0.3);
	// spread caps each node offset at 0.18 radians, below the pi/16 (about 0.196) that randomNodes
	// needs to keep its turn function rising.
	const double spread = rng.uniform(0.06, 0.18);
	std::vector<TurnNodes> coreTurns;
	std::vector<TurnNodes> deltaTurns;
	// One node set is drawn per point, cores first and then deltas. angleAt indexes coreTurns_ and
	// deltaTurns_ with the same index as cores_ and deltas_.
	for (size_t i = 0; i < cores.size(); ++i) {
		coreTurns.push_back(randomNodes(rng, spread));
	}
	for (size_t i = 0; i < deltas.size(); ++i) {
		deltaTurns.push_back(randomNodes(rng, spread));
	}
	OrientationModel m(std::move(cores), std::move(deltas), base, wobble, rng, width, height);
	m.coreTurns_ = std::move(coreTurns);
	m.deltaTurns_ = std::move(deltaTurns);
	return m;
}

OrientationModel::TurnNodes OrientationModel::randomNodes(Rng& rng, double spread)
{
	// Neighbouring nodes are pi/8 of turn apart; offsets within +-spread
	// (< pi/16) keep the function rising, so no new singular point forms.
	TurnNodes nodes(kNodes);
	// Only kNodes - 1 = 8 offsets are drawn. The last node copies the first, so the nodes at -pi
	// and pi agree and the turn joins up where atan2 wraps.
	for (int k = 0; k + 1 < kNodes; ++k) {
		nodes[static_cast<size_t>(k)] = rng.uniform(-spread, spread);
	}
	nodes[kNodes - 1] = nodes[0];
	return nodes;
}

// viewAngle is mapped to a node position t = (viewAngle + pi) / (pi/4) in [0, 8], and the offset
// is interpolated between nodes k and k+1. For example, viewAngle = -pi/8 gives t = 3.5, so the
// result is -pi/16 plus the mean of nodes 3 and 4. Empty nodes give the plain half angle.
double OrientationModel::turn(double viewAngle, const TurnNodes& nodes)
{
	if (nodes.empty()) {
		return 0.5 * viewAngle;
	}
	const double step = DetMath::kPi / 4.0;
	double t = (viewAngle + DetMath::kPi) / step;
	if (t < 0.0) {
		t = 0.0;
	}
	if (t > kNodes - 1) {
		t = kNodes - 1;
	}
	int k = static_cast<int>(DetMath::floor(t));
	// At viewAngle = pi, t is 8 and k would be 8, reading past the last node. Clamping k to 7
	// gives f = 1, which selects node 8 instead.
	if (k >= kNodes - 1) {
		k = kNodes - 2;
	}
	const double f = t - k;
	const double offset = nodes[static_cast<size_t>(k)] * (1.0 - f) + nodes[static_cast<size_t>(k) + 1] * f;
	return 0.5 * viewAngle + offset;
}

void OrientationModel::setWarp(Rng& rng, double amplitude)
{
	// Clearing first means a later call with amplitude 0 drops an earlier warp. The two fields are
	// drawn only for a positive amplitude, so a zero amplitude leaves the rng stream untouched.
	warp_.clear();
	warpAmplitude_ = amplitude;
	if (amplitude > 0.0) {
		// The x and y displacements come from two separately drawn fields, each over a fixed 400
		// by 400 area whatever the canvas size.
		warp_.emplace_back(rng, 400.0, 400.0, 80.0);
		warp_.emplace_back(rng, 400.0, 400.0, 80.0);
	}
}

double OrientationModel::angleAt(double x, double y) const
{
	if (!warp_.empty()) {
		// Both displacements are read at the original point before either coordinate moves.
		const double wx = warpAmplitude_ * warp_[0].at(x + 56.0, y + 40.0);
		const double wy = warpAmplitude_ * warp_[1].at(x + 56.0, y + 40.0);
		x += wx;
		y += wy;
	}
	// Model in y-up coordinates, then mirrored into image coordinates.
	double a = baseAngle_;
	for (size_t i = 0; i < cores_.size(); ++i) {
		const auto& p = cores_[i];
		// The y difference is negated so that atan2 gives the angle seen in y-up coordinates,
		// within [-pi, pi].
		const double view = DetMath::atan2(-(y - p.y), x - p.x);
		// Each core adds its turn and each delta subtracts its turn. An empty coreTurns_ or
		// deltaTurns_ selects the plain half angle for every point of that kind.
		a += coreTurns_.empty() ? 0.5 * view : turn(view, coreTurns_[i]);
	}
	for (size_t i = 0; i < deltas_.size(); ++i) {
		const auto& p = deltas_[i];
		const double view = DetMath::atan2(-(y - p.y), x - p.x);
		a -= deltaTurns_.empty() ? 0.5 * view : turn(view, deltaTurns_[i]);
	}
	a += wobble_ * noise_.at(x, y);
	// Negating the angle mirrors it into image coordinates. Subtracting floor(image / pi)
	// multiples of pi then folds it into [0, pi): a = 4 gives image = -4 and k = -2, so image
	// becomes -4 + 2pi, about 2.28. The two checks below catch rounding at either end.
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
