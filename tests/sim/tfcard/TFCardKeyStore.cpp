/*
 * Simulates a card-side key store that answers APDUs by instruction byte. It holds three
 * asymmetric key slots, a main key with work keys unwrapped by it, a streaming cipher session, and
 * a certificate store with chunked write and read sessions. answer dispatches each instruction to
 * a handler that checks P1, P2 and the body length and returns a tfReply with a status word.
 * Multi-step operations keep their state between calls in cipher_, write_ and read_; a new start
 * with P1 0 discards the session in progress. The main key and work keys are wiped on destroy and
 * in the destructor, and the main key also when it is replaced.
 */
#include "sim/tfcard/TFCardKeyStore.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>

namespace cosapi {
namespace sim {
namespace {

constexpr uint16_t kOk = 0x9000;
constexpr uint16_t kWrongLength = 0x6700;
constexpr uint16_t kConditions = 0x6985;
constexpr uint16_t kWrongData = 0x6A80;
constexpr uint16_t kNoSpace = 0x6A84;
constexpr uint16_t kBadP1P2 = 0x6A86;
constexpr uint16_t kNotFound = 0x6A88;
constexpr uint16_t kCardError = 0x6F00;

// Each non-final chunk of a cipher or certificate-write session must be exactly this size.
constexpr size_t kChunk = 4000;

struct PkeyFree {
	void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct CtxFree {
	void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// Reads width bytes from offset at as a big-endian number; for example, bytes 0x01 0x02 give
// 0x0102. A width above 4 shifts the high bytes out, and at + width must lie within b.
uint32_t be(const TFBytes &b, size_t at, size_t width)
{
	uint32_t v = 0;
	for (size_t i = 0; i < width; ++i)
		v = (v << 8) | b[at + i];
	return v;
}

// Returns the RSA modulus left-padded to exactly bytes bytes, or empty when it cannot be read or
// does not fit. Example: a 1152-bit key gives 144 bytes.
TFBytes rsaPublic(EVP_PKEY *key, size_t bytes)
{
	BIGNUM *n = nullptr;
	if (!EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n))
		return {};
	TFBytes out(bytes);
	const bool ok = BN_bn2binpad(n, out.data(), static_cast<int>(bytes)) ==
			static_cast<int>(bytes);
	BN_free(n);
	return ok ? out : TFBytes();
}

// Accepts only an uncompressed 65-byte point that starts with 0x04 and returns its X and Y
// coordinates as 64 bytes; any other encoding gives empty.
TFBytes curvePublic(EVP_PKEY *key)
{
	unsigned char point[65];
	size_t length = 0;
	if (!EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, point,
					     sizeof point, &length) ||
	    length != sizeof point || point[0] != 0x04)
		return {};
	return TFBytes(point + 1, point + sizeof point);
}

// Decrypts exactly one 16-byte block with AES-128 in ECB mode with padding off, so key must be 16
// bytes long. Returns empty on any failure.
TFBytes aesEcbDecryptBlock(const TFBytes &key, const uint8_t *block)
{
	CipherCtx ctx(EVP_CIPHER_CTX_new());
	TFBytes out(16);
	int n = 0;
	if (!ctx || !EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr) ||
	    !EVP_CIPHER_CTX_set_padding(ctx.get(), 0) ||
	    !EVP_DecryptUpdate(ctx.get(), out.data(), &n, block, 16) || n != 16)
		return {};
	return out;
}

} /* namespace */

const TFBytes TFCardKeyStore::kWhoAmI = { 'K', 'R', 'V', 'N', '-', 'T', 'F', '-', 'S',
					  2,   0,   2,   6,   'E', '1', '7' };
const TFBytes TFCardKeyStore::kFlashId = { 0xEF, 0x40, 0x18, 0x00, 0x5A, 0x17, 0xC3, 0x01 };

// State of one chunked cipher: the instruction that opened it, the total length announced at the
// start, and the bytes processed so far.
struct TFCardKeyStore::CipherSession {
	uint8_t ins = 0;
	size_t announced = 0;
	size_t received = 0;
	CipherCtx ctx;
};

TFCardKeyStore::TFCardKeyStore() = default;

TFCardKeyStore::~TFCardKeyStore()
{
	OPENSSL_cleanse(mainKey_.data(), mainKey_.size());
	for (auto &entry : workKeys_)
		OPENSSL_cleanse(entry.second.data(), entry.second.size());
}

// True exactly for the instructions that answer has a case for; every other instruction falls to
// its default branch.
bool TFCardKeyStore::handles(uint8_t ins) const
{
	switch (ins) {
	case 0x42: case 0x46: case 0x48: case 0x4A: case 0x4C: case 0x4E: case 0x50:
	case 0x52: case 0x54: case 0x56: case 0x82: case 0x84: case 0x86: case 0x88:
	case 0x92:
		return true;
	default:
		return false;
	}
}

// Maps P1 values 1 to 3 to slot indexes 0 to 2; any other value is rejected, and index is left
// untouched.
bool TFCardKeyStore::slotOf(uint8_t p1, size_t &index)
{
	if (p1 < 1 || p1 > 3)
		return false;
	index = p1 - 1u;
	return true;
}

TFBytes TFCardKeyStore::answer(const TFApdu &apdu)
{
	size_t slot = 0;
	switch (apdu.ins) {
	case 0x42:
		if (!slotOf(apdu.p1, slot))
			return tfReply({}, kBadP1P2);
		if (!slots_[slot].loaded)
			return tfReply({}, kNotFound);
		return tfReply(slots_[slot].keyId, kOk);
	case 0x46:
		if (!slotOf(apdu.p1, slot))
			return tfReply({}, kBadP1P2);
		// Reports loaded as 1 or 0, followed by the slot's algorithm byte, which genKeyPair sets
		// to 1 for RSA and 2 for EC; an empty slot still answers kOk.
		return tfReply({ static_cast<uint8_t>(slots_[slot].loaded ? 1 : 0),
				 slots_[slot].algorithm },
			       kOk);
	case 0x48:
		return genKeyPair(apdu);
	case 0x4A:
		if (!slotOf(apdu.p1, slot))
			return tfReply({}, kBadP1P2);
		if (!slots_[slot].loaded)
			return tfReply({}, kNotFound);
		return tfReply(slots_[slot].publicKey, kOk);
	case 0x4C:
		// The body is a key id, a length byte that must be 0x10, then the 16 key bytes. P2 must be
		// 1 or 2, and the old key is wiped before it is replaced.
		if (apdu.p2 < 1 || apdu.p2 > 2)
			return tfReply({}, kBadP1P2);
		if (apdu.body.size() != kKeyIdLength + 1 + 16 || apdu.body[kKeyIdLength] != 0x10)
			return tfReply({}, kWrongLength);
		OPENSSL_cleanse(mainKey_.data(), mainKey_.size());
		mainKeyId_.assign(apdu.body.begin(), apdu.body.begin() + kKeyIdLength);
		mainKey_.assign(apdu.body.begin() + kKeyIdLength + 1, apdu.body.end());
		mainLoaded_ = true;
		return tfReply({}, kOk);
	case 0x4E:
		return importWorkKey(apdu);
	case 0x50:
	case 0x52:
		return cipher(apdu);
	case 0x54:
		return destroy(apdu);
	case 0x56:
		return tfReply(kWhoAmI, kOk);
	case 0x92:
		return tfReply(kFlashId, kOk);
	case 0x82:
		return writeCert(apdu);
	case 0x84:
		return readCert(apdu);
	case 0x86:
		return deleteCert(apdu);
	case 0x88: {
		// Free certificate space goes out as three big-endian bytes, so a value above 0xFFFFFF
		// would lose its top byte.
		const uint32_t free = freeSpace();
		return tfReply({ static_cast<uint8_t>(free >> 16), static_cast<uint8_t>(free >> 8),
				 static_cast<uint8_t>(free) },
			       kOk);
	}
	default:
		return tfReply({}, 0x6D00);
	}
}

TFBytes TFCardKeyStore::genKeyPair(const TFApdu &apdu)
{
	size_t slot = 0;
	// The body is a single slot number from 1 to 3, while P1 picks RSA or EC and P2 picks the RSA
	// size.
	if (apdu.body.size() != 1)
		return tfReply({}, kWrongLength);
	if (!slotOf(apdu.body[0], slot))
		return tfReply({}, kWrongData);
	Pkey key;
	TFBytes publicKey;
	uint8_t algorithm = 0;
	if (apdu.p1 == 0x01) {
		static const unsigned kBits[] = { 1024, 1152, 2048 };
		if (apdu.p2 > 2)
			return tfReply({}, kBadP1P2);
		// P2 values 0, 1 and 2 select 1024, 1152 and 2048 bits.
		const unsigned bits = kBits[apdu.p2];
		key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits)));
		// The public key record is an algorithm byte followed by the modulus or the point
		// coordinates. If extraction fails, only the algorithm byte remains, and the size check
		// below rejects it.
		publicKey = { 0x01 };
		if (key) {
			const TFBytes n = rsaPublic(key.get(), bits / 8);
			publicKey.insert(publicKey.end(), n.begin(), n.end());
		}
		algorithm = 1;
	} else if (apdu.p1 == 0x02 && apdu.p2 == 0x00) {
		key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
		publicKey = { 0x02 };
		if (key) {
			const TFBytes xy = curvePublic(key.get());
			publicKey.insert(publicKey.end(), xy.begin(), xy.end());
		}
		algorithm = 2;
	} else {
		return tfReply({}, kBadP1P2);
	}
	if (!key || publicKey.size() < 2)
		return tfReply({}, kCardError);
	// The slot's key id is the first kKeyIdLength bytes of the SHA-256 digest of the public key
	// record.
	unsigned char digest[EVP_MAX_MD_SIZE];
	unsigned int digestLength = 0;
	if (!EVP_Digest(publicKey.data(), publicKey.size(), digest, &digestLength, EVP_sha256(),
			nullptr))
		return tfReply({}, kCardError);
	// The slot is overwritten only after every step has succeeded, so a failed generation leaves
	// the previous pair in place. The private key is not kept and is freed on return.
	Slot &s = slots_[slot];
	s.loaded = true;
	s.algorithm = algorithm;
	s.publicKey = publicKey;
	s.keyId.assign(digest, digest + kKeyIdLength);
	return tfReply({}, kOk);
}

TFBytes TFCardKeyStore::importWorkKey(const TFApdu &apdu)
{
	if (apdu.p2 < 1 || apdu.p2 > 2)
		return tfReply({}, kBadP1P2);
	// The body is a key id, a 16-byte wrapped key and two trailing bytes. The key is unwrapped
	// with the main key and stored under the id, replacing any earlier key with that id.
	if (apdu.body.size() != kKeyIdLength + 16 + 2)
		return tfReply({}, kWrongLength);
	if (!mainLoaded_)
		return tfReply({}, kConditions);
	const TFBytes key = aesEcbDecryptBlock(mainKey_, apdu.body.data() + kKeyIdLength);
	if (key.empty())
		return tfReply({}, kCardError);
	const TFBytes id(apdu.body.begin(), apdu.body.begin() + kKeyIdLength);
	workKeys_[id] = key;
	return tfReply({}, kOk);
}

TFBytes TFCardKeyStore::cipher(const TFApdu &apdu)
{
	// P1 0 starts a session: any session in progress is dropped first, even when the new start
	// then fails.
	if (apdu.p1 == 0x00) {
		cipher_.reset();
		if (apdu.body.size() != kKeyIdLength + 2)
			return tfReply({}, kWrongLength);
		const TFBytes id(apdu.body.begin(), apdu.body.begin() + kKeyIdLength);
		const auto key = workKeys_.find(id);
		if (key == workKeys_.end())
			return tfReply({}, kNotFound);
		auto session = std::make_unique<CipherSession>();
		session->ins = apdu.ins;
		// The two bytes after the key id give the total length that the session will process.
		session->announced = be(apdu.body, kKeyIdLength, 2);
		session->ctx.reset(EVP_CIPHER_CTX_new());
		// Uses CTR mode from a fixed initial counter. Since CTR encryption and decryption are the
		// same operation, both instructions use EncryptUpdate.
		static const unsigned char zero[16] = {};
		if (!session->ctx || !EVP_EncryptInit_ex(session->ctx.get(), EVP_aes_128_ctr(), nullptr,
							 key->second.data(), zero))
			return tfReply({}, kCardError);
		cipher_ = std::move(session);
		return tfReply({}, kOk);
	}
	// A continuation must use the instruction that opened the session; a mismatch is refused but
	// leaves the session open.
	if (!cipher_ || cipher_->ins != apdu.ins)
		return tfReply({}, kConditions);
	const bool last = apdu.p1 == 0x02;
	// P1 1 is a middle chunk of exactly kChunk bytes and P1 2 the last chunk, which must bring the
	// total to the announced length. Example: announcing 9000 means chunks of 4000, 4000, then a
	// last chunk of 1000. Any length error ends the session.
	if ((apdu.p1 != 0x01 && !last) || apdu.body.empty() || apdu.body.size() > kChunk ||
	    (!last && apdu.body.size() != kChunk) ||
	    cipher_->received + apdu.body.size() > cipher_->announced ||
	    (last && cipher_->received + apdu.body.size() != cipher_->announced)) {
		cipher_.reset();
		return tfReply({}, kWrongLength);
	}
	TFBytes out(apdu.body.size());
	int n = 0;
	if (!EVP_EncryptUpdate(cipher_->ctx.get(), out.data(), &n, apdu.body.data(),
			       static_cast<int>(apdu.body.size())) ||
	    static_cast<size_t>(n) != out.size()) {
		cipher_.reset();
		return tfReply({}, kCardError);
	}
	cipher_->received += apdu.body.size();
	if (last)
		cipher_.reset();
	return tfReply(out, kOk);
}

TFBytes TFCardKeyStore::writeCert(const TFApdu &apdu)
{
	// The start body is a 16-bit length and a 32-bit certificate id, and P2 must equal the id's
	// low byte; for example, id 0x00000105 needs P2 0x05.
	if (apdu.p1 == 0x00) {
		write_ = CertWrite{};
		if (apdu.body.size() != 6)
			return tfReply({}, kWrongLength);
		const size_t length = be(apdu.body, 0, 2);
		const uint32_t id = be(apdu.body, 2, 4);
		if (apdu.p2 != (id & 0xFF))
			return tfReply({}, kBadP1P2);
		const auto old = certs_.find(id);
		// Space the certificate with this id already holds counts as free, because the write will
		// replace it.
		const size_t reusable = old == certs_.end() ? 0 : old->second.size();
		if (length == 0 || length > freeSpace() + reusable)
			return tfReply({}, kNoSpace);
		write_.open = true;
		write_.id = id;
		write_.announced = length;
		return tfReply({}, kOk);
	}
	if (!write_.open)
		return tfReply({}, kConditions);
	const bool last = apdu.p1 == 0x02;
	// Chunks follow the cipher's rules with P2 0. A certificate is stored only when its last chunk
	// arrives, and it replaces any earlier one with that id; any error discards the session.
	if ((apdu.p1 != 0x01 && !last) || apdu.p2 != 0x00 || apdu.body.empty() ||
	    (!last && apdu.body.size() != kChunk) ||
	    write_.data.size() + apdu.body.size() > write_.announced ||
	    (last && write_.data.size() + apdu.body.size() != write_.announced)) {
		write_ = CertWrite{};
		return tfReply({}, kWrongLength);
	}
	write_.data.insert(write_.data.end(), apdu.body.begin(), apdu.body.end());
	if (last) {
		certs_[write_.id] = write_.data;
		write_ = CertWrite{};
	}
	return tfReply({}, kOk);
}

TFBytes TFCardKeyStore::readCert(const TFApdu &apdu)
{
	if (apdu.p1 == 0x00) {
		// Opening a read copies the certificate, so later writes to that id do not change the
		// session. The reply is the certificate's length as two big-endian bytes.
		read_ = CertRead{};
		if (apdu.body.size() != 4)
			return tfReply({}, kWrongLength);
		const auto found = certs_.find(be(apdu.body, 0, 4));
		if (found == certs_.end())
			return tfReply({}, kNotFound);
		read_.open = true;
		read_.data = found->second;
		return tfReply({ static_cast<uint8_t>(read_.data.size() >> 8),
				 static_cast<uint8_t>(read_.data.size()) },
			       kOk);
	}
	if (!read_.open)
		return tfReply({}, kConditions);
	if ((apdu.p1 != 0x01 && apdu.p1 != 0x02) || apdu.body.size() != 2)
		return tfReply({}, kWrongLength);
	// Each continuation asks for up to want bytes and gets whatever is left when that is less,
	// possibly nothing. Example: a 10-byte certificate read with want 4 gives 4, 4, then 2 bytes.
	// P1 2 returns its chunk and closes the session.
	const size_t want = be(apdu.body, 0, 2);
	const size_t take = std::min(want, read_.data.size() - read_.offset);
	const TFBytes chunk(read_.data.begin() + static_cast<long>(read_.offset),
			    read_.data.begin() + static_cast<long>(read_.offset + take));
	read_.offset += take;
	if (apdu.p1 == 0x02)
		read_ = CertRead{};
	return tfReply(chunk, kOk);
}

TFBytes TFCardKeyStore::deleteCert(const TFApdu &apdu)
{
	if (apdu.p1 == 0x00) {
		if (!apdu.body.empty())
			return tfReply({}, kWrongLength);
		// P1 0 with an empty body clears every certificate, while P1 1 deletes the one whose
		// 32-bit id is in the body.
		certs_.clear();
		return tfReply({}, kOk);
	}
	if (apdu.p1 != 0x01)
		return tfReply({}, kBadP1P2);
	if (apdu.body.size() != 4)
		return tfReply({}, kWrongLength);
	if (certs_.erase(be(apdu.body, 0, 4)) == 0)
		return tfReply({}, kNotFound);
	return tfReply({}, kOk);
}

TFBytes TFCardKeyStore::destroy(const TFApdu &apdu)
{
	// P1 0 destroys the main key, every work key and any cipher session, and reports kNotFound
	// only when neither kind of key is present. P1 values 1 to 3 instead clear one asymmetric
	// slot.
	if (apdu.p1 == 0x00) {
		if (!mainLoaded_ && workKeys_.empty())
			return tfReply({}, kNotFound);
		OPENSSL_cleanse(mainKey_.data(), mainKey_.size());
		mainKey_.clear();
		mainKeyId_.clear();
		mainLoaded_ = false;
		for (auto &entry : workKeys_)
			OPENSSL_cleanse(entry.second.data(), entry.second.size());
		workKeys_.clear();
		cipher_.reset();
		return tfReply({}, kOk);
	}
	size_t slot = 0;
	if (!slotOf(apdu.p1, slot))
		return tfReply({}, kBadP1P2);
	if (!slots_[slot].loaded)
		return tfReply({}, kNotFound);
	slots_[slot] = Slot{};
	return tfReply({}, kOk);
}

// The test accessors take the same 1 to 3 slot numbers as the APDUs; an out-of-range number reads
// as unloaded or empty.
bool TFCardKeyStore::slotLoaded(uint8_t slot) const
{
	size_t index = 0;
	return slotOf(slot, index) && slots_[index].loaded;
}

TFBytes TFCardKeyStore::publicKey(uint8_t slot) const
{
	size_t index = 0;
	return slotOf(slot, index) ? slots_[index].publicKey : TFBytes();
}

TFBytes TFCardKeyStore::keyId(uint8_t slot) const
{
	size_t index = 0;
	return slotOf(slot, index) ? slots_[index].keyId : TFBytes();
}

bool TFCardKeyStore::certificate(uint32_t id, TFBytes &out) const
{
	const auto found = certs_.find(id);
	if (found == certs_.end())
		return false;
	out = found->second;
	return true;
}

// Free space is kCapacity minus the total size of the stored certificates, floored at zero.
uint32_t TFCardKeyStore::freeSpace() const
{
	size_t used = 0;
	for (const auto &entry : certs_)
		used += entry.second.size();
	return used >= kCapacity ? 0 : static_cast<uint32_t>(kCapacity - used);
}

} /* namespace sim */
} /* namespace cosapi */
