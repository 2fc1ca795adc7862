/*
 * Builds pairs of impressions of one finger with points matched between them. sensorToCanvas maps
 * a sensor pixel through centring, scale, rotation, shift and skin distortion onto the finger
 * canvas, and canvasToSensor inverts that by iteration. make draws two parameter sets from one
 * derived stream, places B near A and renders both. For each random point in A, it finds where the
 * same canvas spot falls in B and how A's x axis turns there.
 */
#include "CorrespondingPoints.h"

#include "DetMath.h"
#include "Rng.h"
#include "SkinDistortion.h"

namespace kvfpgen {

void CorrespondingPoints::sensorToCanvas(const ImpressionParams& params, const SensorWindow& window, double u,
    double v, double* mx, double* my)
{
	// Keep in step with ImpressionRenderer::render: its first draw from the
	// impression's stream is the skin distortion.
	Rng rng(params.seed);
	// The distortion is rebuilt from params.seed on every call, so equal params give equal
	// mappings.
	const SkinDistortion distortion(rng, params.distortion);
	const double angle = params.rotationDeg * DetMath::kPi / 180.0;
	const double c = DetMath::cos(angle);
	const double s = DetMath::sin(angle);
	const double scale = window.canvasPixelsPerSensorPixel;
	// Offsets are taken from the window centre and scaled to canvas pixels: for a width of 5, u =
	// 2 gives px = 0.
	const double px = (u - (window.width - 1) / 2.0) * scale;
	const double py = (v - (window.height - 1) / 2.0) * scale;
	double x = MasterFinger::kWidth / 2.0 + params.shiftX + c * px - s * py;
	double y = MasterFinger::kHeight / 2.0 + params.shiftY + s * px + c * py;
	distortion.apply(x, y);
	*mx = x;
	*my = y;
}

bool CorrespondingPoints::canvasToSensor(const ImpressionParams& params, const SensorWindow& window, double mx,
    double my, double* u, double* v)
{
	// Newton steps through the rigid part's inverse; the skin waves are
	// long and gentle, so a few steps settle well below a hundredth pixel.
	const double angle = params.rotationDeg * DetMath::kPi / 180.0;
	const double c = DetMath::cos(angle);
	const double s = DetMath::sin(angle);
	const double scale = window.canvasPixelsPerSensorPixel;
	double uu = 0.0;
	double vv = 0.0;
	for (int i = 0; i < 30; ++i) {
		double x = 0.0;
		double y = 0.0;
		sensorToCanvas(params, window, uu, vv, &x, &y);
		const double ex = mx - x;
		const double ey = my - y;
		// The canvas error is turned back by the transposed rotation and divided by scale, which
		// inverts the rigid part; the distortion's share is left to the next step.
		uu += (c * ex + s * ey) / scale;
		vv += (-s * ex + c * ey) / scale;
		// This stops once the squared canvas error is below 1e-8; after 30 steps without that it
		// returns false and leaves *u and *v untouched.
		if (ex * ex + ey * ey < 1e-8) {
			*u = uu;
			*v = vv;
			return true;
		}
	}
	return false;
}

ImpressionParams CorrespondingPoints::varied(Rng& rng, const SensorWindow& window, const MasterFinger& master,
    const PairSettings& settings)
{
	ImpressionParams p;
	if (settings.conditions) {
		Condition condition = Condition::Blank;
		// Blank images have no finger to match, so the condition is redrawn until another one
		// comes up.
		while (condition == Condition::Blank) {
			condition = ConditionSampler::drawCondition(rng);
		}
		const double scale = window.canvasPixelsPerSensorPixel;
		p = ConditionSampler::draw(rng, condition, rng.uniform(), 0.86 * master.outlineRadiusX(),
		    0.86 * master.outlineRadiusY(), window.width * scale / 2.0, window.height * scale / 2.0);
	} else {
		p = ImpressionParams::random(rng, 12.0, settings.maxRotationDeg);
	}
	// Rotation and distortion are drawn after the condition and override whatever the sampler set.
	p.rotationDeg = rng.uniform(-settings.maxRotationDeg, settings.maxRotationDeg);
	p.distortion = rng.uniform(0.5, settings.maxDistortion);
	return p;
}

ImpressionPair CorrespondingPoints::make(FingerprintGenerator& gen, uint32_t finger, uint32_t index, int count,
    const PairSettings& settings)
{
	const SensorWindow& window = gen.window();
	Rng rng(Rng::derive(gen.seed(), 0x636F7272ull + static_cast<uint64_t>(window.sensorType),
	    (static_cast<uint64_t>(finger) << 32) | index));
	ImpressionPair out;
	out.finger = finger;
	const MasterFinger& master = gen.master(finger);
	const ImpressionParams pa = varied(rng, window, master, settings);
	const ImpressionParams pb = varied(rng, window, master, settings);
	// B is placed near A so the two share skin, as enrolment and probe do.
	ImpressionParams nearB = pb;
	nearB.shiftX = pa.shiftX + rng.uniform(-10.0, 10.0);
	nearB.shiftY = pa.shiftY + rng.uniform(-10.0, 10.0);
	out.a = gen.impression(finger, pa);
	out.b = gen.impression(finger, nearB);
	const double w = window.width;
	const double h = window.height;
	for (int k = 0; k < count; ++k) {
		PointPair pt;
		pt.xa = rng.uniform(settings.margin, w - 1 - settings.margin);
		pt.ya = rng.uniform(settings.margin, h - 1 - settings.margin);
		double mx = 0.0;
		double my = 0.0;
		sensorToCanvas(pa, window, pt.xa, pt.ya, &mx, &my);
		double ub = 0.0;
		double vb = 0.0;
		double ub1 = 0.0;
		double vb1 = 0.0;
		double mx1 = 0.0;
		double my1 = 0.0;
		// The turn: where a step of one pixel along A's x axis goes in B.
		sensorToCanvas(pa, window, pt.xa + 1.0, pt.ya, &mx1, &my1);
		const bool found = canvasToSensor(nearB, window, mx, my, &ub, &vb) &&
		    canvasToSensor(nearB, window, mx1, my1, &ub1, &vb1);
		// A point whose inversion fails, or whose match lands outside B's window, gets inB false
		// and coordinates of -1.
		pt.inB = found && ub >= 0.0 && vb >= 0.0 && ub <= w - 1 && vb <= h - 1;
		pt.xb = pt.inB ? ub : -1.0;
		pt.yb = pt.inB ? vb : -1.0;
		// turnDeg is kept whenever both inversions succeed, even when the point lies outside B.
		pt.turnDeg = found ? DetMath::atan2(vb1 - vb, ub1 - ub) * 180.0 / DetMath::kPi : 0.0;
		out.points.push_back(pt);
	}
	return out;
}

}  // namespace kvfpgen
