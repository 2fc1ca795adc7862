// Comparisons that re-describe probe keypoints from the probe image: a
// turned neighbour in the second pass, and a virtual keypoint where the
// probe has none.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "PairTestUtil.h"
#include "g3_base.h"
#include "g3_conv.h"
#include "g3_descriptor.h"
#include "g3_fixed.h"

using namespace pairtest;

namespace {

constexpr int kW = 120, kH = 100;

std::vector<uint8_t> texture()
{
	std::vector<uint8_t> img(size_t(kW) * kH);
	for (int y = 0; y < kH; ++y)
		for (int x = 0; x < kW; ++x) {
			const double v = 128 + 60 * std::sin(0.35 * x + 0.2 * y) + 40 * std::sin(0.15 * x - 0.3 * y + 1) +
					 8 * std::sin(0.9 * x * y / 50.0);
			img[size_t(y) * kW + x] = uint8_t(std::lround(std::fmin(255, std::fmax(0, v))));
		}
	return img;
}

// The descriptor the descriptor stage gives at (x, y) with an angle, from
// the same smoothed image and gradients the matcher prepares.
void describe(const std::vector<uint8_t> &img, int x, int y, int angle, const g3_option *opt, uint8_t *out,
	      bool sobel = false)
{
	g3_extract_info info{};
	info.image = matrix_alloc(kW, kH);
	info.gx = matrix_alloc(kW, kH);
	info.gy = matrix_alloc(kW, kH);
	info.width = kW;
	info.height = kH;
	normalize_to(info.image->rows[0], img.data(), kW * kH);
	if (sobel)
		matrix_sobel(info.image, info.gx, info.gy);
	else
		matrix_scharr(info.image, info.gx, info.gy);
	g3_keypoint k{};
	k.angle = int16_t(angle);
	get_feature_data(&k, &info, x * 65536, y * 65536, opt);
	ASSERT_GE(k.angle, 0);
	std::memcpy(out, k.descriptor, G3_DESCRIPTOR_BYTES);
	matrix_free(info.image);
	matrix_free(info.gx);
	matrix_free(info.gy);
}

bool paired(const g3_match_detail &d, const g3_keypoint *r, const g3_keypoint *p, int distance)
{
	for (int i = 0; i < d.count; ++i)
		if (d.reference_points[i] == r)
			return d.probe_points[i] == p && d.distances[i] == distance;
	return false;
}

// Ten exact pairs away from (60, 50), where reference keypoint R sits; the
// probe carries the image.
struct Scene {
	std::vector<uint8_t> img = texture();
	Feature ref;
	Feature probe;

	explicit Scene(int extraProbe)
	{
		Feature base = randomFeature(10, 4242, kW, kH, 12);
		for (int i = 0; i < 10; ++i)
			if (std::abs(base->keypoints[i].x - 60) < 12 && std::abs(base->keypoints[i].y - 50) < 12)
				base->keypoints[i].x = base->keypoints[i].x < 60 ? 40 : 85;
		ref = emptyFeature(11, kW, kH);
		probe = emptyFeature(10 + extraProbe, kW, kH);
		g3_copy_features(ref.get(), base.get());
		g3_copy_features(probe.get(), base.get());
		g3_keypoint &R = addKeypoint(ref.get(), 60, 50, 77);
		R.response = 3456;
		probe->image = g3_clone_image(img.data(), kW, kH);
	}
	g3_keypoint &R() { return ref->keypoints[10]; }
};

// A probe keypoint beside R at (61, 50), turned by turn from R, with a
// random descriptor: it pairs only when described again.
void addTurnedNeighbour(Scene &s, int turn)
{
	std::mt19937 rng(8);
	g3_keypoint &N = addKeypoint(s.probe.get(), 61, 50, s.R().angle + turn);
	randomDescriptor(N.descriptor, rng);
}

// A weak probe keypoint far from everything: the free slot a virtual
// keypoint may take.
g3_keypoint &addFreeSlot(Feature &probe)
{
	std::mt19937 rng(9);
	g3_keypoint &slot = addKeypoint(probe.get(), 100, 85, 10);
	slot.response = 10;
	randomDescriptor(slot.descriptor, rng);
	return slot;
}

TEST(PairRedescribe, SecondPassDescribesATurnedNeighbourAgain)
{
	Option opt = optionFor(29); // re-describing on, Scharr gradients
	for (bool withImage : { true, false }) {
		Scene s(1);
		describe(s.img, 61, 50, s.R().angle, opt.get(), s.R().descriptor);
		addTurnedNeighbour(s, 40);
		if (!withImage) {
			KSFree(s.probe->image);
			s.probe->image = nullptr;
		}
		Detail d;
		int32_t score = 0;
		ASSERT_EQ(g3_match(s.ref.get(), s.probe.get(), opt.get(), &d.d, &score), 0);
		EXPECT_EQ(paired(d.d, &s.R(), &s.probe->keypoints[10], 0), withImage);
		EXPECT_EQ(d.d.count, withImage ? 11 : 10);
		EXPECT_EQ(score, d.d.count * 129);
	}
}

// With the Sobel operator configured the probe is described again from Sobel
// gradients.
// Stripes of period 4 beside the slow waves: a difference over two pixels
// does not see them, one over one pixel does.
std::vector<uint8_t> stripes()
{
	std::vector<uint8_t> img(size_t(kW) * kH);
	for (int y = 0; y < kH; ++y)
		for (int x = 0; x < kW; ++x) {
			const double v = 128 + 40 * std::sin(0.35 * x + 0.2 * y) + 50 * std::sin(M_PI * x / 2 + 0.4 * y);
			img[size_t(y) * kW + x] = uint8_t(std::lround(std::fmin(255, std::fmax(0, v))));
		}
	return img;
}

TEST(PairRedescribe, SecondPassUsesTheConfiguredGradients)
{
	Option opt = optionFor(29);
	opt->opt_gradient_operator = 2;
	Scene s(1);
	s.img = stripes();
	KSFree(s.probe->image);
	s.probe->image = g3_clone_image(s.img.data(), kW, kH);
	describe(s.img, 61, 50, s.R().angle, opt.get(), s.R().descriptor, true);
	addTurnedNeighbour(s, 40);
	Detail d;
	int32_t score = 0;
	ASSERT_EQ(g3_match(s.ref.get(), s.probe.get(), opt.get(), &d.d, &score), 0);
	EXPECT_TRUE(paired(d.d, &s.R(), &s.probe->keypoints[10], 0));
}

// A neighbour turned by exactly the angle tolerance (8) is compared as it
// is, not described again.
TEST(PairRedescribe, NeighbourWithinTheAngleToleranceKeepsItsDescriptor)
{
	Option opt = optionFor(29);
	Scene s(1);
	describe(s.img, 61, 50, s.R().angle, opt.get(), s.R().descriptor);
	addTurnedNeighbour(s, 8);
	Detail d;
	int32_t score = 0;
	ASSERT_EQ(g3_match(s.ref.get(), s.probe.get(), opt.get(), &d.d, &score), 0);
	EXPECT_EQ(d.d.count, 10);
}

// Ten exact pairs kept at least 14 pixels from every given reference
// position, and one reference keypoint described from the image at each.
struct SceneWith {
	std::vector<uint8_t> img = texture();
	Feature ref;
	Feature probe;

	SceneWith(const std::vector<std::pair<int, int>> &at, int extraProbe, const g3_option *opt)
	{
		Feature pool = randomFeature(25, 777, kW, kH, 10);
		ref = emptyFeature(10 + int(at.size()), kW, kH);
		probe = emptyFeature(10 + extraProbe, kW, kH);
		for (int i = 0; i < pool->keypoint_count && ref->keypoint_count < 10; ++i) {
			const g3_keypoint &k = pool->keypoints[i];
			bool clear = true;
			for (const auto &p : at)
				clear = clear && (std::abs(k.x - p.first) >= 14 || std::abs(k.y - p.second) >= 14);
			if (!clear)
				continue;
			ref->keypoints[ref->keypoint_count++] = k;
			probe->keypoints[probe->keypoint_count++] = k;
		}
		EXPECT_EQ(ref->keypoint_count, 10);
		for (const auto &p : at) {
			g3_keypoint &R = addKeypoint(ref.get(), p.first, p.second, 77);
			R.response = 3456;
			describe(img, p.first, p.second, R.angle, opt, R.descriptor);
		}
		probe->image = g3_clone_image(img.data(), kW, kH);
	}
};

// Virtual keypoints keep round(1.41421 x 9) = 13 pixels from the edges: a
// reference keypoint 12 pixels in gets none, one 13 pixels in gets one.
TEST(PairRedescribe, VirtualKeypointsKeepThirteenPixelsFromTheEdge)
{
	Option opt = optionFor(0);
	opt->opt_match_redescribe = 1;
	for (const int x : { 12, 13 }) {
		SceneWith s({ { x, 50 } }, 1, opt.get());
		addFreeSlot(s.probe);
		Detail d;
		int32_t score = 0;
		ASSERT_EQ(g3_match(s.ref.get(), s.probe.get(), opt.get(), &d.d, &score), 0);
		EXPECT_EQ(d.d.count, x == 13 ? 11 : 10) << x;
	}
}

// A probe keypoint within 3 pixels pairs when its distance is at or below
// the strict distance (230 with strict scale 2048).
TEST(PairRedescribe, CloseProbeKeypointAtTheStrictDistancePairs)
{
	Option opt = optionFor(0);
	opt->opt_match_redescribe = 1;
	opt->opt_strict_scale = 2048;
	Scene s(1);
	std::mt19937 rng(10);
	randomDescriptor(s.R().descriptor, rng);
	g3_keypoint &N = addKeypoint(s.probe.get(), 61, 50, s.R().angle);
	std::memcpy(N.descriptor, s.R().descriptor, sizeof N.descriptor);
	flipBits(N.descriptor, 230, rng);
	Detail d;
	int32_t score = 0;
	ASSERT_EQ(g3_match(s.ref.get(), s.probe.get(), opt.get(), &d.d, &score), 0);
	EXPECT_TRUE(paired(d.d, &s.R(), &s.probe->keypoints[10], 230));
}

// With one free slot, the reference keypoint of the higher count gets it.
TEST(PairRedescribe, HigherCountsTakeTheSlotFirst)
{
	Option opt = optionFor(0);
	opt->opt_match_redescribe = 1;
	SceneWith s({ { 60, 50 }, { 60, 28 } }, 1, opt.get());
	s.ref->keypoints[11].ref_count = 5;
	g3_keypoint &slot = addFreeSlot(s.probe);
	Detail d;
	int32_t score = 0;
	ASSERT_EQ(g3_match(s.ref.get(), s.probe.get(), opt.get(), &d.d, &score), 0);
	EXPECT_EQ(d.d.count, 11);
	EXPECT_TRUE(paired(d.d, &s.ref->keypoints[11], &s.probe->keypoints[10], 0));
	EXPECT_EQ(slot.y, 28);
}

// A stand-in for the learned descriptor: bit i tells whether patch byte i
// exceeds the byte 37 places further on.
int patchSigns(const uint8_t *patch, int side, const ml_weight_table *, uint8_t *out, uint8_t *)
{
	const int n = side * side;
	for (int i = 0; i < 128; ++i)
		if (patch[i % n] > patch[(i + 37) % n])
			out[i / 8] |= uint8_t(1u << (i % 8));
	return 0;
}

TEST(PairRedescribe, LearnedDescriptorsAreDescribedFromTheByteImage)
{
	Option opt = optionFor(0);
	opt->opt_ml_descriptor = 1;
	opt->opt_descriptor_fn = patchSigns;
	opt->opt_match_redescribe = 2;
	opt->opt_max_distance = 20; // random 128-bit descriptors stay apart
	Scene s(1);
	{
		g3_extract_info info{};
		info.byte_image = G3AllocByteImage(kW, kH);
		std::memcpy(info.byte_image[0], s.img.data(), s.img.size());
		info.width = kW;
		info.height = kH;
		g3_keypoint k{};
		k.angle = s.R().angle;
		get_feature_data_ML(&k, &info, 61 * 65536, 50 * 65536, opt.get());
		ASSERT_GE(k.angle, 0);
		std::memcpy(s.R().descriptor, k.descriptor, sizeof k.descriptor);
		G3FreeImage(info.byte_image);
	}
	addTurnedNeighbour(s, 40);
	Detail d;
	int32_t score = 0;
	ASSERT_EQ(g3_match(s.ref.get(), s.probe.get(), opt.get(), &d.d, &score), 0);
	EXPECT_TRUE(paired(d.d, &s.R(), &s.probe->keypoints[10], 0));
	EXPECT_EQ(d.d.count, 11);
	EXPECT_EQ(score, 11 * 129);
}

TEST(PairRedescribe, VirtualKeypointWhereTheProbeHasNone)
{
	Option opt = optionFor(0);
	opt->opt_match_redescribe = 1;
	Scene s(1);
	describe(s.img, 60, 50, s.R().angle, opt.get(), s.R().descriptor);
	g3_keypoint &slot = addFreeSlot(s.probe);
	Detail d;
	int32_t score = 0;
	ASSERT_EQ(g3_match(s.ref.get(), s.probe.get(), opt.get(), &d.d, &score), 0);
	ASSERT_EQ(d.d.count, 11);
	EXPECT_TRUE(paired(d.d, &s.R(), &s.probe->keypoints[10], 0));
	EXPECT_EQ(slot.x, 60);
	EXPECT_EQ(slot.y, 50);
	EXPECT_EQ(slot.response, 3456);
	EXPECT_EQ(slot.angle, s.R().angle);
	EXPECT_EQ(score, 11 * 129);
}

TEST(PairRedescribe, NoFreeSlotEndsTheVirtualExtension)
{
	Option opt = optionFor(0);
	opt->opt_match_redescribe = 1;
	Scene s(0);
	describe(s.img, 60, 50, s.R().angle, opt.get(), s.R().descriptor);
	Detail d;
	int32_t score = 0;
	ASSERT_EQ(g3_match(s.ref.get(), s.probe.get(), opt.get(), &d.d, &score), 0);
	EXPECT_EQ(d.d.count, 10);
	EXPECT_EQ(score, 10 * 129);
}

TEST(PairRedescribe, AllocationFailuresWhilePreparingTheImageSkipOnlyTheRedescription)
{
	Option opt = optionFor(29);
	bool sawSkip = false, sawPair = false;
	for (long k = 0; k < 60 && !sawPair; ++k) {
		Scene s(1);
		describe(s.img, 61, 50, s.R().angle, opt.get(), s.R().descriptor);
		addTurnedNeighbour(s, 40);
		Detail d;
		int32_t score = 0;
		KSAllocFailAfter(k);
		const int rc = g3_match(s.ref.get(), s.probe.get(), opt.get(), &d.d, &score);
		KSAllocFailAfter(-1);
		if (rc != 0) {
			ASSERT_EQ(rc, -1000);
			continue;
		}
		if (d.d.count == 10)
			sawSkip = true;
		else
			sawPair = paired(d.d, &s.R(), &s.probe->keypoints[10], 0);
	}
	EXPECT_TRUE(sawSkip);
	EXPECT_TRUE(sawPair);
}

} // namespace
