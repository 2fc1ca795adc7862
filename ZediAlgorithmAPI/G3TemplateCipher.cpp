/*
 * Wraps compressed fingerprint features as they leave and re-enter the algorithm, and checks
 * enrolled templates for damage. Encryption puts a 5-byte head in front of the data: the wrapper
 * tag, a 24-bit big-endian inner length and a marker byte. It then AES-encrypts from the marker
 * on, with the enrolment or the probe key. Decryption checks the head and the decrypted marker,
 * then strips the head. Packing compresses with an 8-byte check value, stores the easy-mode
 * counter and encrypts; unpacking reverses these steps and wipes its decrypted copy before
 * release.
 */
#include "G3TemplateCipher.h"

#include <cstring>

#include <openssl/crypto.h>

#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "G3AlgoState.h"
#include "G3AlgoTrace.h"
#include "G3KeyStore.h"
#include "g3_aes.h"
#include "g3_feature_codec.h"

namespace {

// Start value of the template check's digest. Not a secret: the check finds
// damaged templates; the encryption is what keeps them private.
constexpr uint8_t kDigestSeed[16] = { 0x5a, 0x65, 0x64, 0x69, 0x47, 0x33, 0x2d, 0x54,
				      0x6d, 0x70, 0x6c, 0x43, 0x68, 0x65, 0x63, 0x6b };

// Reads the shared key record: a nonzero selector gives the enrolment key, zero gives the verify
// key. It returns null when the record is unavailable, and callers report that as -1000.
const uint8_t *featureKey(int selector)
{
	const g3_algorithm_keys *keys = g3_algorithm_keys_get();
	if (!keys)
		return nullptr;
	return selector ? keys->enroll : keys->verify;
}

// A heap copy of caller bytes that is wiped before it goes: it holds
// decrypted templates.
class WorkBuffer
{
public:
	// A zero size still asks for one byte, so an empty copy gets a pointer to test. A null data_
	// means the allocation failed.
	explicit WorkBuffer(size_t size)
		: size_(size), data_(static_cast<uint8_t *>(KSAlloc(size ? size : 1)))
	{
	}
	~WorkBuffer()
	{
		if (data_) {
			OPENSSL_cleanse(data_, size_);
			KSFree(data_);
		}
	}
	WorkBuffer(const WorkBuffer &) = delete;
	WorkBuffer &operator=(const WorkBuffer &) = delete;
	uint8_t *data() const { return data_; }

private:
	size_t size_;
	uint8_t *data_;
};

// Hashes only the bytes after the enrolment head and folds the 16-byte digest to 8 bytes by XORing
// its halves: out[0] = digest[0] ^ digest[8], and so on up to out[7] = digest[7] ^ digest[15].
// Callers keep length at least G3_ENROLL_HEAD_BYTES.
void checkValue(const uint8_t *container, int length, uint8_t out[8])
{
	uint8_t digest[16];
	zedi_hash(container + G3_ENROLL_HEAD_BYTES, uint32_t(length - G3_ENROLL_HEAD_BYTES), digest);
	for (int k = 0; k < 8; ++k)
		out[k] = digest[k] ^ digest[k + 8];
}

// The header fields a counter may be stored in: 'E', version, count 1..64.
bool enrollHeaderValid(const uint8_t *container, int length)
{
	cosapi::ByteReader r(container, length > 0 ? size_t(length) : 0);
	uint8_t tag = 0, version = 0;
	uint16_t count = 0;
	// The version test looks only at bits 1 to 3, so 0x02 and 0x03 pass while 0x04 does not. The
	// reads stop at the first failure, so a short buffer is rejected without reading past length.
	return r.u8(tag) && tag == G3_ENROLL_TAG && r.u8(version) && (version & 0x0E) == 2 && r.le16(count) &&
	       g3_is_valid_enroll_size(count) && length >= G3_ENROLL_HEAD_BYTES;
}

} // namespace

extern "C" {

// On success the buffer holds [G3_WRAP_TAG][inner length, 3 bytes][marker][payload]. For example,
// n = 100 gives inner = 101 (00 00 65) and *length = 105.
int g3api_encrypt_feature(uint8_t *buffer, int *length, int key_selector)
{
	if (!buffer || !length)
		return -1007;
	const int n = *length;
	if (n < 1 || n > G3_WRAP_MAX_BYTES - 5)
		return -1008;
	const uint8_t *key = featureKey(key_selector);
	if (!key)
		return -1000;
	// The head pushes the payload 5 bytes forward, so the wrapper is built in a separate block and
	// then copied back over the caller's buffer.
	WorkBuffer work{ size_t(n) + 5 };
	if (!work.data()) {
		G3_FAIL("990302==>%d Fail", n);
		return -1009;
	}
	uint8_t *w = work.data();
	const uint32_t inner = uint32_t(n) + 1;
	w[0] = G3_WRAP_TAG;
	w[1] = uint8_t(inner >> 16);
	w[2] = uint8_t(inner >> 8);
	w[3] = uint8_t(inner);
	w[4] = G3_ENROLL_TAG;
	std::memcpy(w + 5, buffer, size_t(n));
	// Only whole 16-byte blocks are passed to AES, starting at the marker: inner 101 is passed as
	// 96 bytes.
	AESEncrypt(w + 4, key, inner / 16 * 16, 32, nullptr, AES_MODE_ECB);
	std::memcpy(buffer, w, size_t(n) + 5);
	*length = n + 5;
	G3_TRACE("990305==>%d", *length);
	return 0;
}

// Undoes g3api_encrypt_feature in place. With *length 105, inner is 101: 96 bytes from offset 4
// are decrypted, the marker is checked, the 5 head bytes are dropped and *length becomes 100.
int g3api_decrypt_feature(uint8_t *buffer, int *length, int key_selector)
{
	if (!buffer || !length)
		return -1007;
	const int n = *length;
	// Shorter than the 4-byte head and its marker byte: nothing to read.
	if (n < 5 || n > G3_WRAP_MAX_BYTES)
		return -1008;
	cosapi::ByteReader r(buffer, size_t(n));
	uint8_t tag = 0, b1 = 0, b2 = 0, b3 = 0;
	r.u8(tag);
	// Either tag is accepted here. Whether the content is accepted depends on the marker read
	// after decryption.
	if (tag != G3_WRAP_TAG && tag != G3_ENROLL_TAG)
		return -1010;
	r.u8(b1);
	r.u8(b2);
	r.u8(b3);
	const uint32_t inner = uint32_t(b1) << 16 | uint32_t(b2) << 8 | b3;
	// The stated inner length plus the 4-byte head must equal the buffer length exactly. The sum
	// is taken in 64 bits.
	if (uint64_t(inner) + 4 != uint64_t(n))
		return -1010;
	const uint8_t *key = featureKey(key_selector);
	if (!key)
		return -1000;
	AESDecrypt(buffer + 4, key, inner / 16 * 16, 32, nullptr, AES_MODE_ECB);
	if (buffer[4] != G3_ENROLL_TAG)
		return -1010;
	std::memmove(buffer, buffer + 5, inner - 1);
	*length = int(inner - 1);
	return 0;
}

// XOR-folds the data onto the seed in 16-byte rows: byte i goes into digest[i % 16], so bytes 0,
// 16 and 32 all land in digest[0]. Null data or a zero length leaves the seed unchanged.
void zedi_hash(const uint8_t *data, uint32_t length, uint8_t digest[16])
{
	std::memcpy(digest, kDigestSeed, 16);
	for (uint32_t i = 0; data && i < length; ++i)
		digest[i % 16] ^= data[i];
}

// Sums the 16 digest bytes into a value from 0 to 4080. Here it is used only in trace lines.
uint32_t hash_value(const uint8_t *data, uint32_t length)
{
	uint8_t digest[16];
	zedi_hash(data, length, digest);
	uint32_t sum = 0;
	for (uint8_t b : digest)
		sum += b;
	return sum;
}

int g3_compress_enroll_feature_with_crc(const g3_enroll_feature *e, uint8_t **container, int *length)
{
	int code = g3_compress_enroll_feature(e, container, length, g_opt);
	if (code != 0 || !container || !*container)
		return code;
	uint8_t check[8];
	checkValue(*container, *length, check);
	std::memcpy(*container + G3_ENROLL_CHECK_OFFSET, check, 8);
	return 0;
}

int check_g3_compressed_crc(const uint8_t *container, int length)
{
	if (!container || length < G3_ENROLL_HEAD_BYTES)
		return -1001;
	static const uint8_t kNone[8] = {};
	const uint8_t *stored = container + G3_ENROLL_CHECK_OFFSET;
	// A stored check of eight zero bytes is accepted without computing one.
	if (std::memcmp(stored, kNone, 8) == 0)
		return 0;
	uint8_t check[8];
	checkValue(container, length, check);
	return std::memcmp(stored, check, 8) == 0 ? 0 : -1025;
}

int set_easy_mode_counter(uint8_t *container, int length, uint8_t counter)
{
	if (!container)
		return -1028;
	if (!enrollHeaderValid(container, length))
		return -1010;
	container[G3_ENROLL_EASY_MODE_OFFSET] = counter;
	return 0;
}

int get_easy_mode_counter(const uint8_t *container, int length, uint8_t *counter)
{
	if (!container || !counter)
		return -1028;
	if (length <= G3_ENROLL_EASY_MODE_OFFSET)
		return -1008;
	*counter = container[G3_ENROLL_EASY_MODE_OFFSET];
	return 0;
}

// The steps run in this order: compress with the check value, enforce G3_MAX_TEMPLATE_BYTES, store
// the counter (0 when counter is null), copy into a block with 5 spare bytes, then encrypt with
// the enrolment key. Each failure path frees the intermediate blocks.
int g3_pack_enroll_template(const g3_enroll_feature *e, uint8_t **out, int *length, const uint8_t *counter)
{
	if (!e || !out || !length)
		return -1007;
	uint8_t *container = nullptr;
	int n = 0;
	int code = g3_compress_enroll_feature_with_crc(e, &container, &n);
	if (code != 0) {
		KSFree(container);
		G3_FAIL("994302==>%d, Fail", code);
		return code;
	}
	if (n > G3_MAX_TEMPLATE_BYTES) {
		KSFree(container);
		G3_FAIL("994303==>%d, Fail", n);
		return -1008;
	}
	code = set_easy_mode_counter(container, n, counter ? *counter : 0);
	if (code != 0) {
		KSFree(container);
		G3_FAIL("994304==>%d, Fail", code);
		return code;
	}
	auto *wrapped = static_cast<uint8_t *>(KSAlloc(size_t(n) + 5));
	if (!wrapped) {
		KSFree(container);
		return -1009;
	}
	std::memcpy(wrapped, container, size_t(n));
	// The plain container is wiped before it is released. From here on only the copy in wrapped
	// exists.
	OPENSSL_cleanse(container, size_t(n));
	KSFree(container);
	code = g3api_encrypt_feature(wrapped, &n, 1);
	if (code != 0) {
		OPENSSL_cleanse(wrapped, size_t(n) + 5);
		KSFree(wrapped);
		G3_FAIL("994305==>%d, Fail", code);
		return code;
	}
	*out = wrapped;
	*length = n;
	G3_TRACE("994306==>%u", hash_value(wrapped, uint32_t(n)));
	return 0;
}

int g3_unpack_enroll_template(g3_enroll_feature **entry, const uint8_t *wrapped, int length, uint8_t *counter)
{
	if (!entry || !wrapped)
		return -1000;
	if (length < 0)
		return -1008;
	G3_TRACE("994102==>%u", hash_value(wrapped, uint32_t(length)));
	WorkBuffer work{ size_t(length) };
	if (!work.data()) {
		G3_FAIL("994103==>Fail %d", -1009);
		return -1009;
	}
	std::memcpy(work.data(), wrapped, size_t(length));
	int n = length;
	int code = g3api_decrypt_feature(work.data(), &n, 1);
	if (code != 0) {
		G3_FAIL("994104==>Fail %d", code);
		return code;
	}
	cosapi::ByteReader r(work.data(), size_t(n));
	uint16_t count = 0;
	// Bytes 0 and 1 are the tag and version. The little-endian count in bytes 2 and 3 must be a
	// valid enrolment size before any entry is allocated.
	if (!r.skip(2) || !r.le16(count) || !g3_is_valid_enroll_size(count)) {
		G3_FAIL("994105==>Fail %d", int(count));
		return -1001;
	}
	*entry = g3_alloc_enroll_feature(G3_MAX_SUB_FEATURES);
	if (!*entry)
		return -1009;
	code = check_g3_compressed_crc(work.data(), n);
	if (code != 0) {
		G3_FAIL("994107==>Fail %d", code);
		return code;
	}
	if (counter)
		get_easy_mode_counter(work.data(), n, counter);
	code = g3_decompress_enroll_feature(*entry, work.data(), size_t(n), g_opt);
	if (code != 0)
		G3_FAIL("994110==>Fail %d", code);
	return code;
}

// Follows the same flow with the probe key (selector 0) and without the check or counter. A
// negative decompression result is reported as -1027.
int g3_unpack_verify_template(g3_feature **feature, const uint8_t *wrapped, int length)
{
	if (!feature || !wrapped)
		return -1007;
	if (length < 0)
		return -1008;
	G3_TRACE("994202==>%u", hash_value(wrapped, uint32_t(length)));
	WorkBuffer work{ size_t(length) };
	if (!work.data())
		return -1009;
	std::memcpy(work.data(), wrapped, size_t(length));
	int n = length;
	int code = g3api_decrypt_feature(work.data(), &n, 0);
	if (code != 0) {
		G3_FAIL("994204==>Fail %d", code);
		return code;
	}
	if (g3_decompress_feature(feature, work.data(), size_t(n), g_opt) < 0) {
		G3_FAIL("994205==>Fail");
		return -1027;
	}
	return 0;
}

} // extern "C"
