// Enrolment of generated impressions of one finger through extraction,
// admission and the final merge: held-out impressions of the finger match
// the template far above the threshold, other fingers do not, and learning
// a matching probe never lowers its score.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "../kernel/FeatureTestUtil.h"
#include "FingerprintGenerator.h"
#include "g3_base.h"
#include "g3_enroll_env.h"
#include "g3_extract.h"
#include "g3_feature_codec.h"
#include "g3_learn.h"
#include "g3_match.h"
#include "g3_merge.h"
#include "g3_pair.h"

namespace {

constexpr uint64_t kSeed = 0x5eed;

struct Sensor {
	int type;
	int samples;
};

class GeneratedEnrolment : public ::testing::TestWithParam<Sensor> {
protected:
	void SetUp() override { opt = g3test::optionFor(GetParam().type); }

	// noise > 0: the same impression with that much sensor noise and
	// read-out stripes.
	g3test::Feature extract(uint32_t finger, uint32_t index, double noise = 0.0)
	{
		kvfpgen::Impression im = gen.impression(finger, index);
		if (noise > 0.0) {
			kvfpgen::ImpressionParams params = im.params;
			params.noise = noise;
			params.banding = 5.0;
			im = gen.impression(finger, params);
		}
		uint8_t **image = G3AllocByteImage(im.width, im.height);
		std::memcpy(image[0], im.pixels.data(), im.pixels.size());
		g3_feature *f = nullptr;
		const int rc = g3_extract(image, im.width, im.height, &f, opt.get());
		G3FreeImage(image);
		EXPECT_EQ(rc, 0) << finger << " " << index;
		return g3test::Feature(f);
	}

	// Enrolment runs with the decision mode held at 0, as the enrolment
	// entry point does.
	g3test::Enroll enrol(uint32_t finger, double noise = 0.0, int samples = 0)
	{
		const int mode = opt->opt_decision_mode;
		opt->opt_decision_mode = 0;
		g3_enroll_environment *env = g3_enroll_init(opt.get());
		for (int i = 0; i < (samples > 0 ? samples : GetParam().samples); ++i) {
			g3test::Feature f = extract(finger, uint32_t(i), noise);
			if (!f)
				continue;
			int out = 0;
			const int rc = g3_enroll_add_feature(f.get(), env, &out, opt.get());
			EXPECT_TRUE(rc == G3_ENROLL_ACCEPTED || rc == G3_ENROLL_REDUNDANT) << i << " " << rc;
		}
		g3test::Enroll t(g3_enroll_final(env, opt.get()));
		opt->opt_decision_mode = mode;
		return t;
	}

	int score(g3_enroll_feature *t, g3_feature *probe, g3_match_detail_list *list = nullptr)
	{
		int s = -1;
		EXPECT_EQ(g3_match_enroll(t, probe, list, opt.get(), &s), 0);
		return s;
	}

	// Three extracted features of a finger with image, mask map and
	// uniqueness map each. Sensors whose extraction keeps no image or mask
	// map get them from the impression's pixels, so that a container of
	// them holds every part a record can have.
	g3test::Enroll recordsWithImages(uint32_t finger)
	{
		g3_enroll_feature *raw = nullptr;
		for (uint32_t i = 0; i < 3; ++i) {
			const kvfpgen::Impression im = gen.impression(finger, i);
			g3test::Feature f = extract(finger, i);
			if (!f)
				break;
			const size_t pixels = size_t(f->width) * f->height;
			if (!f->image) {
				f->image = static_cast<uint8_t *>(KSAlloc(pixels));
				if (!f->image)
					break;
				for (size_t p = 0; p < pixels; ++p)
					f->image[p] = im.pixels[p % im.pixels.size()];
			}
			if (!f->mask_map) {
				f->mask_width = 13;
				f->mask_height = 7; // 91 cells: the last bit byte is padded
				f->mask_map = G3CAllocByteImage(f->mask_width, f->mask_height);
				if (!f->mask_map)
					break;
				for (int c = 0; c < f->mask_width * f->mask_height; ++c)
					f->mask_map[0][c] = uint8_t(im.pixels[size_t(c) * 31 % im.pixels.size()] > 128);
			}
			if (create_uniqueness_map(f.get()) != 0 || !f->uniqueness_map ||
			    g3_append_feature_plus(&raw, f.get()) != 0)
				break;
		}
		g3test::Enroll out(raw);
		if (!out || out->feature_count != 3) {
			ADD_FAILURE() << "could not make the records of finger " << finger;
			return nullptr;
		}
		return out;
	}

	// The final template of finger 1 and a container with images and maps of
	// finger 2, each with the one-shot writer's bytes: what the piecewise
	// writer's pieces must join to.
	struct Written {
		g3test::Enroll feature;
		std::vector<uint8_t> oneShot;
	};
	std::vector<Written> containersToWrite()
	{
		std::vector<Written> out;
		g3test::Enroll made[] = { enrol(1), recordsWithImages(2) };
		for (g3test::Enroll &e : made) {
			uint8_t *bytes = nullptr;
			int length = 0;
			if (!e || g3_compress_enroll_feature(e.get(), &bytes, &length, opt.get()) != 0) {
				ADD_FAILURE() << "no container to write";
				return {};
			}
			out.push_back({ std::move(e), std::vector<uint8_t>(bytes, bytes + length) });
			KSFree(bytes);
		}
		return out;
	}

	g3test::Option opt;
	kvfpgen::FingerprintGenerator gen{ kSeed, GetParam().type };
};

TEST_P(GeneratedEnrolment, HeldOutImpressionsMatchAndOtherFingersDoNot)
{
	g3test::Enroll t = enrol(1);
	ASSERT_TRUE(t);
	ASSERT_GE(t->feature_count, 1);
	const int threshold = opt->opt_match_threshold;
	for (uint32_t index : { 40u, 41u }) {
		g3test::Feature probe = extract(1, index);
		ASSERT_TRUE(probe);
		EXPECT_GT(score(t.get(), probe.get()), 2 * threshold) << index;
	}
	for (uint32_t finger : { 2u, 3u }) {
		g3test::Feature probe = extract(finger, 40);
		ASSERT_TRUE(probe);
		EXPECT_LT(score(t.get(), probe.get()), threshold) << finger;
	}
}

TEST_P(GeneratedEnrolment, TheFinalTemplatePacksAndScoresTheSameUnpacked)
{
	g3test::Enroll t = enrol(1);
	ASSERT_TRUE(t);
	uint8_t *bytes = nullptr;
	int length = 0;
	ASSERT_EQ(g3_compress_enroll_feature(t.get(), &bytes, &length, opt.get()), 0);
	g3test::Enroll back(g3_alloc_enroll_feature(G3_MAX_SUB_FEATURES));
	const int rc = g3_decompress_enroll_feature(back.get(), bytes, size_t(length), opt.get());
	KSFree(bytes);
	ASSERT_EQ(rc, 0);
	g3test::Feature probe = extract(1, 43);
	ASSERT_TRUE(probe);
	EXPECT_EQ(score(back.get(), probe.get()), score(t.get(), probe.get()));
}

// Joins the pieces of the piecewise writer run with buffers of `piece`
// bytes; every call but the last must fill its piece past the point where
// nothing more could start.
std::vector<uint8_t> joinPieces(const g3_enroll_feature *e, int piece, const g3_option *opt)
{
	std::vector<uint8_t> out;
	std::vector<uint8_t> buffer(size_t(piece), 0xEE);
	g3_enroll_write_progress progress{};
	for (int call = 0; call < 100000; ++call) {
		const int rc = g3_compress_enroll_feature_multiple_step(e, buffer.data(), piece, &progress, opt);
		EXPECT_TRUE(rc == 0 || rc == 1) << rc;
		if (rc < 0)
			return {};
		EXPECT_GE(progress.piece_bytes, 0);
		out.insert(out.end(), buffer.begin(), buffer.begin() + progress.piece_bytes);
		EXPECT_EQ(progress.total, int32_t(out.size()));
		if (rc == 0)
			return out;
		// At most 32767 bytes go into one piece.
		EXPECT_GT(progress.piece_bytes, std::min(piece, 32767) - 70) << "piece ended early at call " << call;
	}
	ADD_FAILURE() << "the writer never finished";
	return {};
}

// The pieces of the piecewise writer, joined, are the one-shot writer's
// bytes: for the final template and for a container of the extracted
// features with their images and maps, at piece sizes that cut the head,
// the entries and the images at many places.
TEST_P(GeneratedEnrolment, PiecewiseWriterJoinsToTheOneShotBytes)
{
	const std::vector<Written> containers = containersToWrite();
	ASSERT_EQ(containers.size(), 2u);
	for (const Written &w : containers) {
		const g3_enroll_feature *e = w.feature.get();
		const std::vector<uint8_t> &oneShot = w.oneShot;
		std::vector<int> pieces = { 200, 997, 4096, 40000 };
		for (int piece = 128; piece < 144; ++piece)
			pieces.push_back(piece);
		for (int piece : pieces) {
			SCOPED_TRACE(piece);
			EXPECT_EQ(joinPieces(e, piece, opt.get()), oneShot);
		}
	}
}

// The indivisible spans of an 'E' container, read from its bytes as the
// format lays them out: the 40-byte head, every 'G' record head (11 bytes)
// and every keypoint entry (8 bytes and the descriptor). Image and map bytes
// may be cut anywhere.
struct Span {
	size_t begin, end;
};

std::vector<Span> wholeSpans(const std::vector<uint8_t> &c, bool learnedDescriptors)
{
	const auto le16 = [&](size_t at) { return size_t(c.at(at)) | size_t(c.at(at + 1)) << 8; };
	std::vector<Span> spans{ { 0, 40 } };
	const size_t records = le16(2);
	size_t at = 40;
	for (size_t r = 0; r < records; ++r) {
		EXPECT_EQ(c.at(at), 'G') << "record " << r << " at " << at;
		const uint8_t version = c.at(at + 1);
		const size_t n = le16(at + 2), width = le16(at + 4), height = le16(at + 6);
		const size_t type = c.at(at + 8);
		const size_t descriptor = learnedDescriptors ? 16 : (type * 162 + 7) / 8;
		spans.push_back({ at, at + 11 });
		at += 11;
		for (size_t k = 0; k < n; ++k, at += 8 + descriptor)
			spans.push_back({ at, at + 8 + descriptor });
		if ((version & 0x80) || (version & 0x0F) == 3)
			at += width * height;
		if (version & 0x40)
			at += 2 + (size_t(c.at(at)) * c.at(at + 1) + 7) / 8;
		if (version & 0x20)
			at += 2 + size_t(c.at(at)) * c.at(at + 1);
	}
	EXPECT_EQ(at, c.size()) << "the container's records do not end where its bytes do";
	return spans;
}

// At every piece size from the least up to several entries' worth, the
// pieces join to the one-shot bytes, no record head or keypoint entry is cut
// between two pieces, and a piece ends short only where the next head or
// entry no longer fits in what is left of it.
TEST_P(GeneratedEnrolment, PiecewiseWriterNeverCutsAHeadOrEntryAtAnyPieceSize)
{
	const std::vector<Written> containers = containersToWrite();
	ASSERT_EQ(containers.size(), 2u);
	for (const Written &w : containers) {
		const g3_enroll_feature *e = w.feature.get();
		const std::vector<uint8_t> &oneShot = w.oneShot;
		const std::vector<Span> spans = wholeSpans(oneShot, opt->opt_ml_descriptor != 0);
		// The first piece size that goes wrong says enough.
		for (int piece = G3_ENROLL_PIECE_MIN; piece < 700 && !HasFailure(); ++piece) {
			SCOPED_TRACE(piece);
			std::vector<uint8_t> joined;
			std::vector<uint8_t> buffer(size_t(piece), 0xEE);
			g3_enroll_write_progress progress{};
			size_t next = 0; // the first span that does not end before the piece's end
			int rc = 1;
			for (int call = 0; rc == 1 && call < 10000; ++call) {
				rc = g3_compress_enroll_feature_multiple_step(e, buffer.data(), piece, &progress, opt.get());
				ASSERT_TRUE(rc == 0 || rc == 1) << rc;
				ASSERT_GE(progress.piece_bytes, 0);
				ASSERT_LE(progress.piece_bytes, piece);
				joined.insert(joined.end(), buffer.begin(), buffer.begin() + progress.piece_bytes);
				if (rc == 0)
					break;
				const size_t end = joined.size();
				while (next < spans.size() && spans[next].end <= end)
					++next;
				const bool inSpan = next < spans.size() && spans[next].begin < end;
				EXPECT_FALSE(inSpan) << "piece " << call << " cuts the span " << spans[next].begin << ".."
						     << spans[next].end;
				if (progress.piece_bytes < piece) {
					const bool atSpan = next < spans.size() && spans[next].begin == end;
					ASSERT_TRUE(atSpan) << "piece " << call << " ended short inside image or map bytes";
					EXPECT_GT(spans[next].end - spans[next].begin, size_t(piece - progress.piece_bytes))
						<< "piece " << call << " ended short although the next span fits";
				}
			}
			EXPECT_EQ(rc, 0);
			EXPECT_TRUE(joined == oneShot) << "the pieces do not join to the one-shot bytes";
		}
	}
}

TEST_P(GeneratedEnrolment, PiecewiseWriterRefusesWhatTheOneShotWriterRefuses)
{
	g3test::Enroll t = enrol(1);
	ASSERT_TRUE(t);
	std::vector<uint8_t> buffer(256);
	g3_enroll_write_progress progress{};
	EXPECT_EQ(g3_compress_enroll_feature_multiple_step(t.get(), buffer.data(), 127, &progress, opt.get()), -1002);
	EXPECT_EQ(g3_compress_enroll_feature_multiple_step(nullptr, buffer.data(), 256, &progress, opt.get()), -1002);
	EXPECT_EQ(g3_compress_enroll_feature_multiple_step(t.get(), buffer.data(), 256, nullptr, opt.get()), -1002);
	EXPECT_EQ(progress.total, 0);

	// A keypoint of kind 2 at the end of the last record: both writers fail,
	// the piecewise one only when it reaches the keypoint, after writing
	// every byte before it as the one-shot writer would.
	uint8_t *bytes = nullptr;
	int length = 0;
	ASSERT_EQ(g3_compress_enroll_feature(t.get(), &bytes, &length, opt.get()), 0);
	const std::vector<uint8_t> good(bytes, bytes + length);
	KSFree(bytes);
	g3_feature *last = nullptr;
	for (int i = 0; i < t->feature_count; ++i)
		if (valid_feature_count(t->features[i]) >= opt->opt_min_keypoints)
			last = t->features[i];
	ASSERT_TRUE(last);
	g3_keypoint *bad = nullptr;
	for (int i = 0; i < last->keypoint_count; ++i)
		if (last->keypoints[i].angle >= 0)
			bad = &last->keypoints[i];
	ASSERT_TRUE(bad);
	bad->kind = 2;
	bytes = nullptr;
	EXPECT_EQ(g3_compress_enroll_feature(t.get(), &bytes, &length, opt.get()), -1001);
	EXPECT_EQ(bytes, nullptr);
	std::vector<uint8_t> written;
	int rc = 1;
	for (int calls = 0; rc == 1 && calls < 10000; ++calls) {
		rc = g3_compress_enroll_feature_multiple_step(t.get(), buffer.data(), 256, &progress, opt.get());
		written.insert(written.end(), buffer.begin(), buffer.begin() + progress.piece_bytes);
	}
	EXPECT_EQ(rc, -1001);
	ASSERT_LE(written.size(), good.size());
	EXPECT_TRUE(std::equal(written.begin(), written.end(), good.begin()));
	EXPECT_GT(written.size(), good.size() - estimate_feature_length(last, opt.get()));

	// A progress record that does not belong to this container.
	g3_enroll_write_progress stray{};
	stray.total = 1 << 30;
	EXPECT_EQ(g3_compress_enroll_feature_multiple_step(t.get(), buffer.data(), 256, &stray, opt.get()), -1001);
	stray = {};
	stray.total = 100;
	stray.feature_index = 0;
	stray.in_record = G3_PIECE_IN_TAIL;
	EXPECT_EQ(g3_compress_enroll_feature_multiple_step(t.get(), buffer.data(), 256, &stray, opt.get()), -1001);
}

// Every allocation of learning fails in turn: an error or a result, never
// a crash or a leak, and the template stays usable.
TEST_P(GeneratedEnrolment, LearningReportsEveryFailedAllocation)
{
	g3test::Enroll t = enrol(1);
	ASSERT_TRUE(t);
	g3test::Feature probe = extract(1, 42);
	ASSERT_TRUE(probe);
	bool learned = false;
	for (long n = 0; n < 100000 && !learned; n += 1 + n / 8) {
		g3test::Enroll copy(g3_clone_enroll_feature(t.get()));
		g3_match_detail_list *list = g3_alloc_match_detail_list(copy->feature_count);
		int s = 0;
		ASSERT_EQ(g3_match_enroll(copy.get(), probe.get(), list, opt.get(), &s), 0);
		KSAllocFailAfter(n);
		const int rc = g3_learning(copy.get(), list, opt.get());
		KSAllocFailAfter(-1);
		g3_free_match_detail_list(list);
		ASSERT_TRUE(rc == 0 || rc == -1000) << n << " " << rc;
		learned = rc == 0 && n > 0;
		EXPECT_EQ(score(copy.get(), probe.get()) > 0, true) << n;
	}
	EXPECT_TRUE(learned);
}

TEST_P(GeneratedEnrolment, LearningAMatchingProbeNeverLowersItsScore)
{
	g3test::Enroll t = enrol(1);
	ASSERT_TRUE(t);
	g3test::Feature probe = extract(1, 42);
	ASSERT_TRUE(probe);
	g3_match_detail_list *list = g3_alloc_match_detail_list(t->feature_count);
	const int before = score(t.get(), probe.get(), list);
	const int learned = g3_learning(t.get(), list, opt.get());
	g3_free_match_detail_list(list);
	ASSERT_EQ(learned, 0);
	EXPECT_GE(score(t.get(), probe.get()), before);
}

// Noisy samples of a finger leave keypoints that no other sample repeats;
// a whole enrolment of the module (16 or 20 samples) of them still gives a
// template that noisy probes of the finger match.
TEST_P(GeneratedEnrolment, ANoisyEnrolmentMatchesNoisyProbes)
{
	const int samples = GetParam().type == 19 ? 16 : 20;
	g3test::Enroll noisy = enrol(1, 18.0, samples);
	ASSERT_TRUE(noisy);
	for (uint32_t index : { 40u, 41u }) {
		g3test::Feature probe = extract(1, index, 18.0);
		ASSERT_TRUE(probe);
		EXPECT_GT(score(noisy.get(), probe.get()), opt->opt_match_threshold) << index;
	}
}

TEST_P(GeneratedEnrolment, AddImageKeepsTheUntouchedPixelsOfAnAdmittedImage)
{
	g3_enroll_environment *env = g3_enroll_init(opt.get());
	const kvfpgen::Impression im = gen.impression(1, 0);
	uint8_t **image = G3AllocByteImage(im.width, im.height);
	std::memcpy(image[0], im.pixels.data(), im.pixels.size());
	int out = -1;
	EXPECT_EQ(g3_enroll_add_image(image, im.width, im.height, env, &out, opt.get()), 0);
	G3FreeImage(image);
	EXPECT_EQ(env->image_width, uint32_t(im.width));
	EXPECT_EQ(env->image_height, uint32_t(im.height));
	ASSERT_EQ(env->image_count, 1);
	EXPECT_EQ(std::memcmp(env->sample_images[0], im.pixels.data(), im.pixels.size()), 0);
	EXPECT_TRUE(env->sample_count == 1 || env->result);

	// A blank frame fails extraction: its code comes back, nothing is kept.
	std::vector<uint8_t> flat(im.pixels.size(), 200);
	image = G3AllocByteImage(im.width, im.height);
	std::memcpy(image[0], flat.data(), flat.size());
	const int rc = g3_enroll_add_image(image, im.width, im.height, env, &out, opt.get());
	G3FreeImage(image);
	EXPECT_LT(rc, 0);
	EXPECT_EQ(env->image_count, 1);
	EXPECT_EQ(g3_enroll_add_image(nullptr, im.width, im.height, env, &out, opt.get()), -1002);
	g3_free_enroll_feature(env->result);
	env->result = nullptr;
	g3_free_enroll_environment(env);
}

// True when p points at one of f's keypoints.
bool within(const g3_feature *f, const g3_keypoint *p)
{
	return f && p && p >= f->keypoints && p < f->keypoints + f->keypoint_count;
}

// The merge consumes samples (into the template or freed): no cross detail
// may still point into one. Every kept detail's pairs are read through, so
// a stale pointer is also a heap-use-after-free under AddressSanitizer.
TEST_P(GeneratedEnrolment, NoCrossDetailOutlivesTheSamplesItPairs)
{
	struct EnvDeleter {
		void operator()(g3_enroll_environment *env) const
		{
			g3_free_enroll_feature(env->result);
			env->result = nullptr;
			g3_free_enroll_environment(env);
		}
	};
	if (opt->opt_enroll_method == 8)
		GTEST_SKIP() << "the template method admits every sample straight into the template";
	const int mode = opt->opt_decision_mode;
	opt->opt_decision_mode = 0;
	std::unique_ptr<g3_enroll_environment, EnvDeleter> env(g3_enroll_init(opt.get()));
	ASSERT_TRUE(env);
	const int cap = env->capacity;
	auto details = [&] {
		int n = 0;
		for (int r = 0; r < cap; ++r)
			for (int c = 0; c < cap; ++c)
				n += env->cross_details[r][c] != nullptr;
		return n;
	};
	// Samples kept apart and cross-tested, until the first one matched
	// against the template merges them.
	int before = 0;
	uint32_t index = 0;
	for (; index < 40 && !env->result; ++index) {
		before = details();
		g3test::Feature f = extract(1, index);
		ASSERT_TRUE(f);
		int out = 0;
		EXPECT_GE(g3_enroll_add_feature(f.get(), env.get(), &out, opt.get()), 0) << index;
	}
	ASSERT_TRUE(env->result);
	EXPECT_GT(before, 0);

	int consumed = 0;
	for (int i = 0; i < cap; ++i)
		consumed += i < env->sample_count && !env->samples[i];
	EXPECT_GT(consumed, 0);
	for (int r = 0; r < cap; ++r)
		for (int c = 0; c < cap; ++c) {
			const g3_match_detail *d = env->cross_details[r][c];
			if (!d)
				continue;
			ASSERT_TRUE(env->samples[r] && env->samples[c]) << r << " " << c;
			int64_t sum = 0;
			for (int p = 0; p < d->count; ++p) {
				ASSERT_TRUE(within(env->samples[r], d->reference_points[p])) << r << " " << c;
				ASSERT_TRUE(within(env->samples[c], d->probe_points[p])) << r << " " << c;
				sum += d->reference_points[p]->x + d->probe_points[p]->x;
			}
			(void)sum;
		}

	// The environment goes on: one more sample, then the final template.
	g3test::Feature late = extract(1, index);
	ASSERT_TRUE(late);
	int out = 0;
	EXPECT_GE(g3_enroll_add_feature(late.get(), env.get(), &out, opt.get()), 0);
	g3test::Enroll t(g3_enroll_final(env.release(), opt.get()));
	opt->opt_decision_mode = mode;
	ASSERT_TRUE(t);
	g3test::Feature probe = extract(1, 41);
	ASSERT_TRUE(probe);
	EXPECT_GT(score(t.get(), probe.get()), opt->opt_match_threshold);
}

INSTANTIATE_TEST_SUITE_P(Sensors, GeneratedEnrolment, ::testing::Values(Sensor{ 19, 6 }, Sensor{ 29, 10 }),
			 [](const ::testing::TestParamInfo<Sensor> &info) {
				 return "type" + std::to_string(info.param.type);
			 });

} // namespace
