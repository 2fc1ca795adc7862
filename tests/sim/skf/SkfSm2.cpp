/*
 * Implements the SM2 helpers with OpenSSL by converting between the raw byte forms the SKF
 * commands carry and the forms OpenSSL wants. key() turns raw keys into EVP_PKEY objects, and
 * pairOf() reads them back as a 32-byte scalar and X || Y. Ciphers pass through toDer and fromDer,
 * because OpenSSL's SM2 encryption takes and yields a DER sequence while callers hold C1 || C3 ||
 * C2. The key exchange works on raw curve points through the Curve helper, which each call builds
 * afresh, and ends in the SM3-based kdf.
 */
#include "sim/skf/SkfSm2.h"

#include <stdexcept>

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>

#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoInternal.h"

namespace cosapi {
namespace sim {

namespace {

using Bytes = SkfSm2::Bytes;

// Byte length of one curve coordinate and of a private scalar; a public key X || Y is twice this.
constexpr size_t kCoord = 32;
// Length of an SM3 digest, which is also the exact length C3 must have in a cipher.
constexpr size_t kHash = 32;

using BnPtr = cosapi::crypto::SecretBnPtr;
using cosapi::crypto::BnCtxPtr;
using cosapi::crypto::ParamBldPtr;
using cosapi::crypto::ParamPtr;
using cosapi::crypto::PkeyCtxPtr;
using GroupPtr = cosapi::crypto::EcGroupPtr;
using PointPtr = cosapi::crypto::EcPointPtr;

// Frees a built or decoded ASN.1 sequence together with every element it holds.
struct SequenceFree {
	void operator()(ASN1_SEQUENCE_ANY *s) const { sk_ASN1_TYPE_pop_free(s, ASN1_TYPE_free); }
};
using SequencePtr = std::unique_ptr<ASN1_SEQUENCE_ANY, SequenceFree>;

// Hashes in one call; the buffer is sized for any digest and then cut to the n bytes SM3 actually
// wrote, which is 32.
Bytes sm3(const Bytes &data)
{
	Bytes out(EVP_MAX_MD_SIZE);
	unsigned int n = 0;
	if (EVP_Digest(data.data(), data.size(), out.data(), &n, EVP_sm3(), nullptr) != 1)
		throw std::runtime_error("SM3 failed");
	out.resize(n);
	return out;
}

// Writes bn big-endian, left-padded with zeros to exactly 32 bytes, so 0x01FF becomes 30 zero
// bytes followed by 01 FF; a value needing more than 32 bytes makes BN_bn2binpad fail, which
// throws.
Bytes fixed(const BIGNUM *bn)
{
	Bytes out(kCoord);
	if (BN_bn2binpad(bn, out.data(), static_cast<int>(kCoord)) != static_cast<int>(kCoord))
		throw std::runtime_error("number does not fit 32 bytes");
	return out;
}

// Reads n bytes as a big-endian unsigned number; leading zero bytes do not change the value, so 32
// zero bytes give zero.
BnPtr number(const uint8_t *p, size_t n)
{
	BnPtr bn(BN_bin2bn(p, static_cast<int>(n), nullptr));
	if (!bn)
		throw std::runtime_error("out of memory");
	return bn;
}

/* KDF of GM/T 0003: SM3(z || counter) for counters from 1, big-endian. */
Bytes kdf(const Bytes &z, size_t length)
{
	Bytes out;
	// Each round appends one 32-byte SM3 block. A 16-byte key takes one round with counter bytes
	// 00 00 00 01, a 48-byte key takes two, and the surplus of the last block is cut off
	// afterwards.
	for (uint32_t counter = 1; out.size() < length; ++counter) {
		Bytes block = z;
		for (int shift = 24; shift >= 0; shift -= 8)
			block.push_back(static_cast<uint8_t>(counter >> shift));
		const Bytes h = sm3(block);
		out.insert(out.end(), h.begin(), h.end());
	}
	out.resize(length);
	return out;
}

// Holds the SM2 group and a scratch BN_CTX; building one throws when OpenSSL offers no SM2 curve,
// so every function that builds one can throw.
struct Curve {
	Curve() : group(EC_GROUP_new_by_curve_name(NID_sm2)), ctx(BN_CTX_new())
	{
		if (!group || !ctx)
			throw std::runtime_error("SM2 curve not available");
	}
	PointPtr newPoint() const
	{
		PointPtr p(EC_POINT_new(group.get()));
		if (!p)
			throw std::runtime_error("out of memory");
		return p;
	}
	/* X || Y as a point on the curve, or null. */
	PointPtr point(const Bytes &xy) const
	{
		// Input that is not 64 bytes, or coordinates off the curve, yield null instead of
		// throwing, so callers can turn a bad peer key into a refusal.
		if (xy.size() != 2 * kCoord)
			return nullptr;
		PointPtr p = newPoint();
		BnPtr x = number(xy.data(), kCoord), y = number(xy.data() + kCoord, kCoord);
		if (EC_POINT_set_affine_coordinates(group.get(), p.get(), x.get(), y.get(),
						    ctx.get()) != 1 ||
		    EC_POINT_is_on_curve(group.get(), p.get(), ctx.get()) != 1)
			return nullptr;
		return p;
	}
	Bytes bytesOf(const EC_POINT *p) const
	{
		// Gives the affine coordinates as X || Y, each padded to 32 bytes, which is the same
		// 64-byte form point() accepts.
		BnPtr x(BN_new()), y(BN_new());
		if (!x || !y ||
		    EC_POINT_get_affine_coordinates(group.get(), p, x.get(), y.get(), ctx.get()) != 1)
			throw std::runtime_error("point not readable");
		Bytes out = fixed(x.get());
		const Bytes yb = fixed(y.get());
		out.insert(out.end(), yb.begin(), yb.end());
		return out;
	}

	GroupPtr group;
	BnCtxPtr ctx;
};

/* OpenSSL's form of a cipher: SEQUENCE { INTEGER x, INTEGER y, OCTET STRING
 * C3, OCTET STRING C2 }. */
std::optional<Bytes> toDer(const Bytes &raw)
{
	// X, Y and a 32-byte C3 are required and whatever follows is C2, so a 112-byte input has a
	// 16-byte C2 and a 96-byte input an empty C2.
	if (raw.size() < 2 * kCoord + kHash)
		return std::nullopt;
	SequencePtr seq(sk_ASN1_TYPE_new_null());
	if (!seq)
		return std::nullopt;
	// Wraps value in an ASN1_TYPE and appends it to the sequence; ASN1_TYPE_set hands the value
	// over to the wrapper.
	auto push = [&seq](int type, void *value) {
		ASN1_TYPE *t = ASN1_TYPE_new();
		if (!t)
			return false;
		ASN1_TYPE_set(t, type, value);
		if (sk_ASN1_TYPE_push(seq.get(), t) <= 0) {
			ASN1_TYPE_free(t);
			return false;
		}
		return true;
	};
	// X and Y of C1 become the two INTEGERs; their leading zero bytes disappear in the INTEGER
	// encoding, and fromDer restores them.
	for (size_t at : { size_t(0), kCoord }) {
		BnPtr bn = number(raw.data() + at, kCoord);
		ASN1_INTEGER *i = BN_to_ASN1_INTEGER(bn.get(), nullptr);
		if (!i || !push(V_ASN1_INTEGER, i))
			return std::nullopt;
	}
	const size_t c2 = 2 * kCoord + kHash;
	// C3 is taken as 32 bytes from offset 64, and C2 as everything from offset 96 onward.
	for (const auto &part : { std::make_pair(size_t(2 * kCoord), kHash),
				  std::make_pair(c2, raw.size() - c2) }) {
		ASN1_OCTET_STRING *s = ASN1_OCTET_STRING_new();
		if (!s || ASN1_OCTET_STRING_set(s, raw.data() + part.first,
						static_cast<int>(part.second)) != 1 ||
		    !push(V_ASN1_OCTET_STRING, s)) {
			ASN1_OCTET_STRING_free(s);
			return std::nullopt;
		}
	}
	unsigned char *der = nullptr;
	// Given a null pointer, i2d allocates the DER buffer itself and returns its length; the bytes
	// are copied out before the buffer is freed.
	const int n = i2d_ASN1_SEQUENCE_ANY(seq.get(), &der);
	if (n <= 0)
		return std::nullopt;
	Bytes out(der, der + n);
	OPENSSL_free(der);
	return out;
}

std::optional<Bytes> fromDer(const Bytes &der)
{
	const unsigned char *p = der.data();
	SequencePtr seq(d2i_ASN1_SEQUENCE_ANY(nullptr, &p, static_cast<long>(der.size())));
	// Only a sequence of exactly four elements is accepted, in the order INTEGER, INTEGER, OCTET
	// STRING, OCTET STRING.
	if (!seq || sk_ASN1_TYPE_num(seq.get()) != 4)
		return std::nullopt;
	Bytes out;
	for (int i = 0; i < 4; ++i) {
		const ASN1_TYPE *t = sk_ASN1_TYPE_value(seq.get(), i);
		if (i < 2) {
			if (t->type != V_ASN1_INTEGER)
				return std::nullopt;
			BnPtr bn(ASN1_INTEGER_to_BN(t->value.integer, nullptr));
			// Integers are checked to fit 32 bytes before fixed(), which would otherwise throw,
			// and are padded back to 32 bytes so C1 regains its fixed layout.
			if (!bn || BN_num_bytes(bn.get()) > static_cast<int>(kCoord))
				return std::nullopt;
			const Bytes v = fixed(bn.get());
			out.insert(out.end(), v.begin(), v.end());
			continue;
		}
		if (t->type != V_ASN1_OCTET_STRING)
			return std::nullopt;
		const unsigned char *data = ASN1_STRING_get0_data(t->value.octet_string);
		const int length = ASN1_STRING_length(t->value.octet_string);
		// C3 must be exactly one SM3 digest while C2 may have any length; the output is X || Y ||
		// C3 || C2.
		if (length < 0 || (i == 2 && static_cast<size_t>(length) != kHash))
			return std::nullopt;
		out.insert(out.end(), data, data + length);
	}
	return out;
}

} /* namespace */

SkfSm2::KeyPair SkfSm2::generate()
{
	EVP_PKEY *raw = EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2");
	if (!raw)
		throw std::runtime_error("SM2 key generation failed");
	// owned takes the new key and frees it when generate returns, after pairOf has copied the
	// scalar and the point out of it.
	std::shared_ptr<EVP_PKEY> owned(raw, EVP_PKEY_free);
	return pairOf(raw);
}

SkfSm2::KeyPair SkfSm2::pairOf(const EVP_PKEY *key)
{
	KeyPair pair;
	BIGNUM *d = nullptr;
	// A public-only key has no private parameter, so privateKey stays empty instead of the call
	// failing.
	if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PRIV_KEY, &d) == 1) {
		BnPtr owned(d);
		pair.privateKey = fixed(d);
	}
	unsigned char point[1 + 2 * kCoord];
	size_t length = 0;
	// The public key must come back as the 65-byte uncompressed point, 0x04 followed by X and Y;
	// the prefix is dropped so publicKey holds the 64-byte X || Y.
	if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof(point),
					    &length) != 1 ||
	    length != sizeof(point) || point[0] != 0x04)
		throw std::runtime_error("SM2 public key not readable");
	pair.publicKey.assign(point + 1, point + sizeof(point));
	return pair;
}

std::shared_ptr<EVP_PKEY> SkfSm2::key(const Bytes *publicKey, const Bytes *privateKey)
{
	Bytes derived;
	if (!publicKey && privateKey) {
		/* OpenSSL wants the public point of a pair: Q = dG. */
		const Curve curve;
		PointPtr q = curve.newPoint();
		BnPtr d = number(privateKey->data(), privateKey->size());
		// A scalar that is a multiple of the group order, zero among them, gives the point at
		// infinity and therefore no key.
		if (EC_POINT_mul(curve.group.get(), q.get(), d.get(), nullptr, nullptr,
				 curve.ctx.get()) != 1 ||
		    EC_POINT_is_at_infinity(curve.group.get(), q.get()))
			return nullptr;
		derived = curve.bytesOf(q.get());
		publicKey = &derived;
	}
	ParamBldPtr bld(OSSL_PARAM_BLD_new());
	// With neither key given there is no public point, so the result is null.
	if (!bld || !publicKey)
		return nullptr;
	OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, "SM2", 0);
	// OpenSSL takes the public point in uncompressed form, so 0x04 is placed before X || Y.
	Bytes point{ 0x04 };
	point.insert(point.end(), publicKey->begin(), publicKey->end());
	OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(),
					 point.size());
	BnPtr d;
	if (privateKey) {
		d = number(privateKey->data(), privateKey->size());
		OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, d.get());
	}
	ParamPtr params(OSSL_PARAM_BLD_to_param(bld.get()));
	PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "SM2", nullptr));
	EVP_PKEY *key = nullptr;
	// With a private key the import is a full key pair; otherwise only the public key is imported.
	if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
	    EVP_PKEY_fromdata(ctx.get(), &key, privateKey ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY,
			      params.get()) != 1)
		return nullptr;
	return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
}

Bytes SkfSm2::z(const Bytes &publicKey, const Bytes &id)
{
	const Curve curve;
	// The curve coefficients a and b and the generator's coordinates are read from OpenSSL, not
	// written out here.
	BnPtr p(BN_new()), a(BN_new()), b(BN_new()), x(BN_new()), y(BN_new());
	if (!p || !a || !b || !x || !y ||
	    EC_GROUP_get_curve(curve.group.get(), p.get(), a.get(), b.get(), nullptr) != 1 ||
	    EC_POINT_get_affine_coordinates(curve.group.get(),
					    EC_GROUP_get0_generator(curve.group.get()), x.get(),
					    y.get(), nullptr) != 1)
		throw std::runtime_error("SM2 curve not readable");
	// ENTL is the bit length of id as two big-endian bytes, so a 16-byte id gives 00 80; the
	// remaining fields are each padded to 32 bytes before SM3 hashes the whole string.
	const size_t entl = id.size() * 8;
	Bytes m{ static_cast<uint8_t>(entl >> 8), static_cast<uint8_t>(entl) };
	m.insert(m.end(), id.begin(), id.end());
	for (const BIGNUM *bn : { a.get(), b.get(), x.get(), y.get() }) {
		const Bytes v = fixed(bn);
		m.insert(m.end(), v.begin(), v.end());
	}
	m.insert(m.end(), publicKey.begin(), publicKey.end());
	return sm3(m);
}

std::optional<Bytes> SkfSm2::encrypt(const Bytes &publicKey, const Bytes &plain)
{
	std::shared_ptr<EVP_PKEY> k = key(&publicKey, nullptr);
	// An unusable public key or an empty plaintext gives nothing instead of a cipher.
	if (!k || plain.empty())
		return std::nullopt;
	PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, k.get(), nullptr));
	size_t n = 0;
	// The first call only asks for the output size; the second writes the DER cipher, which
	// fromDer then turns into C1 || C3 || C2.
	if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
	    EVP_PKEY_encrypt(ctx.get(), nullptr, &n, plain.data(), plain.size()) != 1)
		return std::nullopt;
	Bytes der(n);
	if (EVP_PKEY_encrypt(ctx.get(), der.data(), &n, plain.data(), plain.size()) != 1)
		return std::nullopt;
	der.resize(n);
	return fromDer(der);
}

std::optional<Bytes> SkfSm2::decrypt(const EVP_PKEY *key, const Bytes &cipher)
{
	// The raw cipher is turned back into OpenSSL's DER form first; a malformed cipher or a failed
	// decryption gives nothing.
	const std::optional<Bytes> der = toDer(cipher);
	if (!der)
		return std::nullopt;
	PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, const_cast<EVP_PKEY *>(key), nullptr));
	size_t n = 0;
	if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
	    EVP_PKEY_decrypt(ctx.get(), nullptr, &n, der->data(), der->size()) != 1)
		return std::nullopt;
	Bytes plain(n);
	if (EVP_PKEY_decrypt(ctx.get(), plain.data(), &n, der->data(), der->size()) != 1)
		return std::nullopt;
	plain.resize(n);
	return plain;
}

std::optional<Bytes> SkfSm2::agreedKey(const Party &own, const Bytes &peerPublicKey,
				       const Bytes &peerTemporaryKey, const Bytes &zInitiator,
				       const Bytes &zResponder, size_t length)
{
	const Curve curve;
	const EC_GROUP *group = curve.group.get();
	BN_CTX *ctx = curve.ctx.get();
	const BIGNUM *order = EC_GROUP_get0_order(group);
	/* x-bar = 2^w + (x mod 2^w), w = ceil(ceil(log2 n) / 2) - 1. */
	const int w = (BN_num_bits(order) + 1) / 2 - 1;
	// The SM2 order has 256 bits, so w is 127: x-bar keeps the low 127 bits of the point's X and
	// sets bit 127, giving a value from 2^127 to 2^128 - 1.
	auto xBar = [w](const Bytes &point) {
		BnPtr x = number(point.data(), kCoord);
		BN_mask_bits(x.get(), w);
		BN_set_bit(x.get(), w);
		return x;
	};
	PointPtr peer = curve.point(peerPublicKey);
	PointPtr peerTemporary = curve.point(peerTemporaryKey);
	// Both peer points must lie on the curve and own's temporary public key must be 64 bytes;
	// otherwise no key is derived.
	if (!peer || !peerTemporary || own.temporary.publicKey.size() != 2 * kCoord)
		return std::nullopt;

	/* t = (d + x-bar(own R) * r) mod n */
	BnPtr d = number(own.privateKey.data(), own.privateKey.size());
	BnPtr r = number(own.temporary.privateKey.data(), own.temporary.privateKey.size());
	BnPtr t(BN_new());
	BnPtr ownBar = xBar(own.temporary.publicKey);
	if (!t || BN_mod_mul(t.get(), ownBar.get(), r.get(), order, ctx) != 1 ||
	    BN_mod_add(t.get(), t.get(), d.get(), order, ctx) != 1)
		return std::nullopt;

	/* V = t (P + x-bar(peer R) R); the cofactor of the curve is 1. */
	PointPtr sum = curve.newPoint();
	PointPtr v = curve.newPoint();
	BnPtr peerBar = xBar(peerTemporaryKey);
	// The steps multiply the peer's temporary point by its x-bar, add the peer's static point,
	// then scale by t; a V at the point at infinity is refused.
	if (EC_POINT_mul(group, sum.get(), nullptr, peerTemporary.get(), peerBar.get(), ctx) != 1 ||
	    EC_POINT_add(group, sum.get(), sum.get(), peer.get(), ctx) != 1 ||
	    EC_POINT_mul(group, v.get(), nullptr, sum.get(), t.get(), ctx) != 1 ||
	    EC_POINT_is_at_infinity(group, v.get()))
		return std::nullopt;
	// The KDF input is V as X || Y followed by both Z values in initiator-then-responder order,
	// which each side must keep to reach the same key; the input is wiped once the key is drawn.
	Bytes z = curve.bytesOf(v.get());
	z.insert(z.end(), zInitiator.begin(), zInitiator.end());
	z.insert(z.end(), zResponder.begin(), zResponder.end());
	Bytes k = kdf(z, length);
	OPENSSL_cleanse(z.data(), z.size());
	return k;
}

} /* namespace sim */
} /* namespace cosapi */
