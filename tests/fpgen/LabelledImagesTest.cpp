// Labelled images: the contact and damage maps agree with the condition an
// image was made for, the new degradations leave every other impression as
// it was, and the labelled set file lays its records out as documented.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>
#include <string>

#include "FingerprintGenerator.h"
#include "ImageSetFile.h"
#include "ImpressionRenderer.h"

using namespace kvfpgen;

namespace {

double mean(const std::vector<uint8_t>& v)
{
	double s = 0.0;
	for (uint8_t b : v) {
		s += b;
	}
	return v.empty() ? 0.0 : s / double(v.size());
}

}  // namespace

TEST(FpgenLabelled, MapsFollowTheCondition)
{
	for (int type : { 19, 29 }) {
		FingerprintGenerator gen(23, type);
		SCOPED_TRACE(type);
		const LabelledImpression blank = gen.labelled(0, Condition::Blank, 0.8);
		EXPECT_EQ(mean(blank.maps.contact), 0.0);
		EXPECT_EQ(mean(blank.maps.damage), 0.0);
		const LabelledImpression clean = gen.labelled(1, Condition::Clean, 0.0);
		EXPECT_GT(mean(clean.maps.contact), 0.8 * 255);
		EXPECT_LT(mean(clean.maps.damage), 0.08 * 255);
		// Partial contact: part of the window untouched, and there the
		// image is the bright empty sensor.
		const LabelledImpression partial = gen.labelled(2, Condition::Partial, 1.0);
		EXPECT_LT(mean(partial.maps.contact), 0.7 * 255);
		EXPECT_GT(mean(partial.maps.contact), 0.02 * 255);
		double off = 0.0, on = 0.0;
		int nOff = 0, nOn = 0;
		for (size_t i = 0; i < partial.image.pixels.size(); ++i) {
			if (partial.maps.contact[i] == 0) {
				off += partial.image.pixels[i];
				++nOff;
			} else if (partial.maps.contact[i] == 255) {
				on += partial.image.pixels[i];
				++nOn;
			}
		}
		ASSERT_GT(nOff, 0);
		ASSERT_GT(nOn, 0);
		EXPECT_GT(off / nOff, on / nOn + 40.0);
		// Water pools: damaged, and darker there than the clean finger.
		const LabelledImpression wet = gen.labelled(1, Condition::Wet, 0.8);
		EXPECT_GT(mean(wet.maps.damage), 0.4 * 255);
		EXPECT_LT(mean(wet.image.pixels), mean(clean.image.pixels));
		// The same index and condition give the same bytes.
		const LabelledImpression again = gen.labelled(1, Condition::Wet, 0.8);
		EXPECT_EQ(again.image.pixels, wet.image.pixels);
		EXPECT_EQ(again.maps.damage, wet.maps.damage);
	}
}

TEST(FpgenLabelled, DegradationsAtRestChangeNothing)
{
	FingerprintGenerator gen(5, 29);
	Impression plain = gen.impression(3, 1);
	// Asking for the maps does not move a pixel.
	ImpressionMaps maps;
	const std::vector<uint8_t> withMaps = ImpressionRenderer::render(gen.master(3), plain.params, gen.window(), &maps);
	EXPECT_EQ(withMaps, plain.pixels);
	EXPECT_EQ(maps.contact.size(), plain.pixels.size());
	// An offset moves the frame by its grey levels (up to the clipping).
	ImpressionParams shifted = plain.params;
	shifted.offset = -20.0;
	const std::vector<uint8_t> darker = ImpressionRenderer::render(gen.master(3), shifted, gen.window());
	EXPECT_NEAR(mean(plain.pixels) - mean(darker), 20.0, 1.0);
}

TEST(FpgenSetFile, LabelledRecordLayout)
{
	FingerprintGenerator gen(2, 19);
	const LabelledImpression im = gen.labelled(6, Condition::Scar, 1.0);
	ImageSetHeader h;
	h.sensorType = 19;
	h.width = 57;
	h.height = 46;
	h.fingers = 1;
	h.impressions = 1;
	const std::vector<uint8_t> head = ImageSetFile::encodeLabelledHeader(h);
	ASSERT_EQ(head.size(), ImageSetFile::kHeaderSize);
	EXPECT_EQ(std::memcmp(head.data(), "KVFPLAB1", 8), 0);
	ImageSetHeader back;
	EXPECT_FALSE(ImageSetFile::decodeHeader(head.data(), head.size(), &back));  // not an image set
	const std::vector<uint8_t> rec = ImageSetFile::encodeLabelledRecord(im);
	const size_t plane = 57 * 46;
	ASSERT_EQ(rec.size(), 4 + 3 * plane);
	EXPECT_EQ(rec[0], static_cast<uint8_t>(Condition::Scar));
	EXPECT_EQ(rec[1], 255);
	EXPECT_EQ(std::vector<uint8_t>(rec.begin() + 4, rec.begin() + 4 + plane), im.image.pixels);
	EXPECT_EQ(std::vector<uint8_t>(rec.begin() + 4 + plane, rec.begin() + 4 + 2 * plane), im.maps.contact);
	EXPECT_EQ(std::vector<uint8_t>(rec.begin() + 4 + 2 * plane, rec.end()), im.maps.damage);
}

namespace {

// Spread (largest minus smallest) of the row means (rows = true) or the
// column means of a frame.
double lineMeanSpread(const std::vector<uint8_t>& px, int w, int h, bool rows)
{
	const int lines = rows ? h : w, along = rows ? w : h;
	double lo = 1e9, hi = -1e9;
	for (int i = 0; i < lines; ++i) {
		double s = 0.0;
		for (int j = 0; j < along; ++j) {
			s += px[rows ? size_t(i) * size_t(w) + size_t(j) : size_t(j) * size_t(w) + size_t(i)];
		}
		s /= along;
		lo = s < lo ? s : lo;
		hi = s > hi ? s : hi;
	}
	return hi - lo;
}

double spread(const std::vector<uint8_t>& px)
{
	const double m = mean(px);
	double s = 0.0;
	for (uint8_t b : px) {
		s += (b - m) * (b - m);
	}
	return px.empty() ? 0.0 : std::sqrt(s / double(px.size()));
}

}  // namespace

TEST(FpgenLabelled, EmptyFramesSitAtTheirGreyLevel)
{
	for (int type : { 19, 29 }) {
		FingerprintGenerator gen(41, type);
		const int w = gen.window().width, h = gen.window().height;
		for (int k = 0; k < kEmptyKindCount; ++k) {
			const EmptyKind kind = static_cast<EmptyKind>(k);
			for (double grey : { 0.0, 30.0, 97.0, 160.0, 225.0, 255.0 }) {
				SCOPED_TRACE(std::string(EmptyFrame::name(kind)) + " type " + std::to_string(type) + " grey " +
				    std::to_string(grey));
				const LabelledImpression e = gen.empty(7, kind, grey);
				ASSERT_EQ(e.image.pixels.size(), size_t(w) * size_t(h));
				EXPECT_EQ(e.condition, Condition::Empty);
				EXPECT_NEAR(e.severity, grey / 255.0, 1e-9);
				EXPECT_EQ(mean(e.maps.contact), 0.0);
				EXPECT_EQ(mean(e.maps.damage), 0.0);
				// Clipping at the ends of the range moves the mean a little.
				const double tolerance = (grey == 0.0 || grey == 255.0) ? 12.0 : 3.0;
				EXPECT_NEAR(mean(e.image.pixels), grey, tolerance);
				EXPECT_EQ(gen.empty(7, kind, grey).image.pixels, e.image.pixels);
				EXPECT_NE(gen.empty(8, kind, grey).image.pixels, e.image.pixels);
			}
		}
	}
}

TEST(FpgenLabelled, EmptyFrameKindsLookTheirPart)
{
	FingerprintGenerator gen(43, 19);
	const int w = gen.window().width, h = gen.window().height;
	int flatQuiet = 0, gradientTilted = 0, bandingStriped = 0, patternColumns = 0;
	for (uint32_t i = 0; i < 12; ++i) {
		const auto flat = gen.empty(i, EmptyKind::Flat, 120.0).image.pixels;
		const auto tilt = gen.empty(i, EmptyKind::Gradient, 120.0).image.pixels;
		const auto band = gen.empty(i, EmptyKind::Banding, 120.0).image.pixels;
		const auto pattern = gen.empty(i, EmptyKind::Pattern, 120.0).image.pixels;
		// A flat frame's lines all sit at the level: their means differ by
		// no more than the read-out noise of a line's pixels allows.
		const double sd = spread(flat);
		flatQuiet += lineMeanSpread(flat, w, h, true) < 7.0 * sd / std::sqrt(double(w)) &&
		             lineMeanSpread(flat, w, h, false) < 7.0 * sd / std::sqrt(double(h));
		// A tilt: one half of the frame lighter than the other along the
		// rows or the columns.
		gradientTilted += lineMeanSpread(tilt, w, h, true) > 6.0 || lineMeanSpread(tilt, w, h, false) > 6.0;
		// Stripes: whole lines lighter or darker.
		bandingStriped += lineMeanSpread(band, w, h, true) > 6.0 || lineMeanSpread(band, w, h, false) > 6.0;
		// Fixed pattern: columns differ.
		patternColumns += lineMeanSpread(pattern, w, h, false) > 8.0;
	}
	EXPECT_EQ(flatQuiet, 12);
	EXPECT_GE(gradientTilted, 11);
	EXPECT_GE(bandingStriped, 11);
	EXPECT_EQ(patternColumns, 12);
}

// An empty sensor reads out as noisily as one under a finger: a few grey
// levels on every frame, and now and then a noisy read-out of many.
TEST(FpgenLabelled, EmptyFramesCarryAFingersReadOutNoise)
{
	for (int type : { 19, 29 }) {
		FingerprintGenerator gen(53, type);
		double quietest = 1e9;
		int noisy = 0;
		for (uint32_t i = 0; i < 80; ++i) {
			const double sd = spread(gen.empty(i, EmptyKind::Flat, 128.0).image.pixels);
			quietest = sd < quietest ? sd : quietest;
			noisy += sd >= 6.0;
		}
		EXPECT_GE(quietest, 1.8) << "type " << type;
		EXPECT_GE(noisy, 1) << "type " << type;
		EXPECT_LE(noisy, 20) << "type " << type;
	}
}

TEST(FpgenLabelled, EmptyConditionTakesItsLevelFromTheSeverity)
{
	FingerprintGenerator gen(47, 29);
	for (double s : { 0.1, 0.5, 0.9 }) {
		const LabelledImpression e = gen.labelled(3, Condition::Empty, s);
		EXPECT_EQ(e.condition, Condition::Empty);
		EXPECT_NEAR(mean(e.image.pixels), 255.0 * s, 3.0);
		EXPECT_EQ(mean(e.maps.contact), 0.0);
	}
	EXPECT_STREQ(ConditionSampler::name(Condition::Empty), "empty");
}
