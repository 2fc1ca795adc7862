/*
 * Turns feature records into bytes and back, either singly or inside an enrolled container. A
 * record is an 11-byte head, then one entry per non-revoked keypoint (8 bytes plus the
 * descriptor), then an optional image, a bit-packed mask map and a uniqueness map, each flagged in
 * the version byte. estimate_feature_length predicts the exact record length, and the writers
 * check their output against it. A container has a fixed head followed by only the records that
 * keep enough valid keypoints. The piecewise writer produces the same bytes across several
 * buffers, resuming from a progress record, and the decoders return the bytes they consumed so
 * that records can be read one after another.
 */
#include "g3_feature_codec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "g3_base.h"

using cosapi::ByteReader;
using cosapi::ByteWriter;

namespace {

constexpr uint8_t kFlagImage = 0x80;
constexpr uint8_t kFlagMask = 0x40;
constexpr uint8_t kFlagUniqueness = 0x20;
constexpr uint8_t kVersion = 2;
// Head layout: tag, version, 16-bit count, 16-bit width, 16-bit height, then type, percentage and
// quality, 11 bytes in all.
constexpr int kFeatureHead = 11;
// Each entry holds low bytes of x, y and angle, a 32-bit packed word and ref_count, 8 bytes in
// all, followed by the descriptor.
constexpr int kEntryHead = 8;
// The range of 12-bit two's complement: 11 stored bits plus a sign.
constexpr int kCoordMin = -2048;
constexpr int kCoordMax = 2047;

bool hasMask(const g3_feature *f)
{
	return f->mask_map && f->mask_width > 0 && f->mask_height > 0;
}

bool hasUniqueness(const g3_feature *f)
{
	return f->uniqueness_map && f->mask_width > 0 && f->mask_height > 0;
}

size_t cells(const g3_feature *f)
{
	return size_t(f->mask_width) * size_t(f->mask_height);
}

// Packs into one word: bits 0-12 response, bit 13 angle bit 8, bits 14-16 y bits 8-10, bit 17 y
// sign, bits 18-20 x bits 8-10, bit 21 x sign, bit 22 kind. The low bytes travel separately.
uint32_t packWord(const g3_keypoint &k)
{
	uint32_t w = uint32_t(k.response) & 0x1FFF;
	w |= uint32_t((k.angle >> 8) & 1) << 13;
	w |= uint32_t((k.y >> 8) & 7) << 14;
	w |= uint32_t(k.y < 0) << 17;
	w |= uint32_t((k.x >> 8) & 7) << 18;
	w |= uint32_t(k.x < 0) << 21;
	w |= uint32_t(k.kind & 1) << 22;
	return w;
}

// 11 stored bits plus a sign flag.
int32_t rebuild(uint8_t low, uint32_t high3, bool negative)
{
	// Sign-extends from bit 11. For x = -5 the low byte is 0xFB and high3 is 7, giving 0x7FB, and
	// the sign mask turns it back into 0xFFFFFFFB. For x = 300 the stored parts 0x2C and 1 give
	// 0x12C.
	uint32_t v = low | (high3 << 8);
	if (negative)
		v |= 0xFFFFF800u;
	return static_cast<int32_t>(v);
}

size_t entryLength(int descLength)
{
	return size_t(kEntryHead + descLength);
}

// What the head promises about the record: a writer checks it before it
// reads the keypoints or maps.
bool featureWritable(const g3_feature *f)
{
	// Type and percentage must fit the ranges the decoder accepts. Map sides go out as single
	// bytes, so they must be at most 255.
	if (!f || f->descriptor_type > 3 || f->percentage > 128 || f->keypoint_count < 0 ||
	    f->keypoint_count > f->capacity)
		return false;
	return !((hasMask(f) || hasUniqueness(f)) && (f->mask_width > 255 || f->mask_height > 255));
}

// Coordinates outside the stored 11 bits and sign would not come back.
bool entryWritable(const g3_keypoint &k)
{
	// kind has one stored bit and angle has nine; revoked keypoints are skipped before this check
	// is reached.
	return k.kind <= 1 && k.angle <= 359 && k.x >= kCoordMin && k.x <= kCoordMax && k.y >= kCoordMin &&
	       k.y <= kCoordMax;
}

bool writeEntry(ByteWriter &w, const g3_keypoint &k, int descLength)
{
	return w.u8(uint8_t(k.x)) && w.u8(uint8_t(k.y)) && w.u8(uint8_t(k.angle)) && w.le32(packWord(k)) &&
	       w.u8(k.ref_count) && w.bytes(k.descriptor, size_t(descLength));
}

bool writeHead(const g3_feature *f, ByteWriter &w)
{
	uint8_t version = kVersion;
	if (f->image)
		version |= kFlagImage;
	if (hasMask(f))
		version |= kFlagMask;
	if (hasUniqueness(f))
		version |= kFlagUniqueness;
	// The count written is the number of non-revoked keypoints, which matches the entries
	// writeFeature emits.
	return w.u8(G3_FEATURE_TAG) && w.u8(version) && w.le16(uint16_t(valid_feature_count(f))) &&
	       w.le16(f->width) && w.le16(f->height) && w.u8(f->descriptor_type) && w.u8(f->percentage) &&
	       w.u8(f->quality);
}

bool writeEnrollHead(ByteWriter &w, int kept, uint8_t attribute)
{
	// Tag, version and count take 4 bytes. The rest of the head is zeroes except the attribute
	// byte at its fixed offset.
	return w.u8(G3_ENROLL_TAG) && w.u8(kVersion) && w.le16(uint16_t(kept)) &&
	       w.fill(0, G3_ENROLL_ATTRIBUTE_OFFSET - 4) && w.u8(attribute) &&
	       w.fill(0, G3_ENROLL_HEAD_BYTES - G3_ENROLL_ATTRIBUTE_OFFSET - 1);
}

// Bit byte i of the mask map: cells 8i .. 8i+7, least significant first.
uint8_t maskBits(const g3_feature *f, size_t i)
{
	const uint8_t *cell = f->mask_map[0];
	uint8_t bits = 0;
	for (size_t b = 0; b < 8 && 8 * i + b < cells(f); ++b)
		bits |= uint8_t((cell[8 * i + b] != 0) << b);
	return bits;
}

// The bytes after the keypoint entries: image, mask map, uniqueness map.
// Writes them from offset `from` on until they end or the writer is full;
// returns the offset reached.
size_t writeTail(const g3_feature *f, ByteWriter &w, size_t from)
{
	// At most five parts: the image, then a two-byte size header and the cells for each of the two
	// maps.
	struct Part {
		const uint8_t *data;
		size_t length;
		bool packed; // the mask map, written as bits
	};
	const uint8_t mapHead[2] = { uint8_t(f->mask_width), uint8_t(f->mask_height) };
	Part parts[5];
	int n = 0;
	if (f->image)
		parts[n++] = { f->image, size_t(f->width) * f->height, false };
	if (hasMask(f)) {
		parts[n++] = { mapHead, sizeof(mapHead), false };
		parts[n++] = { nullptr, (cells(f) + 7) / 8, true };
	}
	if (hasUniqueness(f)) {
		parts[n++] = { mapHead, sizeof(mapHead), false };
		parts[n++] = { f->uniqueness_map[0], cells(f), false };
	}
	size_t base = 0;
	size_t at = from;
	for (int i = 0; i < n && w.remaining() > 0; ++i) {
		const Part &part = parts[i];
		// Treats all the parts as one byte stream, so a resumed write that starts inside any part
		// continues where the earlier one stopped.
		if (at < base + part.length) {
			const size_t skip = at - base;
			const size_t take = std::min(part.length - skip, w.remaining());
			if (part.packed)
				for (size_t j = 0; j < take; ++j)
					w.u8(maskBits(f, skip + j));
			else
				w.bytes(part.data + skip, take);
			at += take;
		}
		base += part.length;
	}
	return at;
}

// The record length minus the head and entries: the image plus both maps with their headers.
size_t tailLength(const g3_feature *f, const g3_option *opt)
{
	return estimate_feature_length(f, opt) - kFeatureHead -
	       size_t(valid_feature_count(f)) * entryLength(g3_descriptor_length(opt, f->descriptor_type));
}

int writeFeature(const g3_feature *f, ByteWriter &w, const g3_option *opt)
{
	if (!featureWritable(f) || !writeHead(f, w))
		return -1001;
	const int descLength = g3_descriptor_length(opt, f->descriptor_type);
	for (int i = 0; i < f->keypoint_count; ++i) {
		const g3_keypoint &k = f->keypoints[i];
		if (k.angle < 0)
			continue;
		if (!entryWritable(k) || !writeEntry(w, k, descLength))
			return -1001;
	}
	// A writer that fills up mid-tail returns less than the full tail length; that is reported as
	// a failure.
	if (writeTail(f, w, 0) != tailLength(f, opt))
		return -1001;
	// Returns the writer's total size. In the container writer this includes the head and earlier
	// records, not just this record.
	return static_cast<int>(w.size());
}

bool isKept(const g3_feature *f, const g3_option *opt)
{
	return valid_feature_count(f) >= opt->opt_min_keypoints;
}

// Bytes of the kept records of a container both 'E' writers accept, or
// -1001.
int measureContainer(const g3_enroll_feature *e, int *kept, const g3_option *opt)
{
	// Rejects a container with 0 or more than 64 features, even though the estimate itself would
	// accept 0.
	if (!g3_is_valid_enroll_size(e->feature_count) || !e->features)
		return -1001;
	const int estimate = estimate_enroll_feature_length(e, kept, opt->opt_min_keypoints, opt);
	return estimate < 0 ? -1001 : estimate;
}

// Frees the decoded feature on any early return unless release hands it to the caller.
struct FeatureOwner {
	g3_feature *f;
	~FeatureOwner() { g3_free_features(f); }
	g3_feature *release()
	{
		g3_feature *out = f;
		f = nullptr;
		return out;
	}
};

bool readMapHeader(ByteReader &r, uint8_t &w, uint8_t &h)
{
	// A zero side is rejected, since the sides are also the map's allocation size.
	return r.u8(w) && r.u8(h) && w && h;
}

} // namespace

extern "C" {

int g3_descriptor_length(const g3_option *opt, int descriptor_type)
{
	if (opt && opt->opt_ml_descriptor)
		return 16;
	// Types 0..3 give 0, 21, 41 and 61 bytes, which is 162 bits per type step rounded up to bytes.
	// The ML descriptor always takes 16 bytes.
	return (descriptor_type * 162 + 7) / 8;
}

int g3_version_accepted(uint8_t version)
{
	// Only bits 2 and 3 must be clear; the flags live in the high nibble, and the base version 2
	// passes.
	return (version & 0x0C) == 0;
}

size_t estimate_feature_length(const g3_feature *f, const g3_option *opt)
{
	if (!f)
		return 0;
	// Example: 10 valid keypoints of type 1 take 11 + 10 x 29 = 301 bytes. A 100 x 100 image adds
	// 10000, a 20 x 20 mask adds 2 + 50, and the uniqueness map adds 2 + 400, for 10755 in all.
	size_t n = kFeatureHead +
		   size_t(valid_feature_count(f)) * size_t(kEntryHead + g3_descriptor_length(opt, f->descriptor_type));
	if (f->image)
		n += size_t(f->width) * f->height;
	if (hasMask(f))
		n += 2 + (cells(f) + 7) / 8;
	if (hasUniqueness(f))
		n += 2 + cells(f);
	return n;
}

int g3_compress_feature_to_buffer(const g3_feature *f, uint8_t *buffer, size_t capacity,
				  const g3_option *opt)
{
	if (!f || !buffer)
		return -1001;
	ByteWriter w(buffer, capacity);
	return writeFeature(f, w, opt);
}

int g3_compress_feature(const g3_feature *f, uint8_t **buffer, int *length, const g3_option *opt)
{
	if (!f || !length)
		return -1002;
	const size_t estimate = estimate_feature_length(f, opt);
	// Setting *length with a null buffer just reports the size. The allocation has 8 extra bytes,
	// but the writer is limited to the estimate.
	if (estimate > INT32_MAX - 8)
		return -1001;
	*length = static_cast<int>(estimate);
	if (!buffer)
		return 0;
	*buffer = static_cast<uint8_t *>(KSAlloc(estimate + 8));
	if (!*buffer)
		return -1000;
	return g3_compress_feature_to_buffer(f, *buffer, estimate, opt) < 0 ? -1001 : 0;
}

int g3_decompress_feature(g3_feature **out, const uint8_t *bytes, size_t length, const g3_option *opt)
{
	if (!out || !bytes)
		return -1002;
	ByteReader r(bytes, length);
	uint8_t tag = 0, version = 0, type = 0, percentage = 0, quality = 0;
	uint16_t n = 0, width = 0, height = 0;
	if (!r.u8(tag) || tag != G3_FEATURE_TAG || !r.u8(version) || !g3_version_accepted(version) ||
	    !r.le16(n) || n > G3_MAX_KEYPOINTS)
		return -1001;
	*out = nullptr;
	if (!r.le16(width) || !r.le16(height) || !r.u8(type) || !r.u8(percentage) || !r.u8(quality))
		return -1001;
	if (type > 3 || percentage > 128)
		return -1001;
	const size_t descLength = size_t(g3_descriptor_length(opt, type));
	// Checks that all n entries fit in the remaining bytes before allocating for them.
	if (size_t(n) * (kEntryHead + descLength) > r.remaining())
		return -1001;
	FeatureOwner owner{ g3_alloc_features(n) };
	g3_feature *f = owner.f;
	if (!f)
		return -1000;
	f->keypoint_count = n;
	f->width = width;
	f->height = height;
	f->descriptor_type = type;
	f->percentage = percentage;
	f->quality = quality;
	for (int i = 0; i < n; ++i) {
		g3_keypoint &k = f->keypoints[i];
		uint8_t x = 0, y = 0, angle = 0;
		uint32_t word = 0;
		if (!r.u8(x) || !r.u8(y) || !r.u8(angle) || !r.le32(word) || !r.u8(k.ref_count) ||
		    !r.bytes(k.descriptor, descLength))
			return -1001;
		k.x = rebuild(x, (word >> 18) & 7, (word >> 21) & 1);
		k.y = rebuild(y, (word >> 14) & 7, (word >> 17) & 1);
		k.angle = static_cast<int16_t>(angle | ((word >> 13) & 1) << 8);
		k.response = static_cast<int32_t>(word & 0x1FFF);
		k.kind = static_cast<uint8_t>((word >> 22) & 1);
		if (k.angle > 359)
			return -1001;
	}
	// A low nibble of 3 also means an image follows, even without the image flag.
	if ((version & kFlagImage) || (version & 0x0F) == 3) {
		const uint8_t *pixels = nullptr;
		if (!r.view(size_t(width) * height, pixels))
			return -1001;
		f->image = g3_clone_image(pixels, width, height);
	}
	uint8_t mw = 0, mh = 0;
	if (version & kFlagMask) {
		const uint8_t *bits = nullptr;
		if (!readMapHeader(r, mw, mh) || !r.view((size_t(mw) * mh + 7) / 8, bits))
			return -1001;
		f->mask_width = mw;
		f->mask_height = mh;
		f->mask_map = G3CAllocByteImage(mw, mh);
		if (!f->mask_map)
			return -1000;
		// Cell c is bit c % 8 of byte c / 8, the same order maskBits writes.
		for (size_t c = 0; c < size_t(mw) * mh; ++c)
			f->mask_map[0][c] = (bits[c / 8] >> (c % 8)) & 1;
	}
	if (version & kFlagUniqueness) {
		uint8_t uw = 0, uh = 0;
		const uint8_t *cellBytes = nullptr;
		if (!readMapHeader(r, uw, uh) || !r.view(size_t(uw) * uh, cellBytes))
			return -1001;
		// Both maps share one size; a record that disagrees is damaged.
		if ((version & kFlagMask) && (uw != mw || uh != mh))
			return -1001;
		f->mask_width = uw;
		f->mask_height = uh;
		f->uniqueness_map = G3AllocByteImage(uw, uh);
		if (!f->uniqueness_map)
			return -1000;
		std::memcpy(f->uniqueness_map[0], cellBytes, size_t(uw) * uh);
	}
	*out = owner.release();
	// The bytes consumed; the container decoder uses this to find where the next record starts.
	return static_cast<int>(r.offset());
}

int estimate_enroll_feature_length(const g3_enroll_feature *e, int *kept, int min_keypoints,
				   const g3_option *opt)
{
	if (!e || !e->features || e->feature_count < 0 || e->feature_count > G3_MAX_SUB_FEATURES)
		return -1001;
	size_t total = 0;
	int count = 0;
	for (int i = 0; i < e->feature_count; ++i) {
		const g3_feature *f = e->features[i];
		if (!f || f->keypoint_count > G3_MAX_KEYPOINTS)
			return -1001;
		// Features with fewer valid keypoints than min_keypoints are left out of both the length
		// and the count, just as the writers skip them.
		if (valid_feature_count(f) < min_keypoints)
			continue;
		total += estimate_feature_length(f, opt);
		++count;
	}
	// The total is capped at INT32_MAX / 2, so adding the head and the 8 spare bytes cannot
	// overflow an int.
	if (total > INT32_MAX / 2)
		return -1001;
	if (kept)
		*kept = count;
	return static_cast<int>(total);
}

int g3_compress_enroll_feature(const g3_enroll_feature *e, uint8_t **buffer, int *length,
			       const g3_option *opt)
{
	if (!e || !length || !opt)
		return -1002;
	int kept = 0;
	const int estimate = measureContainer(e, &kept, opt);
	if (estimate < 0)
		return -1001;
	*length = estimate + G3_ENROLL_HEAD_BYTES;
	if (!buffer)
		return 0;
	const size_t capacity = size_t(estimate) + G3_ENROLL_HEAD_BYTES;
	*buffer = static_cast<uint8_t *>(KSAlloc(capacity + 8));
	if (!*buffer)
		return -1000;
	// The capacity equals the container's exact size, so each record written must match its
	// estimate.
	ByteWriter w(*buffer, capacity);
	writeEnrollHead(w, kept, e->attribute);
	for (int i = 0; i < e->feature_count; ++i) {
		const g3_feature *f = e->features[i];
		if (!isKept(f, opt))
			continue;
		const int code = writeFeature(f, w, opt);
		if (code < 0) {
			KSFree(*buffer);
			*buffer = nullptr;
			return code;
		}
	}
	return 0;
}

// Writes the container in pieces of at most length bytes, capped at INT16_MAX. Returns 1 when the
// piece is full and more remains, 0 when done, or a negative code. The first call needs
// progress->total set to 0. Each later call resumes from the feature index, the record stage and
// the keypoint index. Heads and entries are never split across pieces; tail bytes may be.
int g3_compress_enroll_feature_multiple_step(const g3_enroll_feature *e, uint8_t *buffer, int length,
					     g3_enroll_write_progress *progress, const g3_option *opt)
{
	if (!e || !buffer || !progress || !opt || length < G3_ENROLL_PIECE_MIN)
		return -1002;
	int keptCount = 0;
	const int estimate = measureContainer(e, &keptCount, opt);
	if (estimate < 0)
		return -1001;
	g3_enroll_write_progress p = *progress;
	// The piece's length travels in a 16-bit field.
	ByteWriter w(buffer, size_t(std::min(length, int(INT16_MAX))));
	// Every exit records the piece length and adds it to total, so the next call knows where the
	// container stands.
	const auto finish = [&](int code) {
		p.piece_bytes = int16_t(w.size());
		p.total += int32_t(w.size());
		*progress = p;
		return code;
	};
	if (p.total == 0) {
		writeEnrollHead(w, keptCount, e->attribute);
		p.feature_index = 0;
		p.in_record = G3_PIECE_BETWEEN_RECORDS;
		p.keypoint_index = 0;
	} else if (p.total < G3_ENROLL_HEAD_BYTES || p.total > estimate + G3_ENROLL_HEAD_BYTES ||
		   p.feature_index > e->feature_count || p.in_record < G3_PIECE_BETWEEN_RECORDS ||
		   p.in_record > G3_PIECE_IN_TAIL) {
		return -1001;
	}
	// Where the current record starts in the container.
	size_t recordStart = G3_ENROLL_HEAD_BYTES;
	for (int i = 0; i < p.feature_index; ++i)
		if (isKept(e->features[i], opt))
			recordStart += estimate_feature_length(e->features[i], opt);
	for (; p.feature_index < e->feature_count; ++p.feature_index) {
		const g3_feature *f = e->features[p.feature_index];
		// A skipped feature can only be passed between records; a saved stage inside it means the
		// progress record does not fit this container.
		if (!isKept(f, opt)) {
			if (p.in_record != G3_PIECE_BETWEEN_RECORDS)
				return finish(-1001);
			continue;
		}
		if (!featureWritable(f))
			return finish(-1001);
		const int descLength = g3_descriptor_length(opt, f->descriptor_type);
		if (p.in_record == G3_PIECE_BETWEEN_RECORDS) {
			if (w.remaining() < size_t(kFeatureHead))
				return finish(1);
			writeHead(f, w);
			p.in_record = G3_PIECE_IN_ENTRIES;
			p.keypoint_index = 0;
		}
		if (p.in_record == G3_PIECE_IN_ENTRIES) {
			if (p.keypoint_index < 0 || p.keypoint_index > f->keypoint_count)
				return finish(-1001);
			// A keypoint written to an earlier piece is not revisited: the loop starts at the
			// saved index, and the index is saved when the piece fills.
			for (; p.keypoint_index < f->keypoint_count; ++p.keypoint_index) {
				const g3_keypoint &k = f->keypoints[p.keypoint_index];
				if (k.angle < 0)
					continue;
				if (!entryWritable(k))
					return finish(-1001);
				if (w.remaining() < entryLength(descLength))
					return finish(1);
				writeEntry(w, k, descLength);
			}
			p.in_record = G3_PIECE_IN_TAIL;
		}
		const size_t tailStart = recordStart + size_t(kFeatureHead) +
					 size_t(valid_feature_count(f)) * entryLength(descLength);
		// The offset in the container where this piece's next byte goes; its distance from
		// tailStart is how much of the tail is already written.
		const size_t at = size_t(p.total) + w.size();
		const size_t tail = tailLength(f, opt);
		if (at < tailStart || at - tailStart > tail)
			return finish(-1001);
		if (writeTail(f, w, at - tailStart) < tail)
			return finish(1);
		p.in_record = G3_PIECE_BETWEEN_RECORDS;
		recordStart += estimate_feature_length(f, opt);
	}
	return finish(0);
}

int g3_decompress_enroll_feature(g3_enroll_feature *e, const uint8_t *bytes, size_t length,
				 const g3_option *opt)
{
	if (!e || !bytes)
		return -1002;
	ByteReader r(bytes, length);
	uint8_t tag = 0, version = 0, attribute = 0;
	uint16_t k = 0;
	// The attribute byte is read at its fixed offset, and the records start after the fixed-size
	// head.
	if (!r.u8(tag) || tag != G3_ENROLL_TAG || !r.u8(version) || !g3_version_accepted(version) ||
	    !r.le16(k) || !g3_is_valid_enroll_size(k) || !r.seek(G3_ENROLL_ATTRIBUTE_OFFSET) ||
	    !r.u8(attribute) || !r.seek(G3_ENROLL_HEAD_BYTES))
		return -1001;
	e->feature_count = k;
	e->attribute = attribute;
	// e->features must have room for k pointers; the entries are nulled first so that a failure
	// leaves no stray pointers.
	for (int i = 0; i < k; ++i)
		e->features[i] = nullptr;
	size_t offset = G3_ENROLL_HEAD_BYTES;
	for (int i = 0; i < k; ++i) {
		// Each record is decoded from the next unread byte, and its consumed length moves the
		// offset forward.
		const int used = g3_decompress_feature(&e->features[i], bytes + offset, length - offset, opt);
		if (used < 0) {
			// On failure the earlier sub-features are freed and nulled, and the decoder's code is
			// returned.
			for (int j = 0; j < i; ++j) {
				g3_free_features(e->features[j]);
				e->features[j] = nullptr;
			}
			e->features[i] = nullptr;
			return used;
		}
		offset += size_t(used);
	}
	return 0;
}

} // extern "C"
