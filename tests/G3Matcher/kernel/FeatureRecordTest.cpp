/*
 * Exercises the feature record's lifecycle through its C interface. Keypoints with a negative
 * angle are counted out and then compacted away. Clones copy the record with or without its image
 * and mask, and reallocation grows the keypoint array. The size limits, enrolled-finger clones and
 * match-detail allocations are also checked. Records live in the Feature and Enroll wrappers so
 * every exit frees them; where a call may replace the pointer, ownership goes to a raw pointer and
 * is taken back afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "FeatureTestUtil.h"
#include "g3_base.h"

namespace {

using namespace g3test;

TEST(G3FeatureRecord, RemovingRevokedKeypointsKeepsOrderAndDescriptors)
{
	Feature f = makeFeature(3);
	// A negative angle marks the keypoint as revoked: the valid count drops from 3 to 2 and the
	// list skips it.
	f->keypoints[1].angle = -1;
	const g3_keypoint last = f->keypoints[2];
	EXPECT_EQ(valid_feature_count(f.get()), 2);
	// Zeroed so any slot the list does not fill stays null.
	g3_keypoint *list[3] = {};
	EXPECT_EQ(get_valid_feature_list(list, f.get()), 2);
	// The list points into the record itself, in order, so its second entry is keypoint 2.
	EXPECT_EQ(list[1], &f->keypoints[2]);

	// Compaction happens in place: keypoint 2 slides into slot 1 with its position and descriptor
	// bytes, while the capacity stays at 3.
	g3_remove_revoked_feature(f.get());
	ASSERT_EQ(f->keypoint_count, 2);
	EXPECT_EQ(f->keypoints[1].x, last.x);
	EXPECT_EQ(0, std::memcmp(f->keypoints[1].descriptor, last.descriptor, G3_DESCRIPTOR_BYTES));
	EXPECT_EQ(f->capacity, 3);

	// Any negative angle counts, not just -1; revoking both remaining keypoints leaves an empty
	// record that keeps its allocation.
	f->keypoints[0].angle = f->keypoints[1].angle = -5;
	g3_remove_revoked_feature(f.get());
	EXPECT_EQ(f->keypoint_count, 0);
	EXPECT_EQ(valid_feature_count(f.get()), 0);
}

TEST(G3FeatureRecord, ClonesCarryOptionalPartsOnlyWhenAsked)
{
	Feature f = makeFeature(4);
	f->image = g3_clone_image(std::vector<uint8_t>(40 * 30, 9).data(), 40, 30);
	f->mask_width = 3;
	f->mask_height = 2;
	f->mask_map = G3CAllocByteImage(3, 2);
	f->mask_map[1][2] = 1;

	f->percentage = 93;
	f->quality = 41;
	f->descriptor_type = 2;
	// The plain clone copies the scalar fields, including the mask dimensions, and every keypoint,
	// but leaves image and mask_map null.
	Feature plain(g3_clone_features(f.get()));
	ASSERT_TRUE(plain);
	EXPECT_EQ(plain->capacity, 4);
	EXPECT_EQ(plain->keypoint_count, 4);
	EXPECT_EQ(plain->width, 40);
	EXPECT_EQ(plain->height, 30);
	EXPECT_EQ(plain->descriptor_type, 2);
	EXPECT_EQ(plain->percentage, 93);
	EXPECT_EQ(plain->quality, 41);
	EXPECT_EQ(plain->mask_width, 3);
	EXPECT_EQ(plain->mask_height, 2);
	EXPECT_EQ(plain->image, nullptr);
	EXPECT_EQ(plain->mask_map, nullptr);
	EXPECT_EQ(plain->keypoints[3].angle, f->keypoints[3].angle);

	// The plus clone also carries a separate image with the same bytes and the mask map;
	// uniqueness_map stays null since the source never set one.
	Feature plus(g3_clone_features_plus(f.get()));
	ASSERT_TRUE(plus && plus->image && plus->mask_map);
	EXPECT_NE(plus->image, f->image);
	EXPECT_EQ(0, std::memcmp(plus->image, f->image, 40 * 30));
	EXPECT_EQ(plus->mask_map[1][2], 1);
	EXPECT_EQ(plus->uniqueness_map, nullptr);

	// A capacity of 0 is a valid record and clones to another empty one.
	Feature empty(g3_alloc_features(0));
	Feature emptyClone(g3_clone_features(empty.get()));
	ASSERT_TRUE(emptyClone);
	EXPECT_EQ(emptyClone->capacity, 0);
}

TEST(G3FeatureRecord, ReallocKeepsKeypointsAndDropsPictures)
{
	Feature f = makeFeature(2);
	g3_feature *before = f.get();
	// Reallocation takes the pointer's address because it may replace the block, so the wrapper
	// gives up ownership first and f.reset takes back whatever comes out.
	g3_feature *p = f.release();
	// Asking for the current capacity returns 0 and keeps the same block.
	EXPECT_EQ(g3_realloc_features(&p, 2), 0);
	EXPECT_EQ(p, before);

	p->image = g3_clone_image(std::vector<uint8_t>(40 * 30, 1).data(), 40, 30);
	// Growing to 10 keeps the 2 keypoints but drops the image pointer.
	ASSERT_EQ(g3_realloc_features(&p, 10), 0);
	f.reset(p);
	EXPECT_EQ(f->capacity, 10);
	EXPECT_EQ(f->keypoint_count, 2);
	EXPECT_EQ(f->image, nullptr);
	EXPECT_EQ(f->keypoints[1].y, 7);
	/* Shrinking below the count would lose keypoints: refused. */
	p = f.release();
	// The refusal returns -1000 and leaves the record at count 2 and capacity 10.
	EXPECT_EQ(g3_realloc_features(&p, 1), -1000);
	f.reset(p);
	// The size follows the count, not the capacity: header plus 2 keypoints although 10 are
	// allocated; a null record measures 0.
	EXPECT_EQ(g3_feature_size(f.get()), sizeof(g3_feature) + 2 * sizeof(g3_keypoint));
	EXPECT_EQ(g3_feature_size(nullptr), 0u);
}

TEST(G3FeatureRecord, SizeLimits)
{
	// Feature sizes run 0..4096 inclusive and enroll sizes 1..64; the all-ones value is rejected.
	EXPECT_TRUE(g3_is_valid_feature_size(0));
	EXPECT_TRUE(g3_is_valid_feature_size(4096));
	EXPECT_FALSE(g3_is_valid_feature_size(4097));
	EXPECT_FALSE(g3_is_valid_feature_size(uint32_t(-1)));
	EXPECT_FALSE(g3_is_valid_enroll_size(0));
	EXPECT_TRUE(g3_is_valid_enroll_size(1));
	EXPECT_TRUE(g3_is_valid_enroll_size(64));
	EXPECT_FALSE(g3_is_valid_enroll_size(65));
}

TEST(G3FeatureRecord, EnrolledFingerCloneAndMatchDetails)
{
	Enroll e(g3_alloc_enroll_feature(3));
	// The attribute set here is not carried over: the clone reads 0.
	e->attribute = 9;
	e->features[0] = makeFeature(2).release();
	e->features[1] = makeFeature(5, 1).release();
	e->feature_count = 2;
	// The clone gets its own feature records, shown by the differing pointer for feature 1.
	Enroll c(g3_clone_enroll_feature(e.get()));
	ASSERT_TRUE(c);
	EXPECT_EQ(c->feature_count, 2);
	EXPECT_EQ(c->attribute, 0);
	EXPECT_EQ(c->features[1]->keypoint_count, 5);
	EXPECT_NE(c->features[1], e->features[1]);

	g3_match_detail d;
	// Filling with 0x55 first means each zero below was written by the allocation, not left over.
	std::memset(&d, 0x55, sizeof(d));
	ASSERT_EQ(g3_alloc_match_detail(&d, 8), 0);
	EXPECT_EQ(d.count, 0);
	EXPECT_EQ(d.score, 0);
	EXPECT_EQ(d.rotation, 0);
	EXPECT_EQ(d.shift_x, 0);
	EXPECT_EQ(d.shift_y, 0);
	EXPECT_EQ(d.overlap_score, 0);
	EXPECT_EQ(d.overlap_pairs, 0);
	EXPECT_EQ(d.adjusted_score, 0);
	g3_free_match_detail(&d);
	// Freeing nulls the distances pointer, so the second free right after is harmless.
	EXPECT_EQ(d.distances, nullptr);
	g3_free_match_detail(&d);

	g3_match_detail_list *list = g3_alloc_match_detail_list(5);
	ASSERT_NE(list, nullptr);
	EXPECT_EQ(list->count, 5);
	// Slots given a probe or a detail are released by the list free together with the list.
	list->aligned_probes[2] = makeFeature(1).release();
	list->details[4] = static_cast<g3_match_detail *>(KSAlloc(sizeof(g3_match_detail)));
	ASSERT_EQ(g3_alloc_match_detail(list->details[4], 3), 0);
	g3_free_match_detail_list(list); /* ASan reports anything left */
	// Each free function accepts null.
	g3_free_match_detail_list(nullptr);
	g3_free_enroll_feature(nullptr);
	g3_free_features(nullptr);
}

} // namespace
