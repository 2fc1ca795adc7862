/*
 * Gives the simulated module an SM2 key pair created by EVP_PKEY_Q_keygen. It stores the private
 * scalar and the public x and y as fixed 32-byte big-endian fields. decrypt splits the ciphertext,
 * multiplies C1 by the private scalar and derives a keystream from the shared point with SM3. It
 * XORs C2 with that keystream and accepts the result only when SM3(x2, plain, y2) equals C3. sign
 * hashes with SM3 and the default user id, while signDigest signs 32 given bytes as they are. Both
 * turn the DER signature into r then s. A failed setup or allocation throws, and a rejected input
 * returns nullopt.
 */
#include "sim/fpmodule/FpSimSm2.h"

#include <memory>
#include <stdexcept>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>

namespace cosapi {
namespace sim {

namespace {

constexpr size_t kCoord = 32;
constexpr size_t kDigest = 32;
// Passed without its terminator: sizeof minus 1 gives 16 bytes.
const char kDefaultUserId[] = "1234567812345678";

// Binds the free function as a template argument, so each unique_ptr carries no function pointer.
template<typename T, void (*Free)(T *)>
struct Deleter {
	void operator()(T *p) const { Free(p); }
};
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_clear_free>>;
using BnCtxPtr = std::unique_ptr<BN_CTX, Deleter<BN_CTX, BN_CTX_free>>;
using GroupPtr = std::unique_ptr<EC_GROUP, Deleter<EC_GROUP, EC_GROUP_free>>;
using PointPtr = std::unique_ptr<EC_POINT, Deleter<EC_POINT, EC_POINT_clear_free>>;
using SigPtr = std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG, ECDSA_SIG_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;

Bytes sm3(const Bytes &data)
{
	Bytes out(kDigest);
	unsigned int n = 0;
	if (EVP_Digest(data.data(), data.size(), out.data(), &n, EVP_sm3(), nullptr) != 1 ||
	    n != kDigest)
		throw std::runtime_error("SM3 failed");
	return out;
}

Bytes bnBytes(const BIGNUM *bn)
{
	Bytes out(kCoord);
	// BN_bn2binpad pads with zeros on the left to exactly 32 bytes, so a value with leading zero
	// bytes still fills the field. A larger value does not return 32 and throws.
	if (BN_bn2binpad(bn, out.data(), static_cast<int>(out.size())) != static_cast<int>(kCoord))
		throw std::runtime_error("number does not fit 32 bytes");
	return out;
}

} /* namespace */

FpSimSm2::FpSimSm2()
{
	key_ = EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2");
	if (!key_)
		throw std::runtime_error("SM2 key generation failed");
	BIGNUM *d = nullptr;
	if (EVP_PKEY_get_bn_param(key_, OSSL_PKEY_PARAM_PRIV_KEY, &d) != 1)
		throw std::runtime_error("SM2 private key not readable");
	// owned clears and frees d when the constructor ends, including when a later step throws.
	BnPtr owned(d);
	private_ = bnBytes(d);
	unsigned char point[1 + 2 * kCoord];
	size_t length = 0;
	// The uncompressed point is 0x04, x, y, which is 65 bytes; any other form is refused.
	if (EVP_PKEY_get_octet_string_param(key_, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof(point),
					    &length) != 1 ||
	    length != sizeof(point) || point[0] != 0x04)
		throw std::runtime_error("SM2 public key not readable");
	public_.assign(point + 1, point + sizeof(point));
}

FpSimSm2::~FpSimSm2()
{
	OPENSSL_cleanse(private_.data(), private_.size());
	EVP_PKEY_free(key_);
}

std::optional<Bytes> FpSimSm2::decrypt(const Bytes &ciphertext) const
{
	// The minimum is 96 bytes: C1 is 64 and C3 is 32. With an empty C2 the KDF loop never runs and
	// the plaintext is empty, but C3 is still checked.
	if (ciphertext.size() < 2 * kCoord + kDigest)
		return std::nullopt;
	const Bytes c3(ciphertext.begin() + 2 * kCoord, ciphertext.begin() + 2 * kCoord + kDigest);
	const Bytes c2(ciphertext.begin() + 2 * kCoord + kDigest, ciphertext.end());

	GroupPtr group(EC_GROUP_new_by_curve_name(NID_sm2));
	BnCtxPtr bnCtx(BN_CTX_new());
	BnPtr x1(BN_bin2bn(ciphertext.data(), kCoord, nullptr));
	BnPtr y1(BN_bin2bn(ciphertext.data() + kCoord, kCoord, nullptr));
	BnPtr d(BN_bin2bn(private_.data(), static_cast<int>(private_.size()), nullptr));
	BnPtr x2(BN_new());
	BnPtr y2(BN_new());
	if (!group || !bnCtx || !x1 || !y1 || !d || !x2 || !y2)
		throw std::runtime_error("out of memory");
	PointPtr c1(EC_POINT_new(group.get()));
	PointPtr shared(EC_POINT_new(group.get()));
	if (!c1 || !shared)
		throw std::runtime_error("out of memory");
	// A C1 that is not on the curve is refused before any multiplication with the private scalar.
	if (EC_POINT_set_affine_coordinates(group.get(), c1.get(), x1.get(), y1.get(),
					    bnCtx.get()) != 1 ||
	    EC_POINT_is_on_curve(group.get(), c1.get(), bnCtx.get()) != 1)
		return std::nullopt;
	if (EC_POINT_mul(group.get(), shared.get(), nullptr, c1.get(), d.get(), bnCtx.get()) != 1 ||
	    EC_POINT_get_affine_coordinates(group.get(), shared.get(), x2.get(), y2.get(),
					    bnCtx.get()) != 1)
		return std::nullopt;
	const Bytes x2b = bnBytes(x2.get());
	const Bytes y2b = bnBytes(y2.get());

	/* KDF: SM3(x2 || y2 || counter), counter from 1, big-endian. */
	Bytes t;
	// For example, a 40-byte C2 takes counters 1 and 2, which gives 64 keystream bytes; only the
	// first 40 are used.
	for (uint32_t counter = 1; t.size() < c2.size(); ++counter) {
		Bytes block = x2b;
		block.insert(block.end(), y2b.begin(), y2b.end());
		for (int shift = 24; shift >= 0; shift -= 8)
			block.push_back(static_cast<uint8_t>(counter >> shift));
		const Bytes h = sm3(block);
		t.insert(t.end(), h.begin(), h.end());
	}
	Bytes plain(c2.size());
	for (size_t i = 0; i < c2.size(); ++i)
		plain[i] = c2[i] ^ t[i];

	Bytes check = x2b;
	check.insert(check.end(), plain.begin(), plain.end());
	check.insert(check.end(), y2b.begin(), y2b.end());
	// The recovered bytes are wiped before a rejection, so no plaintext that failed the check is
	// left in memory.
	if (sm3(check) != c3) {
		OPENSSL_cleanse(plain.data(), plain.size());
		return std::nullopt;
	}
	return plain;
}

std::optional<Bytes> FpSimSm2::sign(const Bytes &message) const
{
	/* The digest context borrows the key context: it goes first. */
	PkeyCtxPtr pctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key_, nullptr));
	MdCtxPtr md(EVP_MD_CTX_new());
	if (!md || !pctx ||
	    EVP_PKEY_CTX_set1_id(pctx.get(), kDefaultUserId, sizeof(kDefaultUserId) - 1) != 1)
		return std::nullopt;
	// The digest context uses pctx, which carries the user id, so the signature covers SM3 of Z
	// and the message; pctx stays the owner.
	EVP_MD_CTX_set_pkey_ctx(md.get(), pctx.get());
	if (EVP_DigestSignInit(md.get(), nullptr, EVP_sm3(), nullptr, key_) != 1)
		return std::nullopt;
	size_t derLength = 0;
	// The first call only sizes the buffer. The second call can write fewer bytes and updates
	// derLength, which is why d2i uses the updated value.
	if (EVP_DigestSign(md.get(), nullptr, &derLength, message.data(), message.size()) != 1)
		return std::nullopt;
	Bytes der(derLength);
	if (EVP_DigestSign(md.get(), der.data(), &derLength, message.data(), message.size()) != 1)
		return std::nullopt;
	const unsigned char *p = der.data();
	SigPtr sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(derLength)));
	if (!sig)
		return std::nullopt;
	Bytes out = bnBytes(ECDSA_SIG_get0_r(sig.get()));
	const Bytes s = bnBytes(ECDSA_SIG_get0_s(sig.get()));
	out.insert(out.end(), s.begin(), s.end());
	return out;
}

std::optional<Bytes> FpSimSm2::signDigest(const Bytes &digest) const
{
	// Only exactly 32 bytes are accepted; they are signed as they are, with no Z and no hashing.
	if (digest.size() != kDigest)
		return std::nullopt;
	PkeyCtxPtr pctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key_, nullptr));
	if (!pctx || EVP_PKEY_sign_init(pctx.get()) != 1)
		return std::nullopt;
	size_t derLength = 0;
	if (EVP_PKEY_sign(pctx.get(), nullptr, &derLength, digest.data(), digest.size()) != 1)
		return std::nullopt;
	Bytes der(derLength);
	if (EVP_PKEY_sign(pctx.get(), der.data(), &derLength, digest.data(), digest.size()) != 1)
		return std::nullopt;
	const unsigned char *p = der.data();
	SigPtr sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(derLength)));
	if (!sig)
		return std::nullopt;
	// Each half is padded to 32 bytes, so the result is always 64 bytes, r then s.
	Bytes out = bnBytes(ECDSA_SIG_get0_r(sig.get()));
	const Bytes s = bnBytes(ECDSA_SIG_get0_s(sig.get()));
	out.insert(out.end(), s.begin(), s.end());
	return out;
}

} /* namespace sim */
} /* namespace cosapi */
