/*
 * Tests the wrapper around stored templates, the digest and easy-mode counter helpers, and the
 * packing of enrolled templates and probes. The wrap and unwrap helpers call encrypt_feature and
 * decrypt_feature on a byte vector and resize it to the length those calls report. Tests check
 * exact golden bytes and boundary sizes, then recompute results independently from the test keys
 * with AES-256-ECB and a hand-folded digest. They also check that malformed, cut or wrongly keyed
 * input ends in the expected negative code. G3TemplatePack tests need the algorithm initialised
 * for sensor type 29, which its SetUp does before each test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "AlgoTestKeys.h"
#include "G3AlgoState.h"
#include "G3TemplateCipher.h"
#include "g3_base.h"
#include "g3_feature_codec.h"

namespace {

using namespace algotest;

// Grows the buffer by 5 bytes before writing, the room a wrapper adds (a 4-byte head and a marker
// byte), then trims to the length the writer reports. In these tests selector 1 goes with the
// enrolment key and 0 with probes.
Bytes wrap(Bytes data, int selector, int *code = nullptr)
{
	int n = int(data.size());
	data.resize(data.size() + 5);
	int c = encrypt_feature(data.data(), &n, selector);
	if (code)
		*code = c;
	data.resize(size_t(n));
	return data;
}

// Trims only on success, so a refused buffer keeps its wrapped bytes, which UnwrapRefusals checks.
int unwrap(Bytes &data, int selector)
{
	int n = int(data.size());
	int c = decrypt_feature(data.data(), &n, selector);
	if (c == 0)
		data.resize(size_t(n));
	return c;
}

using G3Wrapper = AlgoFixture;

TEST_F(G3Wrapper, GoldenWrapOfFifteenBytes)
{
	Bytes in;
	for (int i = 1; i <= 15; ++i)
		in.push_back(uint8_t(i));
	const Bytes wrapped = wrap(in, 1);
	// The head is 'D' and the 3-byte length 0x000010 = 16: the marker 'E' plus 15 input bytes,
	// exactly one block.
	EXPECT_EQ(wrapped, hex("44000010af9ecb2808833f505dc569cf3c191e1f"));
	/* Independently: the 16 bytes after the head are 'E' and the input
	 * under AES-256-ECB with the enrolment key. */
	const g3_algorithm_keys k = testKeys();
	Bytes inner = { 'E' };
	inner.insert(inner.end(), in.begin(), in.end());
	EXPECT_EQ(Bytes(wrapped.begin() + 4, wrapped.end()), ecb(true, k.enroll, 32, inner));
	Bytes back = wrapped;
	EXPECT_EQ(unwrap(back, 1), 0);
	EXPECT_EQ(back, in);
}

/* The reader also takes a wrapper whose first byte is 'E'. */
TEST_F(G3Wrapper, LeadingEIsAccepted)
{
	const Bytes in(33, 0x5e);
	Bytes wrapped = wrap(in, 0);
	wrapped[0] = 'E';
	EXPECT_EQ(unwrap(wrapped, 0), 0);
	EXPECT_EQ(wrapped, in);
}

/* The largest inner container, 0x46000 bytes, wraps into the largest
 * wrapper the reader accepts. */
TEST_F(G3Wrapper, LargestWrapperRoundTrip)
{
	Bytes in(0x46000);
	for (size_t i = 0; i < in.size(); ++i)
		in[i] = uint8_t(i * 7);
	Bytes wrapped = wrap(in, 1);
	// Worked: 0x46000 = 286720 input bytes, plus 'E', make 286721 = 0x046001 in the head; the
	// 4-byte head brings the total to 286725.
	ASSERT_EQ(wrapped.size(), 286725u);
	EXPECT_EQ(Bytes(wrapped.begin(), wrapped.begin() + 4), (Bytes{ 'D', 0x04, 0x60, 0x01 }));
	EXPECT_EQ(unwrap(wrapped, 1), 0);
	EXPECT_EQ(wrapped, in);
}

TEST_F(G3Wrapper, TrailingPartialBlockStaysPlain)
{
	Bytes in(16);
	for (int i = 0; i < 16; ++i)
		in[size_t(i)] = uint8_t(0x90 + i);
	Bytes wrapped = wrap(in, 0);
	// The 16 input bytes plus 'E' make 17, so the head length is 17. One block is encrypted and
	// the seventeenth byte, the last input byte 0x9F, stays plain at index 20.
	ASSERT_EQ(wrapped.size(), 21u);
	EXPECT_EQ(Bytes(wrapped.begin(), wrapped.begin() + 4), (Bytes{ 'D', 0, 0, 17 }));
	EXPECT_EQ(wrapped[20], 0x9F);
	EXPECT_EQ(unwrap(wrapped, 0), 0);
	EXPECT_EQ(wrapped, in);
}

TEST_F(G3Wrapper, UnwrapRefusals)
{
	Bytes in(40, 0x33);
	const Bytes good = wrap(in, 1);

	// A wrapper one byte shorter or longer than its head's length is refused with -1010.
	Bytes shorter(good.begin(), good.end() - 1);
	EXPECT_EQ(unwrap(shorter, 1), -1010);
	EXPECT_EQ(shorter, Bytes(good.begin(), good.end() - 1)); /* before any decryption */
	Bytes longer = good;
	longer.push_back(0x33);
	EXPECT_EQ(unwrap(longer, 1), -1010);

	Bytes probe = good;
	EXPECT_EQ(unwrap(probe, 0), -1010); /* wrong key: marker wrong */

	Bytes badTag = good;
	badTag[0] = 'X';
	EXPECT_EQ(unwrap(badTag, 1), -1010);

	// Lengths 0, 1 and 4, and 286726 (one past the largest wrapper), are refused with -1008. A
	// null buffer or length gives -1007, and writing zero bytes gives -1008.
	for (size_t n : { 0, 1, 4 }) {
		Bytes tiny(good.begin(), good.begin() + n);
		tiny.reserve(8);
		int len = int(n);
		EXPECT_EQ(decrypt_feature(tiny.data() ? tiny.data() : in.data(), &len, 1), -1008) << n;
	}
	Bytes huge(286726, 0);
	int len = int(huge.size());
	EXPECT_EQ(decrypt_feature(huge.data(), &len, 1), -1008);
	EXPECT_EQ(decrypt_feature(nullptr, &len, 1), -1007);
	EXPECT_EQ(encrypt_feature(in.data(), nullptr, 1), -1007);
	len = 0;
	EXPECT_EQ(encrypt_feature(in.data(), &len, 1), -1008);
}

TEST(G3TemplateCheck, DigestFoldAndEasyModeCounter)
{
	uint8_t d1[16], d2[16];
	const uint8_t data[20] = { 1, 2, 3 };
	zedi_hash(data, 20, d1);
	zedi_hash(data, 0, d2);
	/* byte i folds into digest byte i mod 16: bytes 0 and 16 meet */
	uint8_t same[17] = {};
	// Byte 16 folds into digest byte 0 like byte 0 does, so the two equal bytes cancel and the
	// digest equals the seed.
	same[0] = same[16] = 0x5C;
	uint8_t cancel[16];
	zedi_hash(same, 17, cancel);
	EXPECT_EQ(0, std::memcmp(cancel, d2, 16));
	// Data byte 1 is 2 and nothing else in 20 bytes reaches digest byte 1, while data byte 4 is 0
	// and leaves digest byte 4 at the seed.
	EXPECT_EQ(d1[1] ^ d2[1], 2);
	EXPECT_EQ(d1[4], d2[4]);
	/* Against the empty digest (the seed), byte j holds the exclusive-or
	 * of data bytes j, j + 16, j + 32, ... */
	uint8_t spread[40];
	for (int i = 0; i < 40; ++i)
		spread[i] = uint8_t(0x11 * (i % 13) + i);
	uint8_t d3[16];
	zedi_hash(spread, 40, d3);
	for (int j = 0; j < 16; ++j) {
		uint8_t fold = 0;
		for (int i = j; i < 40; i += 16)
			fold ^= spread[i];
		// Worked: for j = 0 the fold is spread[0] ^ spread[16] ^ spread[32].
		EXPECT_EQ(d3[j] ^ d2[j], fold) << j;
	}

	Bytes c(48, 0);
	c[0] = 'E';
	c[1] = 2;
	c[2] = 1;
	// A 48-byte buffer with 'E' at byte 0. The cases below show byte 1 value 4 refused and 3
	// accepted, since only its bits 0x0E are compared with 2. Byte 2 value 65 is refused, and a
	// null buffer gives -1028.
	EXPECT_EQ(set_easy_mode_counter(c.data(), int(c.size()), 9), 0);
	uint8_t counter = 0;
	EXPECT_EQ(get_easy_mode_counter(c.data(), int(c.size()), &counter), 0);
	EXPECT_EQ(counter, 9);
	c[1] = 4;
	EXPECT_EQ(set_easy_mode_counter(c.data(), int(c.size()), 1), -1010);
	c[1] = 3; /* (3 & 0x0E) == 2 */
	EXPECT_EQ(set_easy_mode_counter(c.data(), int(c.size()), 1), 0);
	c[2] = 65;
	EXPECT_EQ(set_easy_mode_counter(c.data(), int(c.size()), 1), -1010);
	EXPECT_EQ(set_easy_mode_counter(nullptr, 48, 1), -1028);
	EXPECT_EQ(get_easy_mode_counter(nullptr, 48, &counter), -1028);
}

// Builds a template of subFeatures parts, each with 12 keypoints and all 61 descriptor bytes set.
// Values are shifted by the part index s so the parts differ. The caller owns the result.
g3_enroll_feature *makeTemplate(int subFeatures)
{
	g3_enroll_feature *e = g3_alloc_enroll_feature(G3_MAX_SUB_FEATURES);
	for (int s = 0; s < subFeatures; ++s) {
		g3_feature *f = g3_alloc_features(12);
		f->keypoint_count = 12;
		f->width = 218;
		f->height = 53;
		f->descriptor_type = 3;
		f->percentage = 90;
		f->quality = 60;
		for (int i = 0; i < 12; ++i) {
			g3_keypoint &k = f->keypoints[i];
			k.x = 10 + 15 * i - s;
			k.y = 3 + 4 * i + s;
			k.response = 500 + 100 * i;
			k.kind = uint8_t((i + s) & 1);
			k.ref_count = uint8_t(s);
			k.angle = int16_t((29 * i + 7 * s) % 360);
			for (int b = 0; b < 61; ++b)
				k.descriptor[b] = uint8_t(b * 3 + i + s);
		}
		e->features[s] = f;
	}
	e->feature_count = subFeatures;
	e->attribute = 3;
	return e;
}

// Lets Enroll own a container and release it with g3_free_enroll_feature.
struct EnrollDeleter {
	void operator()(g3_enroll_feature *e) const { g3_free_enroll_feature(e); }
};
using Enroll = std::unique_ptr<g3_enroll_feature, EnrollDeleter>;

class G3TemplatePack : public AlgoFixture
{
protected:
	// Initialises the algorithm for sensor type 29 with 64 zero bytes; if that fails the test
	// stops.
	void SetUp() override
	{
		AlgoFixture::SetUp();
		const uint8_t none[64] = {};
		ASSERT_EQ(algorithm_initialization_by_sensor(none, 64, 29, 0), 0);
	}

	// Packs with the given counter, copies the bytes out and frees the library's buffer with
	// KSFree.
	Bytes pack(const g3_enroll_feature *e, uint8_t counter)
	{
		uint8_t *out = nullptr;
		int n = 0;
		EXPECT_EQ(g3_pack_enroll_template(e, &out, &n, &counter), 0);
		Bytes b(out, out + n);
		KSFree(out);
		return b;
	}
};

/* Packed, wrapped, unwrapped and unpacked: the template comes back and
 * packs to the same bytes again. */
TEST_F(G3TemplatePack, EnrolledTemplateRoundTripIsByteIdentical)
{
	Enroll e(makeTemplate(3));
	const Bytes first = pack(e.get(), 5);
	g3_enroll_feature *raw = nullptr;
	uint8_t counter = 0;
	ASSERT_EQ(g3_unpack_enroll_template(&raw, first.data(), int(first.size()), &counter), 0);
	Enroll back(raw);
	EXPECT_EQ(counter, 5);
	EXPECT_EQ(back->feature_count, 3);
	EXPECT_EQ(back->attribute, 3);
	// Repacking the unpacked template with the counter it carried must give identical bytes.
	EXPECT_EQ(pack(back.get(), counter), first);

	/* The inner container independently: AES-256-ECB over whole blocks. */
	const g3_algorithm_keys k = testKeys();
	// Skips the 4-byte head; only whole 16-byte blocks are decrypted and the tail is appended as
	// stored, as in TrailingPartialBlockStaysPlain.
	const size_t inner = first.size() - 4;
	Bytes plain = ecb(false, k.enroll, 32, Bytes(first.begin() + 4, first.begin() + 4 + inner / 16 * 16));
	plain.insert(plain.end(), first.begin() + 4 + inner / 16 * 16, first.end());
	// Byte 0 is the wrapper's marker and byte 1 the container's own 'E'; byte 13 carries the
	// counter 5 given to pack.
	EXPECT_EQ(plain[0], 'E');
	EXPECT_EQ(plain[1], 'E');
	EXPECT_EQ(plain[3], 3);
	EXPECT_EQ(plain[13], 5);
}

TEST_F(G3TemplatePack, DamageAfterTheHeadIsFound)
{
	Enroll e(makeTemplate(2));
	uint8_t *container = nullptr;
	int n = 0;
	ASSERT_EQ(g3_compress_enroll_feature_with_crc(e.get(), &container, &n), 0);
	Bytes c(container, container + n);
	KSFree(container);
	EXPECT_EQ(check_g3_compressed_crc(c.data(), n), 0);
	Bytes spoiled = c;
	// Byte 60 lies past byte 40, inside the range the stored check covers.
	spoiled[60] ^= 0x01;
	EXPECT_EQ(check_g3_compressed_crc(spoiled.data(), n), -1025);
	std::fill(spoiled.begin() + 4, spoiled.begin() + 12, 0); /* no check */
	EXPECT_EQ(check_g3_compressed_crc(spoiled.data(), n), 0);

	/* The stored check: the digest of bytes 40..end (seed, then each byte
	 * folded into digest byte i mod 16), halves folded: c[k] = d[k] ^ d[k+8]. */
	uint8_t digest[16];
	zedi_hash(nullptr, 0, digest);
	for (int i = 40; i < n; ++i)
		digest[(i - 40) % 16] ^= c[size_t(i)];
	for (int k = 0; k < 8; ++k)
		EXPECT_EQ(c[size_t(4 + k)], digest[k] ^ digest[k + 8]) << k;

	/* Through the wrapper: a flipped byte in a template with a check. */
	int len = n;
	// Leaves room for the 5 bytes the wrapper adds; good keeps the intact wrapped copy for the
	// last unpack.
	c.resize(c.size() + 5);
	ASSERT_EQ(encrypt_feature(c.data(), &len, 1), 0);
	c.resize(size_t(len));
	Bytes good = c;
	int n2 = len;
	ASSERT_EQ(decrypt_feature(c.data(), &n2, 1), 0);
	c.resize(size_t(n2));
	// Flips a byte at 70, inside the checked range, and rewraps, so that only the check can catch
	// the change.
	c[70] ^= 0x40;
	int n3 = n2;
	c.resize(c.size() + 5);
	ASSERT_EQ(encrypt_feature(c.data(), &n3, 1), 0);
	g3_enroll_feature *raw = nullptr;
	// The counter pointer may be null; the damage surfaces as -1025.
	EXPECT_EQ(g3_unpack_enroll_template(&raw, c.data(), n3, nullptr), -1025);
	g3_free_enroll_feature(raw);
	raw = nullptr;
	EXPECT_EQ(g3_unpack_enroll_template(&raw, good.data(), int(good.size()), nullptr), 0);
	g3_free_enroll_feature(raw);
}

/* A one-part template with an image of width x 7 bytes: its container is
 * 40 + 11 + 9 x 69 + width x 7 bytes, exactly 0x46000 for width 40864. */
TEST_F(G3TemplatePack, LargestContainerPacks)
{
	// Worked: 40 + 11 + 621 + 40864 x 7 = 672 + 286048 = 286720 = 0x46000. Width 40865 adds seven
	// bytes and is refused with -1008.
	for (int width : { 40864, 40865 }) {
		Enroll e(g3_alloc_enroll_feature(G3_MAX_SUB_FEATURES));
		g3_feature *f = g3_alloc_features(9);
		f->keypoint_count = 9;
		f->width = uint16_t(width);
		f->height = 7;
		f->descriptor_type = 3;
		f->percentage = 100;
		for (int i = 0; i < 9; ++i) {
			f->keypoints[i].x = 20 * i;
			f->keypoints[i].y = 3;
			f->keypoints[i].angle = int16_t(40 * i);
		}
		f->image = static_cast<uint8_t *>(KSAlloc(size_t(width) * 7));
		e->features[0] = f;
		e->feature_count = 1;
		uint8_t *out = nullptr;
		int n = 0;
		const uint8_t counter = 0;
		if (width == 40864) {
			ASSERT_EQ(g3_pack_enroll_template(e.get(), &out, &n, &counter), 0);
			// The wrapper's head and marker add 5 bytes to the container.
			EXPECT_EQ(n, 0x46000 + 5);
		} else {
			EXPECT_EQ(g3_pack_enroll_template(e.get(), &out, &n, &counter), -1008);
		}
		KSFree(out);
	}
}

TEST_F(G3TemplatePack, UnpackRefusals)
{
	Enroll e(makeTemplate(1));
	const Bytes packed = pack(e.get(), 0);
	g3_enroll_feature *raw = nullptr;
	EXPECT_EQ(g3_unpack_enroll_template(nullptr, packed.data(), int(packed.size()), nullptr), -1000);
	EXPECT_EQ(g3_unpack_enroll_template(&raw, nullptr, 10, nullptr), -1000);
	Bytes cut(packed.begin(), packed.end() - 3);
	// A wrapper cut by three bytes is refused with -1010, and raw stays null.
	EXPECT_EQ(g3_unpack_enroll_template(&raw, cut.data(), int(cut.size()), nullptr), -1010);
	EXPECT_EQ(raw, nullptr);

	/* A wrapped container whose count is 0 stops before any allocation. */
	Bytes zeroCount(40, 0);
	zeroCount[0] = 'E';
	zeroCount[1] = 2;
	Bytes w = wrap(zeroCount, 1);
	// A zero count gives -1001 with nothing allocated.
	EXPECT_EQ(g3_unpack_enroll_template(&raw, w.data(), int(w.size()), nullptr), -1001);
	EXPECT_EQ(raw, nullptr);

	/* Probes unpack only with the probe key. */
	g3_feature *probe = nullptr;
	// An enrolment template read with the probe key is refused with -1010.
	EXPECT_EQ(g3_unpack_verify_template(&probe, packed.data(), int(packed.size())), -1010);
	uint8_t *buf = nullptr;
	int n = 0;
	ASSERT_EQ(g3_compress_feature(e->features[0], &buf, &n, g_opt), 0);
	Bytes g(buf, buf + n);
	KSFree(buf);
	Bytes wrappedProbe = wrap(g, 0);
	ASSERT_EQ(g3_unpack_verify_template(&probe, wrappedProbe.data(), int(wrappedProbe.size())), 0);
	EXPECT_EQ(probe->keypoint_count, 12);
	EXPECT_EQ(probe->keypoints[11].angle, e->features[0]->keypoints[11].angle);
	g3_free_features(probe);
	probe = nullptr;
	// Twenty 'G' bytes wrap correctly but are refused with -1027, and probe stays null.
	Bytes junk = wrap(Bytes(20, 'G'), 0);
	EXPECT_EQ(g3_unpack_verify_template(&probe, junk.data(), int(junk.size())), -1027);
	EXPECT_EQ(probe, nullptr);
}

} // namespace
