// The generator's variation factors: each does what it says where that can
// be checked from the construction, leaves every other value nominal, and
// the nominal sets stay the generator's plain images; held-out sets never
// share a seed with training sets.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "FactorSampler.h"
#include "FingerprintGenerator.h"
#include "MasterFinger.h"
#include "PlasticDistortion.h"
#include "Rng.h"
#include "VarietySet.h"

using namespace kvfpgen;

namespace {

// Impression indices below this are enrolment and stay nominal; index kNominal and above are
// probes, which is why the tests read probe values at kNominal or kNominal + finger.
constexpr uint32_t kNominal = 4;  // enrolment impressions per finger in these sets

// A mask holding one factor's bit, so a set varies that factor alone; masks for several factors
// are joined with |, as the parse test does.
FactorMask only(Factor f)
{
	return VariationFactors::bit(f);
}

// Every probe value a factor may set, by name.
struct Field {
	const char* name;
	// Pointer to a double member of ImpressionParams, read as a.*f.member so one loop can compare
	// every listed value of two parameter sets.
	double ImpressionParams::*member;
};
// A value not in this list is never compared by the field loops below, so it can change under any
// factor without a test noticing.
const Field kFields[] = { { "shiftX", &ImpressionParams::shiftX }, { "shiftY", &ImpressionParams::shiftY },
	{ "rotationDeg", &ImpressionParams::rotationDeg }, { "distortion", &ImpressionParams::distortion },
	{ "pressure", &ImpressionParams::pressure }, { "dryness", &ImpressionParams::dryness },
	{ "wetness", &ImpressionParams::wetness }, { "noise", &ImpressionParams::noise },
	{ "wetPools", &ImpressionParams::wetPools }, { "scar", &ImpressionParams::scar },
	{ "liftedShare", &ImpressionParams::liftedShare }, { "contactScale", &ImpressionParams::contactScale },
	{ "torsionDeg", &ImpressionParams::torsionDeg }, { "dragX", &ImpressionParams::dragX },
	{ "dragY", &ImpressionParams::dragY }, { "plasticRadius", &ImpressionParams::plasticRadius },
	{ "pores", &ImpressionParams::pores }, { "creases", &ImpressionParams::creases },
	{ "patternGain", &ImpressionParams::patternGain }, { "patternOffset", &ImpressionParams::patternOffset },
	{ "shadingGain", &ImpressionParams::shadingGain } };

// The probe values one factor may change; the names must be spelled as in kFields, because owns()
// matches them as strings.
struct Owned {
	Factor factor;
	std::vector<std::string> fields;
};
// Contact and Pressure both own "pressure", so either may move it without failing the other's
// check.
const Owned kProbeFactors[] = {
	{ Factor::Rotation, { "rotationDeg" } },
	{ Factor::Overlap, { "shiftX", "shiftY" } },
	{ Factor::Contact, { "pressure", "contactScale", "liftedShare" } },
	{ Factor::Distortion, { "distortion", "torsionDeg", "dragX", "dragY", "plasticRadius" } },
	{ Factor::Dry, { "dryness", "pores" } },
	{ Factor::Wet, { "wetness", "wetPools" } },
	{ Factor::Pressure, { "pressure" } },
	{ Factor::Scar, { "scar", "creases" } },
	{ Factor::Pattern, { "patternGain", "patternOffset" } },
	{ Factor::Noise, { "noise" } },
	{ Factor::Shading, { "shadingGain" } },
};

// Linear search of the factor's names; a name absent from the list counts as not owned, and the
// field is then expected unchanged.
bool owns(const Owned& o, const std::string& field)
{
	for (const auto& f : o.fields) {
		if (f == field) {
			return true;
		}
	}
	return false;
}

// Share of pixels darker than 125: dry skin lowers it and water pools raise it in the tests below.
double darkShare(const Impression& im)
{
	size_t n = 0;
	for (uint8_t p : im.pixels) {
		n += p < 125;
	}
	return static_cast<double>(n) / im.pixels.size();
}

// Mean absolute difference of horizontally neighbouring pixels.
double roughness(const Impression& im)
{
	// Differences are taken after the bytes are promoted to int, so a negative step gives its
	// absolute size; e.g. a row 10, 20, 10 gives (10 + 10) / 2 = 10.
	double s = 0.0;
	for (int y = 0; y < im.height; ++y) {
		for (int x = 1; x < im.width; ++x) {
			s += std::abs(im.pixels[static_cast<size_t>(y) * im.width + x] -
			    im.pixels[static_cast<size_t>(y) * im.width + x - 1]);
		}
	}
	return s / (im.height * (im.width - 1));
}

// Spread of the column means: fixed-pattern noise shows as stripes.
double columnSpread(const Impression& im)
{
	// Column sums first; each is divided by the height below, turning it into a column mean.
	std::vector<double> means(static_cast<size_t>(im.width), 0.0);
	for (int y = 0; y < im.height; ++y) {
		for (int x = 0; x < im.width; ++x) {
			means[static_cast<size_t>(x)] += im.pixels[static_cast<size_t>(y) * im.width + x];
		}
	}
	// Mean absolute step between neighbouring column means: columns averaging 100 and 106 give 6,
	// while a frame whose columns all share one mean gives 0.
	double d = 0.0;
	for (int x = 1; x < im.width; ++x) {
		d += std::fabs(means[static_cast<size_t>(x)] - means[static_cast<size_t>(x) - 1]) / im.height;
	}
	return d / (im.width - 1);
}

// The turn (degrees, in 0.25 steps within +-40) that best maps `straight`
// onto `turned` about the window centre, over a central disc: turned(u) is
// compared with straight at u turned about the centre.
double bestTurn(const Impression& turned, const Impression& straight, double radius)
{
	// The centre sits between pixels when a side is even; a width of 57 puts it at 28, a width of
	// 46 at 22.5.
	const double cx = (turned.width - 1) / 2.0;
	const double cy = (turned.height - 1) / 2.0;
	// Bilinear read without bounds checks: the caller's radius must keep every rotated point, plus
	// one pixel to its right and below, inside the straight image.
	auto at = [&](const Impression& im, double x, double y) {
		const int x0 = static_cast<int>(std::floor(x));
		const int y0 = static_cast<int>(std::floor(y));
		const double ax = x - x0, ay = y - y0;
		auto p = [&](int u, int v) { return static_cast<double>(im.pixels[static_cast<size_t>(v) * im.width + u]); };
		return (p(x0, y0) * (1 - ax) + p(x0 + 1, y0) * ax) * (1 - ay) + (p(x0, y0 + 1) * (1 - ax) + p(x0 + 1, y0 + 1) * ax) * ay;
	};
	// Correlation never falls below -1, so the first angle tried always replaces the start value.
	double best = -2.0, bestDeg = 0.0;
	// Steps of a quarter degree from -160 to 160 cover -40 to +40 degrees, 321 angles in all.
	for (int step = -160; step <= 160; ++step) {
		const double deg = step * 0.25;
		const double c = std::cos(deg * M_PI / 180.0), s = std::sin(deg * M_PI / 180.0);
		double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
		int n = 0;
		for (int y = 0; y < turned.height; ++y) {
			for (int x = 0; x < turned.width; ++x) {
				const double dx = x - cx, dy = y - cy;
				if (dx * dx + dy * dy > radius * radius) {
					continue;
				}
				const double a = turned.pixels[static_cast<size_t>(y) * turned.width + x];
				// The disc offset (dx, dy) turned by deg about the centre: x' = c dx - s dy, y' =
				// s dx + c dy.
				const double b = at(straight, cx + c * dx - s * dy, cy + s * dx + c * dy);
				sa += a;
				sb += b;
				saa += a * a;
				sbb += b * b;
				sab += a * b;
				++n;
			}
		}
		// Pearson correlation from running sums, so a difference in brightness or contrast between
		// the two images does not move the chosen angle.
		const double cov = sab - sa * sb / n;
		const double r = cov / std::sqrt((saa - sa * sa / n) * (sbb - sb * sb / n));
		// A zero-variance disc gives NaN here, and the comparison is false, so that angle is
		// passed over; on a tie the strict test keeps the more negative angle.
		if (r > best) {
			best = r;
			bestDeg = deg;
		}
	}
	return bestDeg;
}

}  // namespace

TEST(FpgenVariety, NominalSetsAreThePlainImages)
{
	// Enrolment impressions and nominal probes are the generator's plain
	// impressions, byte for byte, on both sensor types.
	for (int type : { 19, 29 }) {
		// Seed 7 in both, so the set and the plain generator can only agree if the set adds
		// nothing at nominal.
		FingerprintGenerator plain(7, type);
		VarietySet nominal(7, type, 0, false, false, kNominal);
		VarietySet dry(7, type, only(Factor::Dry), false, false, kNominal);
		// Goes two indices past kNominal, so nominal probes are checked as well as enrolment.
		for (uint32_t i = 0; i < kNominal + 2; ++i) {
			EXPECT_EQ(nominal.impression(2, i).pixels, plain.impression(2, i).pixels) << type << " " << i;
		}
		EXPECT_EQ(dry.impression(2, 1).pixels, plain.impression(2, 1).pixels) << "enrolment stays nominal";
		// The first probe index differs, which shows the dry factor is in effect there and only
		// there.
		EXPECT_NE(dry.impression(2, kNominal).pixels, plain.impression(2, kNominal).pixels);
	}
}

TEST(FpgenVariety, EachProbeFactorAloneSetsOnlyItsOwnValues)
{
	for (const Owned& o : kProbeFactors) {
		// A fresh nominal set on each pass, so no draw from an earlier factor can carry over.
		VarietySet nominal(3, 29, 0, false, false, kNominal);
		VarietySet varied(3, 29, only(o.factor), false, false, kNominal);
		for (uint32_t finger = 0; finger < 3; ++finger) {
			// Each finger is read at a different probe index, giving three distinct draws per
			// factor.
			const ImpressionParams a = nominal.params(finger, kNominal + finger);
			const ImpressionParams b = varied.params(finger, kNominal + finger);
			bool changed = false;
			for (const Field& f : kFields) {
				if (owns(o, f.name)) {
					// Only the factor's own values may differ, and at least one of them must, so a
					// factor that silently does nothing fails too.
					changed = changed || a.*f.member != b.*f.member;
				} else {
					EXPECT_EQ(a.*f.member, b.*f.member) << VariationFactors::name(o.factor) << " moved " << f.name;
				}
			}
			EXPECT_TRUE(changed) << VariationFactors::name(o.factor);
			// The seed is compared apart because it is not a double in kFields; equal seeds keep
			// the noise the same between the two sets.
			EXPECT_EQ(a.seed, b.seed);
			// A probe factor must leave the finger's master at its default variation.
			EXPECT_EQ(varied.masterVariation(finger), MasterVariation {});
		}
	}
}

TEST(FpgenVariety, EachFingerFactorAloneChangesOnlyItsPartOfTheMaster)
{
	struct Case {
		Factor factor;
		bool (*changed)(const MasterVariation&);
	};
	// Each predicate checks the factor's part took a value in its drawn range, e.g. a warp of 8 to
	// 30 or a period band wider than 8 to 12.
	const Case cases[] = {
		{ Factor::Orientation, [](const MasterVariation& v) { return v.otherOrientationFamily; } },
		{ Factor::Warp, [](const MasterVariation& v) { return v.orientationWarp >= 8.0 && v.orientationWarp <= 30.0; } },
		{ Factor::Render, [](const MasterVariation& v) { return v.method == RidgeMethod::Relaxation; } },
		{ Factor::Period, [](const MasterVariation& v) { return v.periodLow < 8.0 && v.periodHigh > 12.0; } },
		{ Factor::Width, [](const MasterVariation& v) { return v.widthBias != 0.0 && std::fabs(v.widthBias) <= 0.3; } },
	};
	for (const Case& c : cases) {
		VarietySet set(4, 19, only(c.factor), false, false, kNominal);
		const MasterVariation v = set.masterVariation(1);
		EXPECT_TRUE(c.changed(v)) << VariationFactors::name(c.factor);
		// Clearing the factor's own part gives the nominal master back.
		MasterVariation rest = v;
		const MasterVariation nominal;
		// Undoing only the factor's own part must give a nominal variation, which proves nothing
		// else in the master moved; the default branch here serves Width, the one factor left.
		switch (c.factor) {
		case Factor::Orientation: rest.otherOrientationFamily = false; break;
		case Factor::Warp: rest.orientationWarp = 0.0; break;
		case Factor::Render: rest.method = RidgeMethod::Gabor; break;
		// Period touches three values, all restored from a default-constructed variation rather
		// than from fixed numbers.
		case Factor::Period:
			rest.periodLow = nominal.periodLow;
			rest.periodHigh = nominal.periodHigh;
			rest.periodSpread = nominal.periodSpread;
			break;
		default: rest.widthBias = 0.0; break;
		}
		EXPECT_TRUE(rest.nominal()) << VariationFactors::name(c.factor);
		// Probe conditions stay nominal.
		EXPECT_EQ(set.probeFactors(1, kNominal), 0u);
	}
}

TEST(FpgenVariety, RotationTurnsTheProbeByTheDrawnAngle)
{
	VarietySet set(11, 19, only(Factor::Rotation), false, false, kNominal);
	int probesSeen = 0;
	for (uint32_t finger = 0; finger < 3; ++finger) {
		// Read at the first probe index, where the rotation factor applies.
		ImpressionParams p = set.params(finger, kNominal);
		const double angle = p.rotationDeg;
		EXPECT_GE(std::fabs(angle), FactorSampler::kMinRotationDeg);
		EXPECT_LE(std::fabs(angle), FactorSampler::kMaxRotationDeg);
		// Same placement without the turn, clean: the ridges in the central
		// disc turn by the drawn angle.
		p.noise = 0.0;
		// Noise, distortion and shift are cleared so the two renders differ by the turn alone.
		p.distortion = 0.0;
		p.shiftX = p.shiftY = 0.0;
		ImpressionParams straight = p;
		straight.rotationDeg = 0.0;
		// A new generator for each finger with the same seed as the set, so its master matches the
		// one the set would render.
		FingerprintGenerator gen(11, 19);
		// A straight image large enough to hold the turned disc.
		const double found = bestTurn(gen.impression(finger, p), gen.impression(finger, straight), 15.0);
		EXPECT_NEAR(std::fabs(found), std::fabs(angle), 1.0) << finger;
		++probesSeen;
	}
	EXPECT_EQ(probesSeen, 3);
}

TEST(FpgenVariety, OverlapFactorLeavesLittleOverlapWithTheEnrolledArea)
{
	for (int type : { 19, 29 }) {
		VarietySet nominal(12, type, 0, false, false, kNominal);
		VarietySet shifted(12, type, only(Factor::Overlap), false, false, kNominal);
		// Shifts are in canvas pixels, so the window's size is scaled into the same units; a
		// shiftX of w / 2 with no shiftY gives an overlap of 0.5.
		const double scale = nominal.window().canvasPixelsPerSensorPixel;
		const double w = nominal.window().width * scale;
		const double h = nominal.window().height * scale;
		// Share of the window still over the centred window.
		auto overlap = [&](const ImpressionParams& p) {
			return std::max(0.0, 1.0 - std::fabs(p.shiftX) / w) * std::max(0.0, 1.0 - std::fabs(p.shiftY) / h);
		};
		double nominalMean = 0.0;
		const int n = 40;
		for (uint32_t f = 0; f < static_cast<uint32_t>(n); ++f) {
			nominalMean += overlap(nominal.params(f, kNominal)) / n;
			const ImpressionParams p = shifted.params(f, kNominal);
			EXPECT_GE(overlap(p), FactorSampler::kMinOverlap - 1e-9) << type << " " << f;
			EXPECT_LE(overlap(p), FactorSampler::kMaxOverlap + 1e-9) << type << " " << f;
			// The window centre stays well on the finger.
			double rx = 0.0, ry = 0.0;
			// Shift normalised by the finger outline's radii; below 0.8 keeps the window centre
			// within 80 % of the ellipse.
			MasterFinger::outline(FingerprintGenerator(12, type).masterSeed(f), &rx, &ry);
			EXPECT_LT(std::hypot(p.shiftX / rx, p.shiftY / ry), 0.8) << type << " " << f;
		}
		// Nominal placements stay mostly over the centred window, setting them apart from the
		// overlap factor's range.
		EXPECT_GT(nominalMean, 0.6) << type;
	}
}

TEST(FpgenVariety, PlasticDistortionTwistsAndDragsAroundTheContactCentre)
{
	const double cx = 140.0, cy = 150.0;
	// From the checks below: at the centre a point moves by the drag (6, -3), near it the skin
	// also turns by 8 degrees, and the movement fades to nothing far away.
	PlasticDistortion d(cx, cy, 8.0, 6.0, -3.0, 50.0);
	ASSERT_TRUE(d.active());
	double x = cx, y = cy;
	d.apply(x, y);
	EXPECT_NEAR(x - cx, 6.0, 1e-9);
	EXPECT_NEAR(y - cy, -3.0, 1e-9);
	// Near the centre a point turns by the full twist (after the drag).
	x = cx + 2.0;
	y = cy;
	d.apply(x, y);
	// The drag is removed before the angle is taken, so only the twist is measured.
	EXPECT_NEAR(std::atan2(y - cy + 3.0, x - cx - 6.0) * 180.0 / M_PI, 8.0, 0.1);
	// Far away the skin does not move.
	x = cx + 400.0;
	y = cy - 300.0;
	d.apply(x, y);
	EXPECT_NEAR(x, cx + 400.0, 1e-6);
	EXPECT_NEAR(y, cy - 300.0, 1e-6);
	// Half-way the movement has faded: less than at the centre, more than none.
	x = cx + 50.0;
	y = cy;
	d.apply(x, y);
	const double moved = std::hypot(x - cx - 50.0, y - cy);
	EXPECT_GT(moved, 1.0);
	// Bound: the drag's length, about 6.71, plus the arc of 8 degrees at distance 50, about 6.98,
	// roughly 13.7 in all.
	EXPECT_LT(moved, std::hypot(6.0, 3.0) + 50.0 * 8.0 * M_PI / 180.0);
	// No twist and no drag make the distortion inactive, whatever its reach.
	PlasticDistortion none(cx, cy, 0.0, 0.0, 0.0, 50.0);
	EXPECT_FALSE(none.active());
}

TEST(FpgenVariety, ProbeFactorsShowInTheImage)
{
	struct Case {
		Factor factor;
		double (*measure)(const Impression&);
		int direction;  // +1: the factor raises the measure, -1 lowers it
	};
	// Each factor with its measure and the direction it must push that measure away from the
	// nominal probe.
	const Case cases[] = {
		{ Factor::Dry, darkShare, -1 },
		{ Factor::Wet, darkShare, +1 },
		{ Factor::Noise, roughness, +1 },
		{ Factor::Pattern, columnSpread, +1 },
	};
	const int n = 5;
	int agree[4] = {};
	for (uint32_t f = 0; f < static_cast<uint32_t>(n); ++f) {
		// One generator per finger: its master is built once.
		FingerprintGenerator gen(21, 29);
		VarietySet nominal(21, 29, 0, false, false, kNominal);
		const Impression a = gen.impression(f, nominal.params(f, kNominal));
		for (int k = 0; k < 4; ++k) {
			VarietySet varied(21, 29, only(cases[k].factor), false, false, kNominal);
			const Impression b = gen.impression(f, varied.params(f, kNominal));
			// The comparison is added as 0 or 1; a move the wrong way, or none, is not counted.
			agree[k] += (cases[k].measure(b) - cases[k].measure(a)) * cases[k].direction > 0.0;
		}
	}
	for (int k = 0; k < 4; ++k) {
		// One finger of the five may disagree.
		EXPECT_GE(agree[k], n - 1) << VariationFactors::name(cases[k].factor);
	}
}

TEST(FpgenVariety, RelaxedRidgesFollowTheOrientationAtTheirPeriod)
{
	// Along the ridge normal the pattern is opposite half a period away and
	// alike a whole period away, for both rendering methods.
	for (RidgeMethod method : { RidgeMethod::Gabor, RidgeMethod::Relaxation }) {
		MasterVariation v;
		v.method = method;
		// The same derived seed for both methods, so only the rendering method differs.
		const MasterFinger m(Rng::derive(5, 6), v);
		double half = 0.0, full = 0.0, self = 0.0;
		for (int y = 110; y <= 210; y += 7) {
			for (int x = 94; x <= 194; x += 7) {
				const double t = m.orientation().angleAt(x, y);
				// Unit normal to the ridge direction (cos t, sin t).
				const double nx = -std::sin(t), ny = std::cos(t);
				const double p = m.meanPeriod();
				// Over the 15 by 15 sample grid, products with the value half a period along the
				// normal must sum well below zero, and a whole period along, well above.
				const double v0 = m.sample(x, y);
				self += v0 * v0;
				half += v0 * m.sample(x + 0.5 * p * nx, y + 0.5 * p * ny);
				full += v0 * m.sample(x + p * nx, y + p * ny);
			}
		}
		EXPECT_LT(half, -0.3 * self) << static_cast<int>(method);
		EXPECT_GT(full, 0.2 * self) << static_cast<int>(method);
	}
	double rx = 0.0, ry = 0.0;
	// The static outline must give the same radii as a built master of the same seed.
	MasterFinger::outline(Rng::derive(5, 6), &rx, &ry);
	EXPECT_EQ(rx, MasterFinger(Rng::derive(5, 6)).outlineRadiusX());
	EXPECT_EQ(ry, MasterFinger(Rng::derive(5, 6)).outlineRadiusY());
}

TEST(FpgenVariety, SameSeedSameImagesHeldOutSeedsApart)
{
	VarietySet a(9, 29, 0, true, false, kNominal);
	VarietySet b(9, 29, 0, true, false, kNominal);
	// Another finger is rendered first in b only; equal results show an image depends just on
	// seed, finger and index.
	b.impression(3, kNominal);  // another finger first: no state leaks
	EXPECT_EQ(a.impression(1, kNominal + 1).pixels, b.impression(1, kNominal + 1).pixels);
	EXPECT_EQ(a.probeFactors(1, kNominal + 1), b.probeFactors(1, kNominal + 1));

	// Training sets refuse the held-out seed space; held-out sets live in it.
	EXPECT_THROW(VarietySet(VarietySet::kHeldOutSeedBase, 29, 0, true, false, kNominal), std::invalid_argument);
	EXPECT_NO_THROW(VarietySet(VarietySet::kHeldOutSeedBase - 1, 29, 0, true, false, kNominal));
	for (uint64_t s : { 0ull, 1ull, 999999ull }) {
		VarietySet held(s, 19, 0, true, true, kNominal);
		VarietySet training(s, 19, 0, true, false, kNominal);
		// Even small seeds such as 0 and 1 land in the held-out space when the set is held out.
		EXPECT_TRUE(VarietySet::isHeldOutSeed(held.seed()));
		EXPECT_FALSE(VarietySet::isHeldOutSeed(training.seed()));
		EXPECT_NE(held.impression(0, 0).pixels, training.impression(0, 0).pixels);
	}
	// The held-out mixes are drawn apart from the training ones too: over
	// many probes they do not repeat the training set of the same number.
	VarietySet held(1, 29, 0, true, true, kNominal);
	VarietySet training(1, 29, 0, true, false, kNominal);
	int same = 0;
	for (uint32_t f = 0; f < 40; ++f) {
		same += held.probeFactors(f, kNominal) == training.probeFactors(f, kNominal);
	}
	// Fewer than half of 40 probe mixes may equal the training set's of the same seed number.
	EXPECT_LT(same, 20);
}

TEST(FpgenVariety, MixedDrawsDifferentFactorSets)
{
	VarietySet set(13, 19, 0, true, false, kNominal);
	FactorMask seen = 0;
	for (uint32_t f = 0; f < 30; ++f) {
		// Index 0 is enrolment, which never gets a probe factor.
		EXPECT_EQ(set.probeFactors(f, 0), 0u) << "enrolment stays nominal";
		const FactorMask m = set.probeFactors(f, kNominal);
		EXPECT_NE(m, 0u);
		// Probe mixes never carry finger factors; those come from fingerFactors() instead.
		EXPECT_EQ(m & VariationFactors::kFingerFactors, 0u);
		seen |= m | set.fingerFactors(f);
	}
	// Across 30 fingers the probe and finger draws together must reach every factor.
	EXPECT_EQ(seen, VariationFactors::kAll);
}

TEST(FpgenVariety, ParsesFactorListsAndConditions)
{
	FactorMask m = 0;
	bool mixed = true;
	ASSERT_TRUE(VariationFactors::parse("rotation,dry", &m, &mixed));
	EXPECT_EQ(m, only(Factor::Rotation) | only(Factor::Dry));
	EXPECT_FALSE(mixed);
	ASSERT_TRUE(VariationFactors::parse("mixed", &m, &mixed));
	EXPECT_TRUE(mixed);
	// An empty item, an empty list and an unknown name are each refused.
	EXPECT_FALSE(VariationFactors::parse("rotation,,dry", &m, &mixed));
	EXPECT_FALSE(VariationFactors::parse("", &m, &mixed));
	EXPECT_FALSE(VariationFactors::parse("damp", &m, &mixed));
	for (const char* c : { "nominal", "rotation", "overlap", "dry", "wet", "noise", "distortion", "mixed" }) {
		EXPECT_TRUE(VariationFactors::condition(c, &m, &mixed)) << c;
	}
	ASSERT_TRUE(VariationFactors::condition("noise", &m, &mixed));
	// The "noise" condition brings in fixed-pattern and shading variation as well as read-out
	// noise.
	EXPECT_EQ(m, only(Factor::Noise) | only(Factor::Pattern) | only(Factor::Shading));
	// Scar is a factor but not a condition name, so this lookup fails.
	EXPECT_FALSE(VariationFactors::condition("scar", &m, &mixed));
}

TEST(FpgenVariety, PairsDifferOnlyInTheirCondition)
{
	// A nominal count of 0 here; the pairs come from pair(), not from impression indices.
	VarietySet set(17, 29, 0, true, false, 0);
	for (PairKind kind : { PairKind::Wet, PairKind::Heavy, PairKind::Resolution }) {
		const auto pr = set.pair(5, kind);
		const ImpressionParams& a = pr.first.params;
		const ImpressionParams& b = pr.second.params;
		for (const Field& f : kFields) {
			const std::string name = f.name;
			// Wet pairs may differ in wetness and pools, heavy pairs in pressure; resolution pairs
			// own none of the listed values, so all of them must agree.
			const bool own = (kind == PairKind::Wet && (name == "wetness" || name == "wetPools")) ||
			                 (kind == PairKind::Heavy && name == "pressure");
			if (!own) {
				EXPECT_EQ(a.*f.member, b.*f.member) << name << " " << static_cast<int>(kind);
			}
		}
		EXPECT_EQ(a.seed, b.seed);
		// The first image of every pair is made without water.
		EXPECT_EQ(a.wetness, 0.0);
		ASSERT_EQ(pr.first.pixels.size(), pr.second.pixels.size());
		EXPECT_NE(pr.first.pixels, pr.second.pixels);
		switch (kind) {
		case PairKind::Wet: EXPECT_GT(darkShare(pr.second), darkShare(pr.first)); break;
		case PairKind::Heavy:
			EXPECT_GT(b.pressure, 0.6);
			EXPECT_LT(a.pressure, 0.0);
			EXPECT_GT(darkShare(pr.second), darkShare(pr.first));
			break;
		// The second image of a resolution pair must be clearly smoother, below 0.8 of the first's
		// roughness.
		case PairKind::Resolution: EXPECT_LT(roughness(pr.second), 0.8 * roughness(pr.first)); break;
		}
	}
}
