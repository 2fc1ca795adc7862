// The generator's building blocks: its own elementary functions, random
// source, orientation model and set-file header.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "DetMath.h"
#include "ImageSetFile.h"
#include "OrientationModel.h"
#include "Rng.h"

using namespace kvfpgen;

// Checks DetMath's sin, cos, exp and atan2 against the C library to 1e-12, including angles well
// past a full turn (-31.4, 40) and points in every quadrant, then pins edge cases.
TEST(FpgenDetMath, AgreesWithTheCLibrary)
{
	const double xs[] = { -31.4, -7.0, -3.2, -1.0, -0.3, 0.0, 1e-9, 0.5, 1.5707963, 2.9, 6.3, 40.0 };
	for (double x : xs) {
		EXPECT_NEAR(DetMath::sin(x), std::sin(x), 1e-12) << x;
		EXPECT_NEAR(DetMath::cos(x), std::cos(x), 1e-12) << x;
		// exp is compared as a ratio and only within ±20, since its absolute error grows with the
		// value (exp(20) is about 4.85e8).
		if (x > -20.0 && x < 20.0) {
			EXPECT_NEAR(DetMath::exp(x) / std::exp(x), 1.0, 1e-12) << x;
		}
	}
	const double pts[][2] = { { 1, 0 }, { 0, 1 }, { -1, 0 }, { 0, -1 }, { 3, 4 }, { -3, 4 }, { -3, -4 }, { 3, -4 },
		{ 1e-3, 5 }, { -7, 1e-3 }, { 0.2, 0.7 } };
	for (const auto& p : pts) {
		EXPECT_NEAR(DetMath::atan2(p[1], p[0]), std::atan2(p[1], p[0]), 1e-12) << p[0] << "," << p[1];
	}
	// The undefined direction at the origin is fixed at exactly 0.
	EXPECT_EQ(DetMath::atan2(0.0, 0.0), 0.0);
	EXPECT_EQ(DetMath::exp(-1000.0), 0.0);
	// Halves round away from zero (2.5 to 3, -2.5 to -3), while -2.4 still goes to -2.
	EXPECT_EQ(DetMath::roundToInt(2.5), 3);
	EXPECT_EQ(DetMath::roundToInt(-2.5), -3);
	EXPECT_EQ(DetMath::roundToInt(-2.4), -2);
}

TEST(FpgenRng, StreamsAreReproducibleAndIndependent)
{
	Rng a(42);
	Rng b(42);
	for (int i = 0; i < 100; ++i) {
		ASSERT_EQ(a.next(), b.next());
	}
	std::set<uint64_t> seeds;
	// 50 fingers times 4 indices give 200 derived seeds; the set size proves none collide.
	for (uint64_t f = 0; f < 50; ++f) {
		for (uint64_t i = 0; i < 4; ++i) {
			seeds.insert(Rng::derive(7, f, i));
		}
	}
	EXPECT_EQ(seeds.size(), 200u);

	// Draws from neighbouring seeds must not cluster: the first draw of
	// 500 consecutive streams fills all ten deciles.
	int deciles[10] = {};
	// 500 draws over ten deciles average 50 each; the 25 to 80 bounds leave room for ordinary
	// random spread.
	for (uint64_t f = 0; f < 500; ++f) {
		Rng r(Rng::derive(1, 99, f));
		++deciles[r.below(10)];
	}
	for (int d : deciles) {
		EXPECT_GT(d, 25);
		EXPECT_LT(d, 80);
	}
	Rng r(3);
	for (int i = 0; i < 1000; ++i) {
		// uniform is half-open: -2.0 may appear, 5.0 never.
		double u = r.uniform(-2.0, 5.0);
		ASSERT_GE(u, -2.0);
		ASSERT_LT(u, 5.0);
		ASSERT_LT(r.below(7), 7u);
	}
}

namespace {

// Poincare index of the orientation field along a circle: the summed turn
// of the ridge direction, in whole turns.
double poincareIndex(const OrientationModel& m, double cx, double cy, double radius)
{
	// A ridge direction is only defined modulo π, so each step's change is folded into (-π/2, π/2]
	// before summing.
	const int steps = 96;
	double total = 0.0;
	double prev = m.angleAt(cx + radius, cy);
	for (int i = 1; i <= steps; ++i) {
		double t = 2.0 * M_PI * i / steps;
		double a = m.angleAt(cx + radius * std::cos(t), cy + radius * std::sin(t));
		double d = a - prev;
		// Example: from 3.1 to 0.05 the raw change is -3.05; adding π gives about 0.09, the true
		// small turn.
		while (d > M_PI / 2) {
			d -= M_PI;
		}
		while (d <= -M_PI / 2) {
			d += M_PI;
		}
		total += d;
		prev = a;
	}
	// Dividing the summed turn by 2π gives whole turns: ±0.5 round a core or delta, 0 round an
	// ordinary point.
	return total / (2.0 * M_PI);
}

}  // namespace

TEST(FpgenOrientation, CoresAndDeltasAreHalfTurnsOfOppositeSign)
{
	Rng rng(5);
	// One core at (120, 100) and one delta at (190, 200), the points the circles below are centred
	// on.
	OrientationModel m({ { 120.0, 100.0 } }, { { 190.0, 200.0 } }, 0.0, 0.0, rng, 288.0, 320.0);
	double core = poincareIndex(m, 120.0, 100.0, 12.0);
	double delta = poincareIndex(m, 190.0, 200.0, 12.0);
	// The circle round (60, 260) with radius 12 encloses neither singular point.
	double plain = poincareIndex(m, 60.0, 260.0, 12.0);
	EXPECT_NEAR(std::fabs(core), 0.5, 1e-6);
	EXPECT_NEAR(core + delta, 0.0, 1e-6);
	EXPECT_NEAR(plain, 0.0, 1e-6);
	// Far from a core-delta pair the ridges run along the base direction.
	double far = m.angleAt(2000.0, -3000.0);
	// Angles near 0 and near π are the same direction modulo π, so the minimum of both distances
	// is tested.
	EXPECT_LT(std::min(far, M_PI - far), 0.05);
	for (int i = 0; i < 50; ++i) {
		double a = m.angleAt(i * 5.7, 300.0 - i * 6.1);
		// Every angle returned must lie in [0, π).
		ASSERT_GE(a, 0.0);
		ASSERT_LT(a, M_PI);
	}
}

TEST(FpgenOrientation, RandomFingersCoverEveryClass)
{
	std::set<int> classes;
	// Over 300 derived seeds all five classes must appear; whorls carry two cores and two deltas,
	// every other class one of each.
	for (uint64_t s = 0; s < 300; ++s) {
		Rng rng(Rng::derive(11, s));
		FingerClass c;
		OrientationModel m = OrientationModel::random(rng, 288.0, 320.0, &c);
		classes.insert(static_cast<int>(c));
		if (c == FingerClass::Whorl) {
			EXPECT_EQ(m.cores().size(), 2u);
			EXPECT_EQ(m.deltas().size(), 2u);
		} else {
			EXPECT_EQ(m.cores().size(), 1u);
			EXPECT_EQ(m.deltas().size(), 1u);
		}
	}
	EXPECT_EQ(classes.size(), 5u);
}

TEST(FpgenSetFile, HeaderRoundTripsAndRejectsForeignData)
{
	ImageSetHeader h;
	h.sensorType = 29;
	h.width = 120;
	h.height = 25;
	h.fingers = 100;
	h.impressions = 8;
	h.seed = 0x0123456789ABCDEFull;
	std::vector<uint8_t> bytes = ImageSetFile::encodeHeader(h);
	ASSERT_EQ(bytes.size(), ImageSetFile::kHeaderSize);
	// Little-endian fields at fixed offsets, as the scripts read them.
	EXPECT_EQ(bytes[8], 29);
	// Offsets follow the fixed little-endian layout: sensor type at 8, width at 12, fingers at 20.
	EXPECT_EQ(bytes[12], 120);
	EXPECT_EQ(bytes[20], 100);
	// Seed 0x0123456789ABCDEF spans bytes 28 to 35: its low byte 0xEF first, its high byte 0x01
	// last.
	EXPECT_EQ(bytes[28], 0xEF);
	EXPECT_EQ(bytes[35], 0x01);
	ImageSetHeader back;
	ASSERT_TRUE(ImageSetFile::decodeHeader(bytes.data(), bytes.size(), &back));
	EXPECT_EQ(back.sensorType, 29u);
	EXPECT_EQ(back.width, 120u);
	EXPECT_EQ(back.height, 25u);
	EXPECT_EQ(back.fingers, 100u);
	EXPECT_EQ(back.impressions, 8u);
	EXPECT_EQ(back.seed, h.seed);
	// One byte short of a full header must fail.
	EXPECT_FALSE(ImageSetFile::decodeHeader(bytes.data(), bytes.size() - 1, &back));
	// Changing the first byte must make decoding fail.
	bytes[0] = 'X';
	EXPECT_FALSE(ImageSetFile::decodeHeader(bytes.data(), bytes.size(), &back));
	EXPECT_FALSE(ImageSetFile::decodeHeader(nullptr, 64, &back));
}

TEST(FpgenSetFile, WholeSetGivesEachImageAndRejectsWrongSizes)
{
	// Fields in order: sensor type, width, height, fingers, impressions, seed.
	const ImageSetHeader h{ 19, 3, 2, 2, 3, 0 };  // type, 3 x 2 pixels, 2 fingers x 3 impressions
	std::vector<uint8_t> file = ImageSetFile::encodeHeader(h);
	// Images are finger-major, index = finger × 3 + impression: image(0, 1) is index 1 filled with
	// 11, image(1, 0) index 3 filled with 13.
	for (int i = 0; i < 6; ++i) {
		file.insert(file.end(), 6, static_cast<uint8_t>(10 + i));  // image i filled with 10 + i
	}
	ImageSetView view;
	std::string error;
	ASSERT_TRUE(ImageSetFile::decodeSet(file.data(), file.size(), &view, &error)) << error;
	EXPECT_EQ(view.header.impressions, 3u);
	EXPECT_EQ(view.imageSize(), 6u);
	// Finger 1, impression 2 is the last image; its last byte the file's last.
	EXPECT_EQ(view.image(0, 1)[0], 11);
	EXPECT_EQ(view.image(1, 0)[5], 13);
	EXPECT_EQ(view.image(1, 2), file.data() + file.size() - 6);

	struct Case {
		const char* what;
		std::vector<uint8_t> bytes;
	};
	std::vector<Case> bad;
	// The file must be exactly header plus width × height × fingers × impressions bytes.
	bad.push_back({ "one byte short", std::vector<uint8_t>(file.begin(), file.end() - 1) });
	std::vector<uint8_t> longer = file;
	longer.push_back(0);
	bad.push_back({ "one byte over", longer });
	bad.push_back({ "header only", ImageSetFile::encodeHeader(h) });
	ImageSetHeader none = h;
	none.fingers = 0;
	bad.push_back({ "no fingers", ImageSetFile::encodeHeader(none) });
	// Counts whose product wraps a 64-bit size must not pass as a small one.
	ImageSetHeader huge = h;
	huge.width = huge.height = huge.fingers = huge.impressions = 0xFFFFFFFFu;
	bad.push_back({ "wrapping counts", ImageSetFile::encodeHeader(huge) });
	ImageSetHeader wrap = h;
	// (2^16)^4 wraps to 0, so without a wrap check a header-only file would look the right size.
	wrap.width = wrap.height = wrap.fingers = wrap.impressions = 0x10000u;  // 2^64: wraps to 0
	bad.push_back({ "counts wrapping to zero", ImageSetFile::encodeHeader(wrap) });
	// A labelled header's magic is not accepted by decodeSet, even with a valid body.
	std::vector<uint8_t> labelled = ImageSetFile::encodeLabelledHeader(h);
	labelled.insert(labelled.end(), file.begin() + ImageSetFile::kHeaderSize, file.end());
	bad.push_back({ "labelled magic", labelled });
	bad.push_back({ "empty", {} });
	for (const Case& c : bad) {
		error.clear();
		EXPECT_FALSE(ImageSetFile::decodeSet(c.bytes.data(), c.bytes.size(), &view, &error)) << c.what;
		// Every rejection must also explain itself in error.
		EXPECT_FALSE(error.empty()) << c.what;
	}
}
