/*
 * Writes a whole enrolment environment as one byte record and rebuilds it. Writing appends to a
 * growing vector whose failures stick in one flag, and only at the end is the result copied into a
 * single KSAlloc buffer. Reading walks a bounded ByteReader in which each section is
 * length-prefixed. The record holds a fixed head (tag, version, reserved field, eight 32-bit
 * counts and sizes, zero padding to offset 42), then in fixed order: merge levels, the cross-pair
 * image, samples, reference counts, raw images, the last sample, extra features, the quick feature
 * set, the packed template and the cross details. Both sides must keep this order. On read, every
 * table is allocated before any section is read, so the owner's release on an early return sees a
 * consistent environment.
 */
#include "g3_persist.h"

#include <cstring>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "g3_base.h"
#include "g3_enroll_env.h"
#include "g3_feature_codec.h"
#include "g3_pair_match.h"
#include "g3_quick.h"

using cosapi::ByteReader;

namespace {

constexpr uint8_t kEnvTag = 'R';
constexpr uint16_t kEnvVersion = 1;
// The head takes 1 + 2 + 2 + 8 x 4 = 37 bytes; the gap up to 42 is written as zeros and skipped on
// read.
constexpr size_t kSectionsAt = 42;
constexpr int kMaxCapacity = 255; // the pair counts are a capacity x capacity byte image
// Caps one raw image at 1 MiB, for example 1024 x 1024 pixels.
constexpr size_t kMaxImageBytes = 1u << 20;

// Growing little-endian output; any failure sticks.
class Out
{
public:
	// Once false, it stays false; later writes still append, but the whole record is dropped at
	// the end.
	bool ok = true;
	std::vector<uint8_t> bytes;

	void u8(uint8_t v) { bytes.push_back(v); }
	void le16(uint16_t v)
	{
		u8(uint8_t(v));
		u8(uint8_t(v >> 8));
	}
	void le32(uint32_t v)
	{
		le16(uint16_t(v));
		le16(uint16_t(v >> 16));
	}
	void raw(const void *p, size_t n)
	{
		const auto *b = static_cast<const uint8_t *>(p);
		bytes.insert(bytes.end(), b, b + n);
	}
	// A section led by its 16-bit length; one that does not fit is refused.
	void section16(const void *p, size_t n)
	{
		// A section over 65535 bytes fails the whole record; a 255 x 255 cross-pair image (65025
		// bytes) still fits.
		if (n > 0xFFFF) {
			ok = false;
			return;
		}
		le16(uint16_t(n));
		raw(p, n);
	}
	void feature(const g3_feature *f, const g3_option *opt)
	{
		// An absent feature is a zero-length section, which is how the reader tells that it is
		// absent.
		if (!f) {
			le16(0);
			return;
		}
		uint8_t *packed = nullptr;
		int length = 0;
		// Failing or empty packing fails the whole record rather than writing a section that
		// cannot be read back.
		if (g3_compress_feature(f, &packed, &length, opt) != 0 || length <= 0) {
			KSFree(packed);
			ok = false;
			return;
		}
		section16(packed, size_t(length));
		KSFree(packed);
	}
	// A detail is kept only with both its samples: its pairs are written
	// as indices into them.
	void detail(const g3_match_detail *d, const g3_feature *reference, const g3_feature *probe)
	{
		if (!d || !reference || !probe) {
			le16(0);
			return;
		}
		// The buffer is sized by the fixed formula count x 8 + 18.
		std::vector<uint8_t> b(g3_match_detail_length(d));
		const int n = g3_compress_match_detail_to_buffer(d, reference, probe, b.data(), b.size());
		if (n <= 0) {
			ok = false;
			return;
		}
		section16(b.data(), size_t(n));
	}
};

int slotCount(const g3_enroll_environment *env)
{
	return env->capacity;
}

bool validHead(const g3_enroll_environment *env)
{
	// Capacity must be 1..255 and each count must lie within capacity, because the reader sizes
	// every table by capacity; the image size is capped at 1 MiB.
	return env->capacity >= 1 && env->capacity <= kMaxCapacity && env->sample_count >= 0 &&
	       env->sample_count <= env->capacity && env->image_count >= 0 && env->image_count <= env->capacity &&
	       env->extra_image_count >= 0 && env->extra_image_count <= env->capacity &&
	       size_t(env->image_width) * env->image_height <= kMaxImageBytes;
}

// Reader helpers: every section is bounded by the bytes given.
struct In {
	ByteReader r;
	const g3_option *opt;

	bool section16(const uint8_t *&p, uint16_t &n)
	{
		// False when fewer than n bytes remain; p then views the section inside the input without
		// copying it.
		return r.le16(n) && r.view(n, p);
	}
	// A 'G' record section: 0 (absent or read) or a negative code.
	int feature(g3_feature **out)
	{
		const uint8_t *p = nullptr;
		uint16_t n = 0;
		if (!section16(p, n))
			return -1001;
		if (n == 0)
			return 0;
		const int used = g3_decompress_feature(out, p, n, opt);
		if (used < 0)
			return used;
		// The record must use up its section exactly; leftover bytes are an error.
		return used == n ? 0 : -1001;
	}
};

// On an early return, releases the decoded template result and then the environment; it is cleared
// when the environment is handed out.
struct EnvOwner {
	g3_enroll_environment *env = nullptr;
	~EnvOwner()
	{
		if (!env)
			return;
		g3_free_enroll_feature(env->result);
		g3_free_enroll_environment(env);
	}
};

} // namespace

extern "C" {

struct g3_extract_info *g3_create_extract_info(const g3_feature *feature)
{
	// An extract info is created only for a feature that carries an image.
	if (!feature || !feature->image)
		return nullptr;
	return g3pair::newExtractInfo();
}

int g3_compress_enroll_environment(const g3_enroll_environment *env, uint8_t **buffer, int *length,
				   const g3_option *opt)
{
	if (!env || !buffer || !length || !opt)
		return -1002;
	if (!validHead(env))
		return -1001;
	const int cap = slotCount(env);
	Out o;
	o.u8(kEnvTag);
	o.le16(kEnvVersion);
	o.le16(0);
	// Eight head values in a fixed order; the reader stores them back from head[0..7].
	for (int32_t v : { env->sample_count, int32_t(env->image_width), int32_t(env->image_height), env->capacity,
			   env->template_area, env->swipe_baseline, env->image_count, env->extra_image_count })
		o.le32(uint32_t(v));
	// Zero padding up to the sections at offset 42.
	o.bytes.resize(kSectionsAt, 0);

	if (env->merge_level)
		o.section16(env->merge_level, size_t(cap));
	else
		o.le16(0);
	// Written as one cap x cap block starting at row 0, and read back the same way.
	if (env->cross_pairs)
		o.section16(env->cross_pairs[0], size_t(cap) * size_t(cap));
	else
		o.le16(0);

	// Sample slots are cap or 0; any null sample is written as an empty section.
	o.le16(env->samples ? uint16_t(cap) : 0);
	for (int i = 0; env->samples && i < cap; ++i)
		o.feature(env->samples[i], opt);

	// Reference counts per cross test: one per keypoint of the column's
	// sample.
	const bool counts = env->cross_ref_counts && env->samples;
	o.le16(counts ? uint16_t(cap) : 0);
	// Each cell's length is taken from its column sample's keypoint count, so the counts are
	// written only together with samples; a cell without bytes is an empty section.
	for (int r = 0; counts && r < cap; ++r)
		for (int c = 0; c < cap; ++c) {
			const uint8_t *bytes = env->cross_ref_counts[r][c];
			const g3_feature *col = env->samples[c];
			if (bytes && col && col->keypoint_count > 0)
				o.section16(bytes, size_t(col->keypoint_count));
			else
				o.le16(0);
		}

	const size_t imageBytes = size_t(env->image_width) * env->image_height;
	// Each image is a presence byte, then width x height raw bytes with no length prefix.
	for (int i = 0; i < env->image_count; ++i) {
		const uint8_t *image = env->sample_images ? env->sample_images[i] : nullptr;
		o.u8(image ? 1 : 0);
		if (image)
			o.raw(image, imageBytes);
	}

	o.feature(env->last_sample, opt);

	o.le16(env->extra_features ? uint16_t(env->extra_image_count) : 0);
	for (int i = 0; env->extra_features && i < env->extra_image_count; ++i)
		o.feature(env->extra_features[i], opt);

	// The quick feature set is stored as raw struct bytes, so the reader needs the same struct
	// size.
	if (env->quick_features)
		o.section16(env->quick_features, sizeof(qm_feature_set));
	else
		o.le16(0);

	// The packed template gets a 32-bit length, since it is not limited to a 16-bit section.
	if (env->result && env->result->feature_count > 0) {
		uint8_t *packed = nullptr;
		int n = 0;
		if (g3_compress_enroll_feature(env->result, &packed, &n, opt) != 0 || n <= 0) {
			KSFree(packed);
			return -1001;
		}
		o.le32(uint32_t(n));
		o.raw(packed, size_t(n));
		KSFree(packed);
	} else {
		o.le32(0);
	}

	// Detail indices refer to samples r and c, so the details are written only with samples.
	const bool details = env->cross_details && env->samples;
	o.le16(details ? uint16_t(cap) : 0);
	for (int r = 0; details && r < cap; ++r)
		for (int c = 0; c < cap; ++c)
			o.detail(env->cross_details[r][c], env->samples[r], env->samples[c]);

	if (!o.ok || o.bytes.size() > size_t(INT32_MAX))
		return -1001;
	*buffer = static_cast<uint8_t *>(KSAlloc(o.bytes.size()));
	if (!*buffer)
		return -1000;
	std::memcpy(*buffer, o.bytes.data(), o.bytes.size());
	*length = int(o.bytes.size());
	return 0;
}

int g3_decompress_enroll_environment(g3_enroll_environment **out, const uint8_t *bytes, size_t length,
				     const g3_option *opt)
{
	if (!out || !bytes || !opt)
		return -1002;
	*out = nullptr;
	In in{ ByteReader(bytes, length), opt };
	uint8_t tag = 0;
	uint16_t version = 0, reserved = 0;
	// The tag is checked; the version and reserved values are read but not compared.
	if (!in.r.u8(tag) || tag != kEnvTag || !in.r.le16(version) || !in.r.le16(reserved))
		return -1001;
	uint32_t head[8] = {};
	for (uint32_t &v : head)
		if (!in.r.le32(v))
			return -1001;
	// Skips the zero padding up to offset 42.
	if (!in.r.seek(kSectionsAt))
		return -1001;

	EnvOwner owner;
	owner.env = g3_enroll_init2();
	g3_enroll_environment *env = owner.env;
	if (!env)
		return -1000;
	env->sample_count = int32_t(head[0]);
	env->image_width = head[1];
	env->image_height = head[2];
	env->capacity = int32_t(head[3]);
	env->template_area = int32_t(head[4]);
	env->swipe_baseline = int32_t(head[5]);
	env->image_count = int32_t(head[6]);
	env->extra_image_count = int32_t(head[7]);
	// On read, width and height are also held to 16 bits each.
	if (!validHead(env) || env->image_width > 0xFFFF || env->image_height > 0xFFFF) {
		env->capacity = 0; // nothing was allocated per slot
		env->image_count = env->extra_image_count = 0;
		return -1001;
	}
	const int cap = env->capacity;
	// The saved totals drive the loops below, while the environment's counts start at 0 and grow
	// as slots are filled.
	const int images = env->image_count, extras = env->extra_image_count;
	// The tables exist before anything can fail, so the release walks them
	// safely; counts grow as slots are filled.
	env->image_count = env->extra_image_count = 0;
	// Tables have cap + 1 zeroed entries, so every slot not yet filled reads as null.
	env->merge_level = static_cast<uint8_t *>(KSCAlloc(size_t(cap) + 1, 1));
	env->cross_pairs = G3CAllocByteImage(cap, cap);
	env->samples = static_cast<g3_feature **>(KSCAlloc(size_t(cap) + 1, sizeof(g3_feature *)));
	env->cross_ref_counts = static_cast<uint8_t ***>(alloc_2d_ptr(cap, cap));
	env->sample_images = static_cast<uint8_t **>(KSCAlloc(size_t(cap) + 1, sizeof(uint8_t *)));
	env->extra_features = static_cast<g3_feature **>(KSCAlloc(size_t(cap) + 1, sizeof(g3_feature *)));
	env->cross_details = static_cast<g3_match_detail ***>(alloc_2d_ptr(cap, cap));
	if (!env->merge_level || !env->cross_pairs || !env->samples || !env->cross_ref_counts ||
	    !env->sample_images || !env->extra_features || !env->cross_details)
		return -1000;

	const uint8_t *p = nullptr;
	uint16_t n = 0;
	// A section is either empty (the table keeps its zeros) or exactly cap bytes long.
	if (!in.section16(p, n) || (n != 0 && n != cap))
		return -1001;
	std::memcpy(env->merge_level, p, n);
	if (!in.section16(p, n) || (n != 0 && n != size_t(cap) * size_t(cap)))
		return -1001;
	std::memcpy(env->cross_pairs[0], p, n);

	uint16_t slots = 0;
	// Slot count must be 0 or cap, the same rule the writer follows.
	if (!in.r.le16(slots) || (slots != 0 && slots != cap))
		return -1001;
	for (int i = 0; i < slots; ++i) {
		const int rc = in.feature(&env->samples[i]);
		if (rc < 0)
			return rc;
	}

	if (!in.r.le16(slots) || (slots != 0 && slots != cap))
		return -1001;
	for (int r = 0; r < slots; ++r)
		for (int c = 0; c < slots; ++c) {
			if (!in.section16(p, n))
				return -1001;
			if (n == 0)
				continue;
			// Each cell's length must equal its column sample's keypoint count, so samples must be
			// decoded before the counts.
			if (!env->samples[c] || n != env->samples[c]->keypoint_count)
				return -1001;
			auto *copy = static_cast<uint8_t *>(KSAlloc(size_t(n) + 1));
			if (!copy)
				return -1000;
			std::memcpy(copy, p, n);
			env->cross_ref_counts[r][c] = copy;
		}

	const size_t imageBytes = size_t(env->image_width) * env->image_height;
	for (int i = 0; i < images; ++i) {
		uint8_t present = 0;
		if (!in.r.u8(present) || present > 1)
			return -1001;
		// The count grows before the image is cloned, so the release covers slot i even when the
		// clone fails.
		env->image_count = i + 1;
		if (!present)
			continue;
		if (!in.r.view(imageBytes, p))
			return -1001;
		env->sample_images[i] = g3_clone_image(p, int(env->image_width), int(env->image_height));
		if (!env->sample_images[i])
			return -1000;
	}

	int rc = in.feature(&env->last_sample);
	if (rc < 0)
		return rc;

	// The number of extra features must be 0 or the saved extra count.
	if (!in.r.le16(slots) || (slots != 0 && slots != extras))
		return -1001;
	for (int i = 0; i < slots; ++i) {
		env->extra_image_count = i + 1;
		rc = in.feature(&env->extra_features[i]);
		if (rc < 0)
			return rc;
	}

	if (!in.section16(p, n) || (n != 0 && n != sizeof(qm_feature_set)))
		return -1001;
	if (n) {
		env->quick_features = static_cast<qm_feature_set *>(KSAlloc(sizeof(qm_feature_set)));
		if (!env->quick_features)
			return -1000;
		std::memcpy(env->quick_features, p, n);
	}

	uint32_t templateBytes = 0;
	if (!in.r.le32(templateBytes))
		return -1001;
	if (templateBytes) {
		if (!in.r.view(templateBytes, p))
			return -1001;
		// Allocated for the maximum number of sub-features before decoding, whatever the record
		// holds.
		env->result = g3_alloc_enroll_feature(G3_MAX_SUB_FEATURES);
		if (!env->result)
			return -1000;
		rc = g3_decompress_enroll_feature(env->result, p, templateBytes, opt);
		if (rc < 0)
			return rc;
	}

	if (!in.r.le16(slots) || (slots != 0 && slots != cap))
		return -1001;
	for (int r = 0; r < slots; ++r)
		for (int c = 0; c < slots; ++c) {
			if (!in.section16(p, n))
				return -1001;
			if (n == 0)
				continue;
			// A detail's indices need both samples, so a detail stored for a missing sample is an
			// error.
			if (!env->samples[r] || !env->samples[c])
				return -1001;
			auto *d = static_cast<g3_match_detail *>(KSAlloc(sizeof(g3_match_detail)));
			if (!d)
				return -1000;
			const int used = g3_decompress_match_detail(d, p, n, env->samples[r], env->samples[c]);
			// The decoder must consume the whole section. On partial success its arrays are freed
			// first; on a decoder error it has already released them itself.
			if (used != int(n)) {
				if (used >= 0)
					g3_free_match_detail(d);
				KSFree(d);
				return used < 0 ? used : -1001;
			}
			env->cross_details[r][c] = d;
		}

	*out = env;
	// Ownership passes to the caller.
	owner.env = nullptr;
	return 0;
}

} // extern "C"
