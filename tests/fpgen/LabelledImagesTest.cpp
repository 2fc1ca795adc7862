// Labelled images: the contact and damage maps agree with the condition an
// image was made for, the new degradations leave every other impression as
// it was, and the labelled set file lays its records out as documented.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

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
