/*
 * Serializes match details and detail lists to little-endian bytes and reads them back. A detail
 * is written as a head (count, score, rotation, two shifts, overlap score, overlap pairs), then
 * all distances, then one pair of 16-bit keypoint indices per match. Keypoint pointers become
 * indices on write and are turned back into pointers on read, so the same reference and probe
 * features must be supplied both ways. A list is three 32-bit head values, then per slot a packed
 * aligned probe or one zero byte, then per slot a detail or an absent marker. The allocating entry
 * points report the length alone when given a null buffer, and free their buffer if encoding
 * fails.
 */
#include "g3_persist.h"

#include <cstring>

#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "g3_base.h"
#include "g3_feature_codec.h"

using cosapi::ByteReader;
using cosapi::ByteWriter;

namespace {

// 18 = count (4) + score (4) + five 16-bit fields (rotation, shift x, shift y, overlap score,
// overlap pairs).
constexpr int kDetailHead = 18;
// A 32-bit distance plus two 16-bit indices per pair; for example, 10 pairs take 10 x 8 + 18 = 98
// bytes.
constexpr int kBytesPerPair = 8;
// Count, pair total and area percent, 4 bytes each.
constexpr int kListHead = 12;
// Written where a detail's count would go, for a slot that has no detail; the reader compares each
// count it reads against this marker.
constexpr uint32_t kAbsentDetail = 0xFFFFFFFFu;
// Written in place of a feature record for a slot with no aligned probe; the reader treats a first
// byte of 0 as absent.
constexpr uint8_t kAbsentProbe = 0;

// Index of k in f's keypoint array; with rank, its index among the
// non-revoked keypoints (the ones a 'G' record keeps). -1 when k is not one
// of f's (or is revoked, with rank).
int indexOf(const g3_feature *f, const g3_keypoint *k, bool rank)
{
	// Checks by address that k lies inside f's keypoint array, so a pointer into any other array
	// is refused.
	if (!f || !k || f->keypoint_count <= 0 || k < f->keypoints || k >= f->keypoints + f->keypoint_count)
		return -1;
	const int index = int(k - f->keypoints);
	if (!rank)
		return index;
	if (k->angle < 0)
		return -1;
	// The rank counts the non-revoked keypoints before k; for angles 5, -1, 7, 9, the keypoint at
	// index 3 gets rank 2.
	int before = 0;
	for (int i = 0; i < index; ++i)
		before += f->keypoints[i].angle >= 0;
	return before;
}

int writeDetail(ByteWriter &w, const g3_match_detail *d, const g3_feature *reference, const g3_feature *probe,
		bool probeRank)
{
	// Counts outside 0..G3_MAX_KEYPOINTS are refused before any array is read; a count of 0 writes
	// the 18-byte head only.
	if (d->count < 0 || d->count > G3_MAX_KEYPOINTS)
		return -1001;
	if (d->count > 0 && (!d->distances || !d->reference_points || !d->probe_points))
		return -1001;
	// Same field order as readDetailBody; the 16-bit fields keep only their low 16 bits.
	if (!w.le32(uint32_t(d->count)) || !w.le32(uint32_t(d->score)) || !w.le16(uint16_t(d->rotation)) ||
	    !w.le16(uint16_t(d->shift_x)) || !w.le16(uint16_t(d->shift_y)) || !w.le16(uint16_t(d->overlap_score)) ||
	    !w.le16(uint16_t(d->overlap_pairs)))
		return -1001;
	// All distances come first and all index pairs after them, in the same order as on read.
	for (int i = 0; i < d->count; ++i)
		if (!w.le32(uint32_t(d->distances[i])))
			return -1001;
	for (int i = 0; i < d->count; ++i) {
		const int r = indexOf(reference, d->reference_points[i], false);
		const int p = indexOf(probe, d->probe_points[i], probeRank);
		// Each index must fit 0..0x7FFF, so it survives the 16-bit field.
		if (r < 0 || p < 0 || r > 0x7FFF || p > 0x7FFF || !w.le16(uint16_t(r)) || !w.le16(uint16_t(p)))
			return -1001;
	}
	return 0;
}

// Reads the rest of a detail whose count has been read; d receives arrays
// of exactly count entries.
int readDetailBody(ByteReader &r, uint32_t count, g3_match_detail *d, g3_feature *reference, g3_feature *probe)
{
	// One check covers the 14 head bytes left after the count plus 8 per pair, so the reads below
	// are not checked one by one; a count of 3 needs 38 bytes.
	if (count > G3_MAX_KEYPOINTS || r.remaining() < kDetailHead - 4 + size_t(count) * kBytesPerPair)
		return -1001;
	if (g3_alloc_match_detail(d, int(count)) != 0)
		return -1000;
	uint32_t score = 0;
	uint16_t rotation = 0, sx = 0, sy = 0, overlap = 0, overlapPairs = 0;
	r.le32(score);
	r.le16(rotation);
	r.le16(sx);
	r.le16(sy);
	r.le16(overlap);
	r.le16(overlapPairs);
	// Fields are cast back to signed, so negative rotations and shifts come back with the values
	// they were written with.
	d->count = int32_t(count);
	d->score = int32_t(score);
	d->rotation = int16_t(rotation);
	d->shift_x = int16_t(sx);
	d->shift_y = int16_t(sy);
	d->overlap_score = int16_t(overlap);
	d->overlap_pairs = int16_t(overlapPairs);
	for (uint32_t i = 0; i < count; ++i) {
		uint32_t v = 0;
		r.le32(v);
		d->distances[i] = int32_t(v);
	}
	for (uint32_t i = 0; i < count; ++i) {
		uint16_t ri = 0, pi = 0;
		r.le16(ri);
		r.le16(pi);
		// On a bad index, the arrays allocated above are freed; the struct d itself stays with the
		// caller.
		if (!reference || !probe || ri >= uint32_t(reference->keypoint_count) ||
		    pi >= uint32_t(probe->keypoint_count)) {
			g3_free_match_detail(d);
			return -1001;
		}
		// The pointers lead into the given features, so the detail is valid only while those
		// keypoint arrays live. In a list the probe was written by rank, so here a plain index
		// refers to the probe as decoded from its 'G' record.
		d->reference_points[i] = &reference->keypoints[ri];
		d->probe_points[i] = &probe->keypoints[pi];
	}
	return 0;
}

bool validList(const g3_match_detail_list *list, const g3_enroll_feature *e)
{
	// Slot k pairs with e->features[k], so the template needs at least list->count sub-features.
	return list && e && list->count >= 1 && list->count <= G3_MAX_SUB_FEATURES &&
	       e->feature_count >= list->count;
}

size_t listLength(const g3_match_detail_list *list, const g3_option *opt)
{
	// Buffer size for the list: an estimate per aligned probe, 1 byte for an absent probe, and 4
	// bytes for an absent detail.
	size_t n = kListHead;
	for (int k = 0; k < list->count; ++k) {
		n += list->aligned_probes[k] ? estimate_feature_length(list->aligned_probes[k], opt) : 1;
		n += list->details[k] ? g3_match_detail_length(list->details[k]) : 4;
	}
	return n;
}

// Frees a partly built list on any early return; it is cleared once the list is handed to the
// caller.
struct ListOwner {
	g3_match_detail_list *list;
	~ListOwner() { g3_free_match_detail_list(list); }
};

} // namespace

extern "C" {

size_t g3_match_detail_length(const g3_match_detail *d)
{
	// A null detail or a negative count gives 0.
	return d && d->count >= 0 ? size_t(d->count) * kBytesPerPair + kDetailHead : 0;
}

int g3_compress_match_detail_to_buffer(const g3_match_detail *d, const g3_feature *reference,
				       const g3_feature *probe, uint8_t *buffer, size_t capacity)
{
	if (!d || !reference || !probe || !buffer)
		return -1002;
	ByteWriter w(buffer, capacity);
	const int rc = writeDetail(w, d, reference, probe, false);
	// On success the result is the number of bytes written.
	return rc < 0 ? rc : int(w.size());
}

int g3_compress_match_detail(const g3_match_detail *d, const g3_feature *reference, const g3_feature *probe,
			     uint8_t **buffer, int *length)
{
	if (!d || !reference || !probe || !length)
		return -1002;
	if (d->count < 0 || d->count > G3_MAX_KEYPOINTS)
		return -1001;
	const size_t n = g3_match_detail_length(d);
	*length = int(n);
	// With a null buffer only *length is set, so callers can size a buffer of their own.
	if (!buffer)
		return 0;
	*buffer = static_cast<uint8_t *>(KSAlloc(n));
	if (!*buffer)
		return -1000;
	const int rc = g3_compress_match_detail_to_buffer(d, reference, probe, *buffer, n);
	if (rc < 0) {
		KSFree(*buffer);
		*buffer = nullptr;
		return rc;
	}
	return 0;
}

int g3_decompress_match_detail(g3_match_detail *d, const uint8_t *bytes, size_t length, g3_feature *reference,
			       g3_feature *probe)
{
	if (!d || !bytes || !reference || !probe)
		return -1002;
	ByteReader r(bytes, length);
	uint32_t count = 0;
	if (!r.le32(count))
		return -1001;
	const int rc = readDetailBody(r, count, d, reference, probe);
	return rc < 0 ? rc : int(r.offset());
}

int g3_compress_match_detail_list_to_buffer(const g3_match_detail_list *list, const g3_enroll_feature *e,
					    uint8_t *buffer, size_t capacity, const g3_option *opt)
{
	if (!list || !e || !buffer || !opt)
		return -1002;
	if (!validList(list, e))
		return -1001;
	ByteWriter head(buffer, capacity);
	if (!head.le32(uint32_t(list->count)) || !head.le32(uint32_t(list->pair_total)) ||
	    !head.le32(uint32_t(list->area_percent)))
		return -1001;
	size_t at = head.size();
	for (int k = 0; k < list->count; ++k) {
		const g3_feature *aligned = list->aligned_probes[k];
		// A probe and its detail must be present or absent together, because the reader ties the
		// two markers to each other.
		if ((aligned == nullptr) != (list->details[k] == nullptr))
			return -1001;
		if (!aligned) {
			ByteWriter w(buffer + at, capacity - at);
			if (!w.u8(kAbsentProbe))
				return -1001;
			at += w.size();
			continue;
		}
		// g3_compress_feature_to_buffer writes into the rest of the buffer from the running offset
		// at.
		const int n = g3_compress_feature_to_buffer(aligned, buffer + at, capacity - at, opt);
		if (n < 0)
			return -1001;
		at += size_t(n);
	}
	for (int k = 0; k < list->count; ++k) {
		ByteWriter w(buffer + at, capacity - at);
		if (!list->details[k]) {
			if (!w.le32(kAbsentDetail))
				return -1001;
		} else {
			// Reference indices go into template sub-feature k; probe indices are taken by rank.
			const int rc = writeDetail(w, list->details[k], e->features[k], list->aligned_probes[k], true);
			if (rc < 0)
				return rc;
		}
		at += w.size();
	}
	return int(at);
}

int g3_compress_match_detail_list(const g3_match_detail_list *list, const g3_enroll_feature *e, uint8_t **buffer,
				  int *length, const g3_option *opt)
{
	if (!list || !e || !length || !opt)
		return -1002;
	if (!validList(list, e))
		return -1001;
	const size_t n = listLength(list, opt);
	// The length must fit the int out-parameter.
	if (n > size_t(INT32_MAX))
		return -1001;
	*length = int(n);
	if (!buffer)
		return 0;
	*buffer = static_cast<uint8_t *>(KSAlloc(n));
	if (!*buffer)
		return -1000;
	const int rc = g3_compress_match_detail_list_to_buffer(list, e, *buffer, n, opt);
	if (rc < 0) {
		KSFree(*buffer);
		*buffer = nullptr;
		return rc;
	}
	*length = rc;
	return 0;
}

int g3_decompress_match_detail_list(g3_match_detail_list **out, const uint8_t *bytes, size_t length,
				    g3_enroll_feature *e, const g3_option *opt)
{
	if (!out || !bytes || !e || !opt)
		return -1002;
	*out = nullptr;
	ByteReader r(bytes, length);
	uint32_t count = 0, pairTotal = 0, area = 0;
	// The head must give 1..G3_MAX_SUB_FEATURES slots and no more than the template has
	// sub-features.
	if (!r.le32(count) || !r.le32(pairTotal) || !r.le32(area) || count < 1 || count > G3_MAX_SUB_FEATURES ||
	    int(count) > e->feature_count)
		return -1001;
	ListOwner owner{ g3_alloc_match_detail_list(int(count)) };
	if (!owner.list)
		return -1000;
	g3_match_detail_list *list = owner.list;
	list->pair_total = int32_t(pairTotal);
	list->area_percent = int32_t(area);
	for (uint32_t k = 0; k < count; ++k) {
		uint8_t tag = 0;
		// Peek reads the first byte without consuming it, so a present record is decoded whole
		// from its own first byte.
		if (!r.peek(0, tag))
			return -1001;
		if (tag == kAbsentProbe) {
			r.skip(1);
			continue;
		}
		// n is the number of bytes the feature record consumed.
		const int n = g3_decompress_feature(&list->aligned_probes[k], bytes + r.offset(), r.remaining(), opt);
		if (n < 0)
			return n;
		r.skip(size_t(n));
	}
	for (uint32_t k = 0; k < count; ++k) {
		uint32_t pairs = 0;
		if (!r.le32(pairs))
			return -1001;
		// A detail must be present exactly when its probe was present.
		if ((pairs == kAbsentDetail) != (list->aligned_probes[k] == nullptr))
			return -1001;
		if (pairs == kAbsentDetail)
			continue;
		auto *d = static_cast<g3_match_detail *>(KSAlloc(sizeof(g3_match_detail)));
		if (!d)
			return -1000;
		const int rc = readDetailBody(r, pairs, d, e->features[k], list->aligned_probes[k]);
		// readDetailBody has already freed any arrays it allocated, so only the struct is released
		// here.
		if (rc < 0) {
			KSFree(d);
			return rc;
		}
		list->details[k] = d;
	}
	*out = list;
	// Ownership passes to the caller; the result is the number of bytes consumed.
	owner.list = nullptr;
	return int(r.offset());
}

} // extern "C"
