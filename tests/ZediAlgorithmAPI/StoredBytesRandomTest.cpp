/* Random bytes and mutations of valid stored bytes through every reader of
 * the algorithm: each ends in a result code without reading past its input
 * (the sanitizers watch). Fixed seed, bounded iterations. */
#include <gtest/gtest.h>

#include <random>

#include "StoredBytesFeed.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Feed = void (*)(const uint8_t *, size_t);

/* A valid 'E' container of two sub-features and its first 'G' record. */
Bytes validContainer()
{
	storedbytes::prepare(29);
	g3_enroll_feature *e = g3_alloc_enroll_feature(G3_MAX_SUB_FEATURES);
	for (int s = 0; s < 2; ++s) {
		g3_feature *f = g3_alloc_features(8);
		f->keypoint_count = 8;
		f->width = 20;
		f->height = 10;
		f->descriptor_type = 3;
		f->percentage = 64;
		for (int i = 0; i < 8; ++i) {
			f->keypoints[i].x = i * 3 - 4;
			f->keypoints[i].y = i + s;
			f->keypoints[i].angle = int16_t(40 * i);
			f->keypoints[i].descriptor[0] = uint8_t(i);
		}
		f->mask_width = f->mask_height = 3;
		f->mask_map = G3CAllocByteImage(3, 3);
		f->uniqueness_map = G3CAllocByteImage(3, 3);
		e->features[s] = f;
	}
	e->feature_count = 2;
	uint8_t *buf = nullptr;
	int n = 0;
	EXPECT_EQ(g3_compress_enroll_feature_with_crc(e, &buf, &n), 0);
	Bytes out(buf, buf + n);
	KSFree(buf);
	g3_free_enroll_feature(e);
	return out;
}

void drive(Feed feed, const Bytes &valid, std::mt19937 &rng)
{
	std::uniform_int_distribution<int> byte(0, 255);
	for (int round = 0; round < 300; ++round) {
		Bytes b = valid;
		const int edits = 1 + round % 6;
		for (int e = 0; e < edits && !b.empty(); ++e)
			b[size_t(rng()) % b.size()] = uint8_t(byte(rng));
		if (round % 3 == 0)
			b.resize(size_t(rng()) % (b.size() + 1));
		feed(b.data(), b.size());
	}
	for (size_t cut = 0; cut <= valid.size(); cut += 3)
		feed(valid.data(), cut);
	for (int round = 0; round < 100; ++round) {
		Bytes b(size_t(rng()) % 300);
		for (auto &v : b)
			v = uint8_t(byte(rng));
		feed(b.data(), b.size());
	}
}

TEST(StoredBytesReaders, SurviveRandomAndMutatedInput)
{
	std::mt19937 rng(20261212);
	const Bytes container = validContainer();
	const Bytes record(container.begin() + G3_ENROLL_HEAD_BYTES, container.end());
	drive(storedbytes::feedFeatureRecord, record, rng);
	drive(storedbytes::feedEnrollContainer, container, rng);
	drive(storedbytes::feedWrapped, container, rng);
	drive(storedbytes::feedDecisionData, Bytes(64, 0x41), rng);
	algorithm_uninitialization(nullptr, 0);
	g3_algorithm_keys_set(nullptr);
}

} // namespace
