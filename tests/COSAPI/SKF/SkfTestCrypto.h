/* The tests' own cryptography, straight on OpenSSL: what the host code is
 * checked against, never the code under test. */
#ifndef TESTS_COSAPI_SKF_SKFTESTCRYPTO_H
#define TESTS_COSAPI_SKF_SKFTESTCRYPTO_H

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

namespace skftest {

using Bytes = std::vector<uint8_t>;

/* Each char of the string becomes one byte, with no terminator: "abc" gives 3 bytes. */
inline Bytes bytesOf(const std::string &s)
{
	return Bytes(s.begin(), s.end());
}

inline Bytes digest(const EVP_MD *md, const Bytes &data)
{
	/* The buffer starts at the largest digest size and is cut to the length OpenSSL reports, for
	   example 32 bytes for SHA-256 or SM3; a failed digest throws instead of returning short
	   bytes. */
	Bytes out(EVP_MAX_MD_SIZE);
	unsigned int n = 0;
	if (EVP_Digest(data.data(), data.size(), out.data(), &n, md, nullptr) != 1)
		throw std::runtime_error("digest");
	out.resize(n);
	return out;
}

/* SM4 in the given mode (ECB, CBC, CFB128, OFB) without padding. */
inline Bytes sm4Mode(const EVP_CIPHER *mode, const Bytes &key, const Bytes &iv, const Bytes &in)
{
	EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
	/* EVP_EncryptFinal_ex is never called, so the result is exactly what the single update writes
	   into a buffer the size of the input. */
	Bytes out(in.size());
	int n = 0;
	const bool ok =
		ctx &&
		EVP_EncryptInit_ex(ctx, mode, nullptr, key.data(), iv.empty() ? nullptr : iv.data()) ==
			1 &&
		EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
		EVP_EncryptUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size())) == 1;
	/* The context is freed before the failure check, so it is released on the throwing path as
	   well. */
	EVP_CIPHER_CTX_free(ctx);
	if (!ok)
		throw std::runtime_error("sm4");
	return out;
}

/* SM4 over whole blocks without padding. */
inline Bytes sm4(bool cbc, const Bytes &key, const Bytes &iv, const Bytes &in)
{
	/* ECB takes no IV, so the caller's iv is dropped and an empty one is passed. */
	return cbc ? sm4Mode(EVP_sm4_cbc(), key, iv, in) : sm4Mode(EVP_sm4_ecb(), key, {}, in);
}

/* SM4 CBC-MAC over the data padded with 0x80 and zeros. */
inline Bytes sm4Mac(const Bytes &key, const Bytes &iv, Bytes data)
{
	/* The 0x80 byte is always added, so a whole-block input still grows: 32 bytes become 33 and
	   then 48 after the zeros; 40 bytes also end at 48. */
	data.push_back(0x80);
	while (data.size() % 16)
		data.push_back(0);
	const Bytes c = sm4(true, key, iv, data);
	/* The last 16 bytes of the CBC output are the MAC. */
	return Bytes(c.end() - 16, c.end());
}

inline EVP_PKEY *sm2Public(const Bytes &xy)
{
	/* The 0x04 prefix marks an uncompressed point, followed by x || y from the caller. */
	Bytes point{ 0x04 };
	point.insert(point.end(), xy.begin(), xy.end());
	OSSL_PARAM_BLD *bld = OSSL_PARAM_BLD_new();
	/* A size of 0 lets the builder take the string's length itself. */
	OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, "SM2", 0);
	OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size());
	OSSL_PARAM *params = OSSL_PARAM_BLD_to_param(bld);
	EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_name(nullptr, "SM2", nullptr);
	EVP_PKEY *key = nullptr;
	/* Any failed step returns nullptr; a returned key belongs to the caller, who must free it with
	   EVP_PKEY_free. */
	if (!params || !ctx || EVP_PKEY_fromdata_init(ctx) != 1 ||
	    EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params) != 1)
		key = nullptr;
	EVP_PKEY_CTX_free(ctx);
	OSSL_PARAM_free(params);
	OSSL_PARAM_BLD_free(bld);
	return key;
}

inline Bytes derOf(const Bytes &rs)
{
	ECDSA_SIG *sig = ECDSA_SIG_new();
	/* The first 32 bytes become r and the next 32 become s, so rs must hold at least 64 bytes,
	   which both verifiers check. ECDSA_SIG_set0 takes ownership of both BIGNUMs. */
	ECDSA_SIG_set0(sig, BN_bin2bn(rs.data(), 32, nullptr), BN_bin2bn(rs.data() + 32, 32, nullptr));
	unsigned char *der = nullptr;
	const int n = i2d_ECDSA_SIG(sig, &der);
	/* A failed encoding (n <= 0) gives empty bytes, and verification then fails. */
	Bytes out(der, der + (n > 0 ? n : 0));
	OPENSSL_free(der);
	ECDSA_SIG_free(sig);
	return out;
}

/* SM2 verification of r || s over SM3(Z(id), message). */
inline bool sm2Verify(const Bytes &publicKey, const Bytes &id, const Bytes &message,
		      const Bytes &signature)
{
	EVP_PKEY *key = sm2Public(publicKey);
	/* A signature that is not exactly r || s of 32 bytes each is rejected before any decoding. */
	if (!key || signature.size() != 64)
		return false;
	const Bytes der = derOf(signature);
	EVP_PKEY_CTX *pctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
	EVP_MD_CTX *md = EVP_MD_CTX_new();
	/* The ID is set on the key context so that verification hashes Z(id) with the message. */
	bool ok = pctx && md && EVP_PKEY_CTX_set1_id(pctx, id.data(), id.size()) == 1;
	if (ok) {
		/* The digest context uses the key context that carries the ID; that context is still freed
		   separately below. */
		EVP_MD_CTX_set_pkey_ctx(md, pctx);
		ok = EVP_DigestVerifyInit(md, nullptr, EVP_sm3(), nullptr, key) == 1 &&
		     EVP_DigestVerify(md, der.data(), der.size(), message.data(), message.size()) == 1;
	}
	EVP_MD_CTX_free(md);
	EVP_PKEY_CTX_free(pctx);
	EVP_PKEY_free(key);
	return ok;
}

/* SM2 verification of r || s over a digest taken as e. */
inline bool sm2VerifyDigest(const Bytes &publicKey, const Bytes &digestValue,
			    const Bytes &signature)
{
	EVP_PKEY *key = sm2Public(publicKey);
	if (!key || signature.size() != 64)
		return false;
	const Bytes der = derOf(signature);
	EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
	/* EVP_PKEY_verify takes the given bytes as the already-hashed value, so no Z or SM3 is applied
	   here, unlike sm2Verify. */
	const bool ok = ctx && EVP_PKEY_verify_init(ctx) == 1 &&
			EVP_PKEY_verify(ctx, der.data(), der.size(), digestValue.data(),
					digestValue.size()) == 1;
	EVP_PKEY_CTX_free(ctx);
	EVP_PKEY_free(key);
	return ok;
}

/* An RSA public key from modulus || 4-byte exponent. */
inline EVP_PKEY *rsaPublic(const Bytes &wire)
{
	/* At least one modulus byte and the 4-byte exponent are needed. */
	if (wire.size() < 5)
		return nullptr;
	/* For a 2048-bit key the wire is 260 bytes, so b = 256 bytes of modulus and the last 4 bytes
	   are the exponent. */
	const size_t b = wire.size() - 4;
	BIGNUM *n = BN_bin2bn(wire.data(), static_cast<int>(b), nullptr);
	BIGNUM *e = BN_bin2bn(wire.data() + b, 4, nullptr);
	OSSL_PARAM_BLD *bld = OSSL_PARAM_BLD_new();
	OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n);
	OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, e);
	OSSL_PARAM *params = OSSL_PARAM_BLD_to_param(bld);
	EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
	EVP_PKEY *key = nullptr;
	if (!params || !ctx || EVP_PKEY_fromdata_init(ctx) != 1 ||
	    EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params) != 1)
		key = nullptr;
	EVP_PKEY_CTX_free(ctx);
	OSSL_PARAM_free(params);
	OSSL_PARAM_BLD_free(bld);
	/* The BIGNUMs are freed only after OSSL_PARAM_BLD_to_param has built the parameters from them. */
	BN_free(n);
	BN_free(e);
	return key;
}

/* PKCS#1 v1.5 verification of a SHA-256 digest. */
inline bool rsaVerifySha256(const Bytes &publicKey, const Bytes &digestValue,
			    const Bytes &signature)
{
	EVP_PKEY *key = rsaPublic(publicKey);
	if (!key)
		return false;
	EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
	/* With PKCS#1 padding and SHA-256 set, the signature must hold a SHA-256 DigestInfo over
	   digestValue. */
	const bool ok = ctx && EVP_PKEY_verify_init(ctx) == 1 &&
			EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
			EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha256()) == 1 &&
			EVP_PKEY_verify(ctx, signature.data(), signature.size(),
					digestValue.data(), digestValue.size()) == 1;
	EVP_PKEY_CTX_free(ctx);
	EVP_PKEY_free(key);
	return ok;
}

/* PKCS#7 padding to whole SM4 blocks. */
inline Bytes pkcs7(Bytes data)
{
	/* The pad is always 1 to 16 bytes: 5 bytes of data get 11 bytes of 0x0B, and 16 bytes get a
	   whole block of 0x10. */
	const uint8_t pad = static_cast<uint8_t>(16 - data.size() % 16);
	data.insert(data.end(), pad, pad);
	return data;
}

struct PkeyFree {
	void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

inline PkeyPtr rsaKey(unsigned bits)
{
	/* The RSA quick keygen reads the bit count as a size_t argument, which is why bits is cast. */
	PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits)));
	if (!key)
		throw std::runtime_error("RSA key generation");
	return key;
}

/* An RSA key as the SKF commands carry it: the public form n || e (4
 * bytes), or the key-pair form n, e, d, p, q, dp, dq, qinv. */
inline Bytes rsaWire(const EVP_PKEY *key, unsigned bits, bool pair)
{
	/* Widths for 2048 bits: n and d are 256 bytes each, e is 4, and the five CRT values are 128
	   bytes each. This gives 260 bytes for the public form and 1156 for the pair form. */
	const std::pair<const char *, size_t> all[] = {
		{ OSSL_PKEY_PARAM_RSA_N, bits / 8 },	     { OSSL_PKEY_PARAM_RSA_E, 4 },
		{ OSSL_PKEY_PARAM_RSA_D, bits / 8 },	     { OSSL_PKEY_PARAM_RSA_FACTOR1, bits / 16 },
		{ OSSL_PKEY_PARAM_RSA_FACTOR2, bits / 16 },   { OSSL_PKEY_PARAM_RSA_EXPONENT1, bits / 16 },
		{ OSSL_PKEY_PARAM_RSA_EXPONENT2, bits / 16 }, { OSSL_PKEY_PARAM_RSA_COEFFICIENT1, bits / 16 },
	};
	Bytes out;
	/* The public form stops after the first two entries, n and e. */
	for (size_t i = 0; i < (pair ? 8u : 2u); ++i) {
		BIGNUM *bn = nullptr;
		if (EVP_PKEY_get_bn_param(key, all[i].first, &bn) != 1)
			throw std::runtime_error("RSA parameter");
		Bytes v(all[i].second);
		/* BN_bn2binpad left-pads with zeros to the fixed width, and returns -1 when the value does
		   not fit, which makes the size check throw. */
		const int n = BN_bn2binpad(bn, v.data(), static_cast<int>(v.size()));
		/* BN_clear_free wipes the value, which matters for the private parameters. */
		BN_clear_free(bn);
		if (n != static_cast<int>(v.size()))
			throw std::runtime_error("RSA parameter size");
		out.insert(out.end(), v.begin(), v.end());
	}
	return out;
}

/* RSA encryption under a public key n || e: PKCS#1 v1.5, or raw. */
inline Bytes rsaEncrypt(const Bytes &publicKey, const Bytes &input, bool raw)
{
	PkeyPtr key(rsaPublic(publicKey));
	EVP_PKEY_CTX *ctx = key ? EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr) : nullptr;
	/* The output is sized to the modulus length, which is the wire length minus the 4 exponent
	   bytes. */
	size_t n = publicKey.size() - 4;
	Bytes out(n);
	const bool ok = ctx && EVP_PKEY_encrypt_init(ctx) == 1 &&
			EVP_PKEY_CTX_set_rsa_padding(ctx, raw ? RSA_NO_PADDING : RSA_PKCS1_PADDING) == 1 &&
			EVP_PKEY_encrypt(ctx, out.data(), &n, input.data(), input.size()) == 1;
	EVP_PKEY_CTX_free(ctx);
	if (!ok)
		throw std::runtime_error("RSA encryption");
	out.resize(n);
	return out;
}

inline Bytes rsaDecryptPkcs1(EVP_PKEY *key, const Bytes &input)
{
	EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
	size_t n = static_cast<size_t>(EVP_PKEY_get_size(key));
	Bytes out(n);
	const bool ok = ctx && EVP_PKEY_decrypt_init(ctx) == 1 &&
			EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
			EVP_PKEY_decrypt(ctx, out.data(), &n, input.data(), input.size()) == 1;
	EVP_PKEY_CTX_free(ctx);
	/* A failed decryption gives empty bytes rather than an exception, unlike the other helpers. */
	if (!ok)
		return {};
	out.resize(n);
	return out;
}

inline Bytes randomBytes(size_t n)
{
	Bytes out(n);
	/* A failure of the random generator throws. */
	if (RAND_bytes(out.data(), static_cast<int>(n)) != 1)
		throw std::runtime_error("random");
	return out;
}

} /* namespace skftest */

#endif
