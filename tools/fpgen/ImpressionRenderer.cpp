/*
 * Renders one impression in four passes over the sensor window. The first pass maps four
 * sub-samples of each pixel through rotation, shift, elastic and plastic distortion onto the
 * master canvas, giving a ridge share and a contact share. A wet finger then box-blurs the ridge
 * shares. The degradation objects, when set or when maps are wanted, cut contact, change ridges
 * and collect damage. The last pass mixes grey levels, adds shading, noise and read-out effects,
 * and quantises to bytes.
 */
#include "ImpressionRenderer.h"

#include <cstddef>

#include "Degradations.h"
#include "DetMath.h"
#include "MasterFinger.h"
#include "PlasticDistortion.h"
#include "ProbeDegradations.h"
#include "Rng.h"
#include "SkinDistortion.h"
#include "SmoothNoise.h"

namespace kvfpgen {

namespace {

double clamp01(double v)
{
	return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}
}  // namespace

std::vector<uint8_t> ImpressionRenderer::render(const MasterFinger& master, const ImpressionParams& params,
    const SensorWindow& window)
{
	return render(master, params, window, nullptr);
}

std::vector<uint8_t> ImpressionRenderer::render(const MasterFinger& master, const ImpressionParams& params,
    const SensorWindow& window, ImpressionMaps* maps)
{
	const int w = window.width;
	const int h = window.height;
	std::vector<uint8_t> out(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
	// The objects below take this stream in turn, and the last pass draws its pixel noise from it
	// afterwards, so any draw added earlier shifts the noise of every pixel.
	Rng rng(params.seed);
	SkinDistortion distortion(rng, params.distortion);
	SmoothNoise dryPatches(rng, MasterFinger::kWidth, MasterFinger::kHeight, 14.0);
	SmoothNoise shading(rng, w, h, 40.0);
	const Degradations extra(params, w, h);
	const ProbeDegradations variety(params, w, h);

	const double angle = params.rotationDeg * DetMath::kPi / 180.0;
	const double c = DetMath::cos(angle);
	const double s = DetMath::sin(angle);
	const double scale = window.canvasPixelsPerSensorPixel;
	const double cx = MasterFinger::kWidth / 2.0;
	const double cy = MasterFinger::kHeight / 2.0;
	const double centreX = cx + params.shiftX;
	const double centreY = cy + params.shiftY;
	// The skin twists and drags about where it touches: the window centre.
	const PlasticDistortion plastic(centreX, centreY, params.torsionDeg, params.dragX, params.dragY,
	    params.plasticRadius);
	// Heavier touch: thicker ridges and a larger contact area.
	const double threshold =
	    -0.35 * params.pressure + 0.45 * params.dryness - 0.55 * params.wetness - master.ridgeWidthBias();
	// At neutral pressure the contact scale is 0.86; at pressure 0.6 it is 0.92, times
	// contactScale. An outline radius of 130 then touches out to 119.6.
	const double contact = (0.86 + 0.10 * params.pressure) * params.contactScale;
	const double rx = master.outlineRadiusX() * contact;
	const double ry = master.outlineRadiusY() * contact;

	// Ridge share (0 valley .. 1 ridge) and contact (0..1) per sensor pixel.
	std::vector<double> ridge(out.size(), 0.0);
	std::vector<double> touch(out.size(), 0.0);
	// Damage of the ridges per pixel, kept only for the maps.
	std::vector<double> damage(maps ? out.size() : 0, 0.0);
	// Two offsets per axis give a 2 x 2 grid of sub-samples inside each sensor pixel; they are
	// averaged below.
	static const double kSub[2] = { -0.25, 0.25 };
	for (int v = 0; v < h; ++v) {
		for (int u = 0; u < w; ++u) {
			double rsum = 0.0;
			double tsum = 0.0;
			double dry = 0.0;
			for (double sv : kSub) {
				for (double su : kSub) {
					// Coordinates are centred on the window's middle and scaled to canvas pixels,
					// then rotated and moved to the shifted centre. The elastic distortion is
					// applied next, then the plastic one.
					double px = (u - (w - 1) / 2.0 + su) * scale;
					double py = (v - (h - 1) / 2.0 + sv) * scale;
					double mx = centreX + c * px - s * py;
					double my = centreY + s * px + c * py;
					distortion.apply(mx, my);
					plastic.apply(mx, my);
					double ex = (mx - cx) / rx;
					double ey = (my - cy) / ry;
					double e = DetMath::sqrt(ex * ex + ey * ey);
					// A soft rim of about six canvas pixels.
					double t = params.fingerPresent ? clamp01((1.0 - e) * rx / 6.0) : 0.0;
					double r = master.sample(mx, my);
					// A ridge value at the threshold maps to a share of 0.5, and 0.3125 above it
					// maps to a full ridge.
					double g = clamp01((r - threshold) * 1.6 + 0.5);
					if (params.dryness > 0.0) {
						double patch = clamp01(0.5 + dryPatches.at(mx, my));
						// With dryness 0.5 on a full patch, the ridge share is halved; the same
						// amount is added to the damage sum.
						g *= 1.0 - params.dryness * patch;
						dry += params.dryness * patch;
					}
					rsum += g;
					tsum += t;
				}
			}
			size_t i = static_cast<size_t>(v) * w + u;
			ridge[i] = rsum / 4.0;
			touch[i] = tsum / 4.0;
			if (maps) {
				// Faded ridges still carry their pattern: dryness counts
				// for a little more than half of its strength.
				damage[i] = 0.6 * dry / 4.0;
			}
		}
	}
	if (params.wetness > 0.0) {
		// Water between the ridges smears them into their neighbours.
		std::vector<double> blurred(ridge.size(), 0.0);
		for (int v = 0; v < h; ++v) {
			for (int u = 0; u < w; ++u) {
				double sum = 0.0;
				int n = 0;
				for (int dv = -1; dv <= 1; ++dv) {
					for (int du = -1; du <= 1; ++du) {
						int x = u + du;
						int y = v + dv;
						// Neighbours outside the window are skipped and n counts only the rest, so
						// a corner averages 4 pixels and an edge pixel 6.
						if (x >= 0 && y >= 0 && x < w && y < h) {
							sum += ridge[static_cast<size_t>(y) * w + x];
							++n;
						}
					}
				}
				size_t i = static_cast<size_t>(v) * w + u;
				// The result goes into a separate buffer so that every pixel reads unblurred
				// neighbours. Wetness 1 gives the plain 3 x 3 mean.
				blurred[i] = ridge[i] + (sum / n - ridge[i]) * params.wetness;
			}
		}
		ridge.swap(blurred);
	}
	// Skipped when no degradation is set and no maps are wanted, so default impressions are not
	// touched by this pass.
	if (extra.any() || maps || variety.any()) {
		for (int v = 0; v < h; ++v) {
			for (int u = 0; u < w; ++u) {
				size_t i = static_cast<size_t>(v) * w + u;
				touch[i] *= extra.contactFactor(u, v);
				const double d = extra.applyToRidge(u, v, &ridge[i]);
				if (variety.any()) {
					ridge[i] = variety.applyToRidge(u, v, ridge[i]);
				}
				if (maps) {
					// A film of water smears the ridges but leaves them
					// readable; the pools above drown them.
					double worst = damage[i] > d ? damage[i] : d;
					// Damage is the largest of four values: the dryness damage, the degradations'
					// own, half the wetness, and a noise term that is 0 up to noise 8 and 0.5 at
					// noise 13.
					worst = worst > 0.5 * params.wetness ? worst : 0.5 * params.wetness;
					const double noisy = clamp01((params.noise - 8.0) / 10.0);
					damage[i] = worst > noisy ? worst : noisy;
				}
			}
		}
	}
	for (int v = 0; v < h; ++v) {
		for (int u = 0; u < w; ++u) {
			size_t i = static_cast<size_t>(v) * w + u;
			double finger = params.valleyGrey + (params.ridgeGrey - params.valleyGrey) * ridge[i];
			// With full contact, a pure ridge gets ridgeGrey and a valley gets valleyGrey; with no
			// contact, the pixel gets backgroundGrey.
			double grey = params.backgroundGrey + (finger - params.backgroundGrey) * touch[i];
			// One normal draw per pixel, taken in row order after every draw made above.
			grey += 6.0 * shading.at(u, v) + params.noise * rng.normal();
			if (extra.any()) {
				grey += extra.readoutGrey(u, v);
			}
			if (variety.any()) {
				grey = variety.readout(u, v, grey);
			}
			long long q = DetMath::roundToInt(grey);
			// Rounded and clamped, so -3 stores 0 and 260 stores 255.
			out[i] = static_cast<uint8_t>(q < 0 ? 0 : (q > 255 ? 255 : q));
		}
	}
	if (maps) {
		maps->contact.resize(out.size());
		maps->damage.resize(out.size());
		for (size_t i = 0; i < out.size(); ++i) {
			maps->contact[i] = static_cast<uint8_t>(DetMath::roundToInt(255.0 * clamp01(touch[i])));
			// Damage counts only where the finger touches.
			maps->damage[i] = static_cast<uint8_t>(DetMath::roundToInt(255.0 * clamp01(damage[i]) * clamp01(touch[i])));
		}
	}
	return out;
}

}  // namespace kvfpgen
