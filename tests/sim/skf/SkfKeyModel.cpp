/*
 * Simulates the state and cryptography of an SKF key for tests: applications with admin and user
 * PINs, files, containers holding SM2 or RSA signing and encryption pairs, application-wide
 * session keys and one digest state, all guarded by one mutex that every public operation takes.
 * Each operation returns a Reply whose status word reports refusals, while failures of the random
 * source, key generation or digests throw instead. Device authentication, PIN verification and
 * MAC-protected commands each consume the challenge stored by the previous challenge call, so a
 * test must ask for a new challenge before every such proof. Session keys move through init, data
 * and final calls tracked by their mode field. Key material is wiped with OPENSSL_cleanse once it
 * is no longer needed.
 */
#include "sim/skf/SkfKeyModel.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include "sim/skf/SkfSm2.h"

namespace cosapi {
namespace sim {

namespace {

using Bytes = SkfKeyModel::Bytes;
using Reply = SkfKeyModel::Reply;

// SM4 keys, blocks, PIN blocks and session keys are all this many bytes, and inputs are checked
// against it.
constexpr size_t kBlock = 16;
// Bytes in one SM2 coordinate, private key or signature half; an SM2 public key is two of them (64
// bytes) and a raw signature is r then s.
constexpr size_t kCoord = 32;

// Lets unique_ptr release OpenSSL objects through their own free functions, so every early return
// below frees them; BnPtr uses BN_clear_free, so numbers are also wiped.
template<typename T, void (*Free)(T *)>
struct Deleter {
	void operator()(T *p) const { Free(p); }
};
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_clear_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, Deleter<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>>;
using BldPtr = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using ParamPtr = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;
using SigPtr = std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG, ECDSA_SIG_free>>;

// Keys are held by shared_ptr because one pair can be copied into more than one container slot;
// the last holder frees it.
std::shared_ptr<EVP_PKEY> ownKey(EVP_PKEY *key)
{
	return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
}

// A reply carrying only a status word and no data.
Reply status(uint16_t sw)
{
	Reply r;
	r.sw = sw;
	return r;
}

// A reply with data whose status word stays at Reply's default, the value every success path here
// returns.
Reply ok(Bytes data = {})
{
	Reply r;
	r.data = std::move(data);
	return r;
}

// Big-endian: 0x00000401 is written as 00 00 04 01.
void putBe32(Bytes &out, uint32_t v)
{
	for (int shift = 24; shift >= 0; shift -= 8)
		out.push_back(static_cast<uint8_t>(v >> shift));
}

void putBe16(Bytes &out, uint16_t v)
{
	out.push_back(static_cast<uint8_t>(v >> 8));
	out.push_back(static_cast<uint8_t>(v));
}

// Reads four big-endian bytes; the caller must supply at least four readable bytes.
uint32_t be32(const uint8_t *p)
{
	return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Copies at most n bytes, stopping at the first zero; a 32-byte field with no zero is taken whole.
Bytes trimAtNul(const uint8_t *p, size_t n)
{
	size_t len = 0;
	while (len < n && p[len] != 0)
		++len;
	return Bytes(p, p + len);
}

// The buffer starts at the largest digest size and is cut to the length OpenSSL reports: 32 bytes
// for SM3 and SHA-256, 20 for SHA-1. A failed digest throws instead of producing a status word.
Bytes digestOf(const EVP_MD *md, const Bytes &data)
{
	Bytes out(EVP_MAX_MD_SIZE);
	unsigned int n = 0;
	if (EVP_Digest(data.data(), data.size(), out.data(), &n, md, nullptr) != 1)
		throw std::runtime_error("digest failed");
	out.resize(n);
	return out;
}

/* First 16 bytes of SHA-1 over the PIN padded with zeros to 16 bytes. */
Bytes pinKey(const Bytes &block)
{
	// SHA-1 gives 20 bytes; cutting to 16 gives an SM4 key.
	Bytes d = digestOf(EVP_sha1(), block);
	d.resize(kBlock);
	return d;
}

/* SM4 over whole blocks, no padding; cbc chains through iv. */
bool sm4(bool encrypt, bool cbc, const Bytes &key, Bytes *iv, const Bytes &in, Bytes &out)
{
	// The key must be 16 bytes and the input a whole number of blocks; an empty input passes and
	// gives empty output. For CBC, iv must point to a 16-byte vector.
	if (key.size() != kBlock || in.size() % kBlock != 0)
		return false;
	CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
	if (!ctx)
		return false;
	const EVP_CIPHER *cipher = cbc ? EVP_sm4_cbc() : EVP_sm4_ecb();
	// Padding is switched off so the output is exactly as long as the input, which the buffer
	// sizing below relies on.
	if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), cbc ? iv->data() : nullptr,
			      encrypt ? 1 : 0) != 1 ||
	    EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
		return false;
	out.assign(in.size(), 0);
	int n = 0;
	if (!in.empty() &&
	    EVP_CipherUpdate(ctx.get(), out.data(), &n, in.data(), static_cast<int>(in.size())) != 1)
		return false;
	// After CBC the iv becomes the last ciphertext block (the output when encrypting, the input
	// when decrypting), so the next call with the same iv continues the chain; session-key cipher
	// and MAC calls rely on this across update calls.
	if (cbc && !in.empty()) {
		const Bytes &last = encrypt ? out : in;
		iv->assign(last.end() - kBlock, last.end());
	}
	return true;
}

/* Data, one 0x80 byte and zeros to a whole number of blocks. */
Bytes isoPad(Bytes data)
{
	// At least one byte is always added: 15 bytes become 16, and 16 bytes become 32.
	data.push_back(0x80);
	while (data.size() % kBlock)
		data.push_back(0);
	return data;
}

/* The length-framed block the host encrypts: length (low byte first), data,
 * 0x80 and zeros. Returns the data, or nothing when the frame is broken. */
std::optional<Bytes> unframe(const Bytes &plain)
{
	// Two length bytes and the 0x80 marker are the least a frame can hold.
	if (plain.size() < 3)
		return std::nullopt;
	// Low byte first: bytes 10 00 mean 16 data bytes.
	const size_t len = plain[0] | (size_t(plain[1]) << 8);
	// The 0x80 marker must follow the data directly. Example: a 32-byte plain with length 16 holds
	// data at 2..17, 0x80 at 18 and zeros at 19..31.
	if (2 + len >= plain.size() || plain[2 + len] != 0x80)
		return std::nullopt;
	for (size_t i = 3 + len; i < plain.size(); ++i)
		if (plain[i] != 0)
			return std::nullopt;
	return Bytes(plain.begin() + 2, plain.begin() + 2 + static_cast<long>(len));
}

// Hash codes shared by digests and RSA signatures; any other code gives null, which callers turn
// into a wrong-P1P2 status.
const EVP_MD *mdOfCode(uint8_t code)
{
	switch (code) {
	case 1:
		return EVP_sm3();
	case 2:
		return EVP_sha1();
	case 3:
		return EVP_sha256();
	default:
		return nullptr;
	}
}

// Left-pads with zeros to exactly size bytes and throws when the number is longer.
Bytes bnFixed(const BIGNUM *bn, size_t size)
{
	Bytes out(size);
	if (BN_bn2binpad(bn, out.data(), static_cast<int>(size)) != static_cast<int>(size))
		throw std::runtime_error("number does not fit");
	return out;
}

// Reads a named number of the key as fixed-width bytes; the BIGNUM OpenSSL hands back is owned and
// wiped here.
Bytes bnParam(const EVP_PKEY *key, const char *name, size_t size)
{
	BIGNUM *bn = nullptr;
	if (EVP_PKEY_get_bn_param(key, name, &bn) != 1)
		throw std::runtime_error("key parameter not readable");
	BnPtr owned(bn);
	return bnFixed(bn, size);
}

/* r then s from a DER signature. */
std::optional<Bytes> rawSignature(const Bytes &der)
{
	// Turns a DER signature into 64 bytes, r then s, each left-padded to 32; an unparsable
	// signature gives nothing.
	const unsigned char *p = der.data();
	SigPtr sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size())));
	if (!sig)
		return std::nullopt;
	Bytes out = bnFixed(ECDSA_SIG_get0_r(sig.get()), kCoord);
	const Bytes s = bnFixed(ECDSA_SIG_get0_s(sig.get()), kCoord);
	out.insert(out.end(), s.begin(), s.end());
	return out;
}

std::optional<Bytes> derSignature(const Bytes &raw)
{
	// Expects exactly 64 bytes, r then s; any other length gives nothing.
	if (raw.size() != 2 * kCoord)
		return std::nullopt;
	SigPtr sig(ECDSA_SIG_new());
	BIGNUM *r = BN_bin2bn(raw.data(), kCoord, nullptr);
	BIGNUM *s = BN_bin2bn(raw.data() + kCoord, kCoord, nullptr);
	// ECDSA_SIG_set0 takes ownership of r and s only on success, so they are freed here on each
	// failure path.
	if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
		BN_free(r);
		BN_free(s);
		return std::nullopt;
	}
	unsigned char *der = nullptr;
	const int n = i2d_ECDSA_SIG(sig.get(), &der);
	if (n <= 0)
		return std::nullopt;
	Bytes out(der, der + n);
	OPENSSL_free(der);
	return out;
}

/* SM2 signature of a 32-byte digest e. */
std::optional<Bytes> sm2SignDigest(EVP_PKEY *key, const Bytes &digest)
{
	// Signs the 32-byte value as given, without hashing it again: a size query first, then the
	// real DER signature, which is converted to r||s.
	PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
	size_t n = 0;
	if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 ||
	    EVP_PKEY_sign(ctx.get(), nullptr, &n, digest.data(), digest.size()) != 1)
		return std::nullopt;
	Bytes der(n);
	if (EVP_PKEY_sign(ctx.get(), der.data(), &n, digest.data(), digest.size()) != 1)
		return std::nullopt;
	der.resize(n);
	return rawSignature(der);
}

std::shared_ptr<EVP_PKEY> rsaFromParts(const std::vector<const Bytes *> &parts)
{
	// The names follow the order of parts: n, e, d, p, q, dp, dq, qinv; only the first eight parts
	// are used.
	static const char *const names[] = { OSSL_PKEY_PARAM_RSA_N,	   OSSL_PKEY_PARAM_RSA_E,
					     OSSL_PKEY_PARAM_RSA_D,	   OSSL_PKEY_PARAM_RSA_FACTOR1,
					     OSSL_PKEY_PARAM_RSA_FACTOR2,  OSSL_PKEY_PARAM_RSA_EXPONENT1,
					     OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1 };
	BldPtr bld(OSSL_PARAM_BLD_new());
	if (!bld)
		return nullptr;
	std::vector<BnPtr> keep;
	for (size_t i = 0; i < parts.size() && i < 8; ++i) {
		keep.emplace_back(BN_bin2bn(parts[i]->data(), static_cast<int>(parts[i]->size()), nullptr));
		if (!keep.back() || OSSL_PARAM_BLD_push_BN(bld.get(), names[i], keep.back().get()) != 1)
			return nullptr;
	}
	ParamPtr params(OSSL_PARAM_BLD_to_param(bld.get()));
	PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
	EVP_PKEY *key = nullptr;
	// Two parts (n and e) build a public key; more than two build a key pair.
	if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
	    EVP_PKEY_fromdata(ctx.get(), &key,
			      parts.size() > 2 ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY,
			      params.get()) != 1)
		return nullptr;
	return ownKey(key);
}

/* n || e (4 bytes) */
std::shared_ptr<EVP_PKEY> rsaPublicFromWire(uint32_t bits, const Bytes &wire)
{
	// For 1024 bits the wire is 128 bytes of n and 4 bytes of e, 132 in all; any other length or a
	// zero bit count gives null.
	const size_t b = bits / 8;
	if (b == 0 || wire.size() != b + 4)
		return nullptr;
	const Bytes n(wire.begin(), wire.begin() + static_cast<long>(b));
	const Bytes e(wire.begin() + static_cast<long>(b), wire.end());
	return rsaFromParts({ &n, &e });
}

/* RSA with the given padding, as keys wrap session keys (PKCS#1 v1.5) and
 * run the raw operations (none: the input must be one modulus long). */
std::optional<Bytes> rsaCrypt(EVP_PKEY *key, bool encrypt, int padding, const Bytes &input)
{
	PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
	if (!ctx)
		return std::nullopt;
	const int init = encrypt ? EVP_PKEY_encrypt_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get());
	if (init != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), padding) != 1)
		return std::nullopt;
	// The output is sized to the modulus; with no padding the input must be exactly that long, for
	// example 256 bytes for a 2048-bit key.
	size_t n = static_cast<size_t>(EVP_PKEY_get_size(key));
	if (padding == RSA_NO_PADDING && input.size() != n)
		return std::nullopt;
	Bytes out(n);
	const int r = encrypt ? EVP_PKEY_encrypt(ctx.get(), out.data(), &n, input.data(), input.size())
			      : EVP_PKEY_decrypt(ctx.get(), out.data(), &n, input.data(), input.size());
	if (r != 1)
		return std::nullopt;
	out.resize(n);
	return out;
}

/* The key-pair wire form of bits: n, e (4), d, p, q, dp, dq, qinv. */
std::shared_ptr<EVP_PKEY> rsaFromPairWire(uint32_t bits, const Bytes &pair)
{
	// n and d take bits/8 bytes, e takes 4 and the five CRT numbers take bits/16 each. For 2048
	// bits that is 256+4+256+5*128 = 1156 bytes.
	const size_t b = bits / 8, h = bits / 16;
	if (b == 0 || pair.size() != 2 * b + 4 + 5 * h)
		return nullptr;
	std::vector<Bytes> values;
	size_t at = 0;
	for (size_t size : { b, size_t(4), b, h, h, h, h, h }) {
		values.emplace_back(pair.begin() + static_cast<long>(at),
				    pair.begin() + static_cast<long>(at + size));
		at += size;
	}
	std::vector<const Bytes *> parts;
	for (const Bytes &v : values)
		parts.push_back(&v);
	std::shared_ptr<EVP_PKEY> key = rsaFromParts(parts);
	// The copies of the secret numbers are wiped once the key is built, whether building succeeded
	// or not.
	for (Bytes &v : values)
		OPENSSL_cleanse(v.data(), v.size());
	return key;
}

/* n || e (4 bytes) of an RSA key. */
Bytes rsaPublicWire(const EVP_PKEY *key, uint32_t bits)
{
	// e is written in 4 bytes, so 65537 goes out as 00 01 00 01; n is padded to the full modulus
	// length.
	Bytes r = bnParam(key, OSSL_PKEY_PARAM_RSA_N, bits / 8);
	const Bytes e = bnParam(key, OSSL_PKEY_PARAM_RSA_E, 4);
	r.insert(r.end(), e.begin(), e.end());
	return r;
}

/* The cipher reply of the SKF commands: bit length, C1, C3, C2 length, C2. */
Bytes cipherReply(const Bytes &cipher)
{
	// Takes the first 96 bytes of the SkfSm2 ciphertext as they stand, then the length of the rest
	// and the rest; the ciphertext must be at least 96 bytes. A 112-byte ciphertext gives
	// 4+96+4+16 = 120 bytes.
	Bytes r;
	putBe32(r, 256);
	r.insert(r.end(), cipher.begin(), cipher.begin() + 2 * kCoord + 32);
	putBe32(r, static_cast<uint32_t>(cipher.size() - 2 * kCoord - 32));
	r.insert(r.end(), cipher.begin() + 2 * kCoord + 32, cipher.end());
	return r;
}

} /* namespace */

SkfKeyModel::SkfKeyModel() : SkfKeyModel(Settings())
{
}

SkfKeyModel::SkfKeyModel(const Settings &settings) : settings_(settings)
{
}

// Wipes the device authentication key and every PIN block still held.
SkfKeyModel::~SkfKeyModel()
{
	OPENSSL_cleanse(settings_.devAuthKey.data(), settings_.devAuthKey.size());
	for (auto &entry : apps_)
		for (Pin &pin : entry.second.pins)
			OPENSSL_cleanse(pin.block.data(), pin.block.size());
}

// Applications are keyed by id; an unknown id gives null.
SkfKeyModel::Application *SkfKeyModel::findApp(uint16_t appId)
{
	auto it = apps_.find(appId);
	return it == apps_.end() ? nullptr : &it->second;
}

const SkfKeyModel::Application *SkfKeyModel::findApp(uint16_t appId) const
{
	auto it = apps_.find(appId);
	return it == apps_.end() ? nullptr : &it->second;
}

// Container ids are unique across the model, but a container is found only through its own
// application.
SkfKeyModel::Container *SkfKeyModel::findContainer(uint16_t appId, uint16_t containerId)
{
	Application *app = findApp(appId);
	if (!app)
		return nullptr;
	auto it = app->containers.find(containerId);
	return it == app->containers.end() ? nullptr : &it->second;
}

// Session keys live in the application, not in the container: the container must exist, yet any
// container of the same application reaches the same key ids.
SkfKeyModel::SessionKey *SkfKeyModel::findKey(uint16_t appId, uint16_t containerId, uint16_t keyId)
{
	if (!findContainer(appId, containerId))
		return nullptr;
	auto it = apps_[appId].sessionKeys.find(keyId);
	return it == apps_[appId].sessionKeys.end() ? nullptr : &it->second;
}

// RIGHT_ANYONE must match exactly. A user right is met by either PIN, an admin right only by the
// admin PIN (pins[0]). With rights RIGHT_USER|RIGHT_ADMIN and only the user PIN verified, the user
// test passes.
bool SkfKeyModel::hasRight(const Application &app, uint32_t right) const
{
	if (right == RIGHT_ANYONE)
		return true;
	if ((right & RIGHT_USER) && (app.pins[1].verified || app.pins[0].verified))
		return true;
	if ((right & RIGHT_ADMIN) && app.pins[0].verified)
		return true;
	return false;
}

// rights names the File field to check, or is null to skip the check, as fileInfo does; an unknown
// application or file is reported before a missing right.
SkfKeyModel::File *SkfKeyModel::findFile(uint16_t appId, const Bytes &name,
					 uint32_t File::*rights, Reply &refusal)
{
	Application *app = findApp(appId);
	auto it = app ? app->files.find(name) : std::map<Bytes, File>::iterator();
	if (!app || it == app->files.end()) {
		refusal = status(SW_FILE_NOT_FOUND);
		return nullptr;
	}
	if (rights && !hasRight(*app, it->second.*rights)) {
		refusal = status(SW_NEED_AUTH);
		return nullptr;
	}
	return &it->second;
}

// The container is looked up before the user right is checked, so an unknown container reports
// not-found even when no PIN is verified.
SkfKeyModel::Container *SkfKeyModel::userContainer(uint16_t appId, uint16_t containerId,
						   Reply &refusal)
{
	Container *c = findContainer(appId, containerId);
	if (!c) {
		refusal = status(SW_NOT_FOUND);
		return nullptr;
	}
	if (!hasRight(*findApp(appId), RIGHT_USER)) {
		refusal = status(SW_NEED_AUTH);
		return nullptr;
	}
	return c;
}

// Container names are found by a linear search, because the map is keyed by id.
std::map<uint16_t, SkfKeyModel::Container>::iterator
SkfKeyModel::containerNamed(Application &app, const Bytes &name)
{
	return std::find_if(app.containers.begin(), app.containers.end(),
			    [&name](const auto &entry) { return entry.second.name == name; });
}

// A challenge serves one proof only: it is moved out and cleared, so a second proof without a new
// challenge call fails.
std::optional<Bytes> SkfKeyModel::takeChallenge()
{
	std::optional<Bytes> c = std::move(challenge_);
	challenge_.reset();
	return c;
}

bool SkfKeyModel::checkMac(const Bytes &header, const Bytes &body, const Bytes &key,
			   Bytes &plainBody)
{
	// The attempt is counted before any check, so a missing challenge, a challenge not 8 bytes
	// long, a header not 4 bytes long or a body shorter than the 4-byte MAC all count as
	// rejections.
	++proofsChecked_;
	const std::optional<Bytes> chal = takeChallenge();
	if (!chal || chal->size() != 8 || header.size() != 4 || body.size() < 4) {
		++proofsRejected_;
		return false;
	}
	plainBody.assign(body.begin(), body.end() - 4);
	// MAC input: CLA with bit 0x04 set, INS, P1, P2, a zero byte, the body length including the
	// MAC as two bytes, then the body without the MAC. A 20-byte body gives 5+2+16 = 23 bytes,
	// padded to 32 below.
	Bytes m{ static_cast<uint8_t>(header[0] | 0x04), header[1], header[2], header[3], 0x00 };
	putBe16(m, static_cast<uint16_t>(body.size()));
	m.insert(m.end(), plainBody.begin(), plainBody.end());
	m = isoPad(std::move(m));
	// The IV is the 8-byte challenge followed by eight zeros.
	Bytes iv = *chal;
	iv.resize(kBlock, 0);
	Bytes out;
	// The first 4 bytes of the last CBC block must equal the body's last 4 bytes, compared in
	// constant time.
	if (!sm4(true, true, key, &iv, m, out) ||
	    CRYPTO_memcmp(out.data() + out.size() - kBlock, body.data() + body.size() - 4, 4) != 0) {
		++proofsRejected_;
		return false;
	}
	return true;
}

// A wrong proof takes one try and drops the verified state. With 3 tries left the reply becomes
// 0x63C2; at zero it is the locked status. Tries are limited to 15 at creation, so the count fits
// the low four bits.
SkfKeyModel::Reply SkfKeyModel::wrongPin(Pin &pin)
{
	if (pin.remaining > 0)
		--pin.remaining;
	pin.verified = false;
	if (pin.remaining == 0)
		return status(SW_PIN_LOCKED);
	return status(static_cast<uint16_t>(0x63C0 | (pin.remaining & 0x0F)));
}

/* --- device --- */

SkfKeyModel::Reply SkfKeyModel::challenge(size_t length)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Lengths from 1 to 256 are served.
	if (length == 0 || length > 256)
		return status(SW_WRONG_LENGTH);
	Bytes out(length);
	if (RAND_bytes(out.data(), static_cast<int>(length)) != 1)
		throw std::runtime_error("random source failed");
	// Only the first eight bytes, or all of a shorter challenge, are kept for the next proof: a
	// 16-byte request returns 16 bytes but stores 8. checkMac needs exactly 8, so a shorter
	// challenge makes MAC checks fail.
	challenge_ = Bytes(out.begin(), out.begin() + static_cast<long>(std::min<size_t>(8, length)));
	return ok(out);
}

SkfKeyModel::Reply SkfKeyModel::setLabel(const Bytes &label)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Labels over 32 bytes are refused, which keeps them inside the 32-byte label field of
	// devInfo.
	if (label.size() > 32)
		return status(SW_WRONG_LENGTH);
	label_ = label;
	return ok();
}

SkfKeyModel::Reply SkfKeyModel::devInfo()
{
	std::lock_guard<std::mutex> lock(mutex_);
	// A fixed 234-byte record: ones at bytes 0 and 2, two text fields at 4 and 68, the label at
	// 132, the serial cut to 32 bytes at 164, 01 00 at 196, the firmware version at 198..199, six
	// big-endian words at 200..223 and zeros after.
	Bytes r(234, 0);
	r[0] = 1;
	r[2] = 1;
	const char maker[] = "Korvenith";
	std::memcpy(r.data() + 4, maker, sizeof(maker) - 1);
	const char issuer[] = "Korvenith SKF simulator";
	std::memcpy(r.data() + 68, issuer, sizeof(issuer) - 1);
	std::copy(label_.begin(), label_.end(), r.begin() + 132);
	std::copy_n(settings_.serial.begin(), std::min<size_t>(32, settings_.serial.size()),
		    r.begin() + 164);
	r[196] = 0x01;
	r[197] = 0x00;
	r[198] = static_cast<uint8_t>(settings_.firmwareVersion >> 8);
	r[199] = static_cast<uint8_t>(settings_.firmwareVersion);
	Bytes words;
	putBe32(words, 0x00000401); /* SM4 */
	putBe32(words, 0x00020100); /* SM2 */
	putBe32(words, 0x00000007); /* SM3, SHA-1, SHA-256 */
	putBe32(words, 0x00000401); /* device authentication with SM4 */
	putBe32(words, settings_.totalSpace);
	putBe32(words, settings_.totalSpace / 2);
	std::copy(words.begin(), words.end(), r.begin() + 200);
	return ok(r);
}

SkfKeyModel::Reply SkfKeyModel::devAuth(uint8_t algCode, const Bytes &cryptogram)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// The challenge is taken before anything else, so even an unsupported algorithm code uses it
	// up.
	const std::optional<Bytes> chal = takeChallenge();
	if (algCode != 0)
		return status(SW_NOT_SUPPORTED);
	if (!chal)
		return status(SW_NO_CHALLENGE);
	++proofsChecked_;
	// The expected cryptogram is the challenge padded with zeros to 16 bytes, encrypted with
	// SM4-ECB under the device key.
	Bytes block = *chal;
	block.resize(kBlock, 0);
	Bytes expected;
	if (!sm4(true, false, settings_.devAuthKey, nullptr, block, expected) ||
	    cryptogram.size() != kBlock ||
	    CRYPTO_memcmp(expected.data(), cryptogram.data(), kBlock) != 0) {
		++proofsRejected_;
		// A failed proof also clears any earlier device authentication.
		deviceAuthenticated_ = false;
		return status(0x6300);
	}
	deviceAuthenticated_ = true;
	return ok();
}

SkfKeyModel::Reply SkfKeyModel::changeDevAuthKeyPlain(const Bytes &key)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Needs a prior successful devAuth; the new key is taken in the clear and must be 16 bytes.
	if (!deviceAuthenticated_)
		return status(SW_NEED_AUTH);
	if (key.size() != kBlock)
		return status(SW_WRONG_LENGTH);
	OPENSSL_cleanse(settings_.devAuthKey.data(), settings_.devAuthKey.size());
	settings_.devAuthKey = key;
	return ok();
}

SkfKeyModel::Reply SkfKeyModel::changeDevAuthKey(const Bytes &header, const Bytes &body)
{
	std::lock_guard<std::mutex> lock(mutex_);
	Bytes cipher;
	// The MAC is checked with the current device key and removed from the body; what remains must
	// be one 16-byte block, decrypted under that same old key to give the new key.
	if (!checkMac(header, body, settings_.devAuthKey, cipher))
		return status(SW_MAC_INVALID);
	Bytes plain;
	if (cipher.size() != kBlock || !sm4(false, false, settings_.devAuthKey, nullptr, cipher, plain))
		return status(SW_WRONG_LENGTH);
	OPENSSL_cleanse(settings_.devAuthKey.data(), settings_.devAuthKey.size());
	settings_.devAuthKey = plain;
	OPENSSL_cleanse(plain.data(), plain.size());
	return ok();
}

SkfKeyModel::Reply SkfKeyModel::clearCos(const Bytes &guard)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// The guard must match as a whole. On a match all applications, the label and the device
	// authentication are cleared, while the id counters keep counting from where they were.
	if (guard != settings_.clearCosGuard)
		return status(SW_WRONG_DATA);
	apps_.clear();
	label_.clear();
	deviceAuthenticated_ = false;
	return ok();
}

/* --- PINs --- */

SkfKeyModel::Reply SkfKeyModel::verifyPin(uint16_t appId, uint8_t type, const Bytes &proof)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// The challenge is taken first, so every call uses it up, even one for an unknown application
	// or a bad type.
	const std::optional<Bytes> chal = takeChallenge();
	Application *app = findApp(appId);
	if (!app)
		return status(SW_FILE_NOT_FOUND);
	if (type > 1)
		return status(SW_WRONG_P1P2);
	// Type 0 is the admin PIN, 1 the user PIN.
	Pin &pin = app->pins[type];
	// A locked PIN is refused before the proof is looked at, so no attempt is counted.
	if (pin.remaining == 0)
		return status(SW_PIN_LOCKED);
	if (!chal)
		return status(SW_NO_CHALLENGE);
	++proofsChecked_;
	// The expected proof is SM4-ECB, under the PIN key, of the challenge length, a zero, the
	// challenge, then 0x80 and zeros. An 8-byte challenge gives 2+8+1 = 11 bytes, padded to 16, so
	// the proof must be 16 bytes.
	Bytes framed{ static_cast<uint8_t>(chal->size()), 0 };
	framed.insert(framed.end(), chal->begin(), chal->end());
	framed = isoPad(std::move(framed));
	Bytes expected;
	const Bytes key = pinKey(pin.block);
	if (proof.size() != framed.size() || !sm4(true, false, key, nullptr, framed, expected) ||
	    CRYPTO_memcmp(expected.data(), proof.data(), expected.size()) != 0) {
		++proofsRejected_;
		return wrongPin(pin);
	}
	// Success restores all tries of that PIN.
	pin.remaining = pin.maxRetries;
	pin.verified = true;
	return ok();
}

SkfKeyModel::Reply SkfKeyModel::pinChange(Pin &authorising, Pin &target, const Bytes &header,
					  const Bytes &body)
{
	// A locked authorising PIN still uses up the challenge, as each other path does through
	// checkMac.
	if (authorising.remaining == 0) {
		takeChallenge();
		return status(SW_PIN_LOCKED);
	}
	const Bytes key = pinKey(authorising.block);
	Bytes plainBody;
	// A bad MAC counts as a wrong PIN on the authorising PIN.
	if (!checkMac(header, body, key, plainBody))
		return wrongPin(authorising);
	if (plainBody.size() < 2)
		return status(SW_WRONG_LENGTH);
	// The first two bytes of the MAC-checked body are skipped; the rest is the SM4-ECB cryptogram
	// of the new PIN frame under the authorising PIN key.
	const Bytes cipher(plainBody.begin() + 2, plainBody.end());
	Bytes plain;
	if (!sm4(false, false, key, nullptr, cipher, plain))
		return status(SW_WRONG_LENGTH);
	std::optional<Bytes> block = unframe(plain);
	OPENSSL_cleanse(plain.data(), plain.size());
	// The new PIN block must be exactly 16 bytes.
	if (!block || block->size() != kBlock)
		return status(SW_WRONG_DATA);
	// Both PINs get all their tries back; the target's verified flag is left as it was.
	authorising.remaining = authorising.maxRetries;
	OPENSSL_cleanse(target.block.data(), target.block.size());
	target.block = *block;
	OPENSSL_cleanse(block->data(), block->size());
	target.remaining = target.maxRetries;
	return ok();
}

SkfKeyModel::Reply SkfKeyModel::changePin(uint16_t appId, uint8_t type, const Bytes &header,
					  const Bytes &body)
{
	std::lock_guard<std::mutex> lock(mutex_);
	Application *app = findApp(appId);
	if (!app) {
		takeChallenge();
		return status(SW_FILE_NOT_FOUND);
	}
	if (type > 1)
		return status(SW_WRONG_P1P2);
	// Changing a PIN is authorised by that same PIN.
	return pinChange(app->pins[type], app->pins[type], header, body);
}

SkfKeyModel::Reply SkfKeyModel::unlockPin(uint16_t appId, const Bytes &header, const Bytes &body)
{
	std::lock_guard<std::mutex> lock(mutex_);
	Application *app = findApp(appId);
	if (!app) {
		takeChallenge();
		return status(SW_FILE_NOT_FOUND);
	}
	// Unblocking: the admin PIN authorises and the user PIN receives the new block.
	return pinChange(app->pins[0], app->pins[1], header, body);
}

SkfKeyModel::Reply SkfKeyModel::pinInfo(uint16_t appId, uint8_t type)
{
	std::lock_guard<std::mutex> lock(mutex_);
	const Application *app = findApp(appId);
	if (!app)
		return status(SW_FILE_NOT_FOUND);
	if (type > 1)
		return status(SW_WRONG_P1P2);
	const Pin &pin = app->pins[type];
	// Reply: maximum tries, tries left and a zero byte.
	return ok(Bytes{ pin.maxRetries, pin.remaining, 0 });
}

SkfKeyModel::Reply SkfKeyModel::clearSecureState(uint16_t appId)
{
	std::lock_guard<std::mutex> lock(mutex_);
	Application *app = findApp(appId);
	if (!app)
		return status(SW_FILE_NOT_FOUND);
	// Both PINs lose their verified state; the application stays open.
	app->pins[0].verified = false;
	app->pins[1].verified = false;
	return ok();
}

/* --- applications and files --- */

SkfKeyModel::Reply SkfKeyModel::createApplication(const Bytes &record)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Record layout: name at 0..31 (cut at the first zero), admin PIN block 32..47, admin tries
	// 48..51, user PIN block 52..67, user tries 68..71, create rights 72..75; bytes 76..79 are not
	// read. The length is checked before device authentication.
	if (record.size() != 80)
		return status(SW_WRONG_LENGTH);
	if (!deviceAuthenticated_)
		return status(SW_NEED_AUTH);
	const Bytes name = trimAtNul(record.data(), 32);
	if (name.empty())
		return status(SW_WRONG_DATA);
	for (const auto &entry : apps_)
		if (entry.second.name == name)
			return status(SW_EXISTS);
	if (apps_.size() >= settings_.maxApplications)
		return status(SW_STORAGE_FULL);
	const uint32_t adminRetries = be32(record.data() + 48);
	const uint32_t userRetries = be32(record.data() + 68);
	// Each try count must be 1..15, which keeps it inside the low four bits of the 0x63Cx status.
	if (adminRetries == 0 || adminRetries > 15 || userRetries == 0 || userRetries > 15)
		return status(SW_WRONG_DATA);
	Application app;
	// Ids come from a counter that clearCos does not reset, so a recreated application gets a new
	// id.
	app.id = nextAppId_++;
	app.name = name;
	app.pins[0].block.assign(record.begin() + 32, record.begin() + 48);
	app.pins[0].maxRetries = app.pins[0].remaining = static_cast<uint8_t>(adminRetries);
	app.pins[1].block.assign(record.begin() + 52, record.begin() + 68);
	app.pins[1].maxRetries = app.pins[1].remaining = static_cast<uint8_t>(userRetries);
	app.createRights = be32(record.data() + 72);
	apps_.emplace(app.id, std::move(app));
	return ok();
}

SkfKeyModel::Reply SkfKeyModel::enumApplications()
{
	std::lock_guard<std::mutex> lock(mutex_);
	Bytes out;
	// Each name is followed by a zero and a non-empty list gets one extra zero at the end; no
	// applications give empty data.
	for (const auto &entry : apps_) {
		out.insert(out.end(), entry.second.name.begin(), entry.second.name.end());
		out.push_back(0);
	}
	if (!out.empty())
		out.push_back(0);
	return ok(out);
}

SkfKeyModel::Reply SkfKeyModel::deleteApplication(const Bytes &name)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Only device authentication is needed; names are matched exactly.
	if (!deviceAuthenticated_)
		return status(SW_NEED_AUTH);
	for (auto it = apps_.begin(); it != apps_.end(); ++it)
		if (it->second.name == name) {
			apps_.erase(it);
			return ok();
		}
	return status(SW_FILE_NOT_FOUND);
}

SkfKeyModel::Reply SkfKeyModel::openApplication(const Bytes &name)
{
	std::lock_guard<std::mutex> lock(mutex_);
	for (auto &entry : apps_)
		if (entry.second.name == name) {
			Application &app = entry.second;
			// Opening an already open application is allowed. Reply is 10 bytes: the id as four
			// bytes, the admin and user maximum tries, then the container and file counts as two
			// bytes each.
			app.open = true;
			Bytes r;
			putBe32(r, app.id);
			r.push_back(app.pins[0].maxRetries);
			r.push_back(app.pins[1].maxRetries);
			putBe16(r, static_cast<uint16_t>(app.containers.size()));
			putBe16(r, static_cast<uint16_t>(app.files.size()));
			return ok(r);
		}
	return status(SW_FILE_NOT_FOUND);
}

SkfKeyModel::Reply SkfKeyModel::closeApplication(uint16_t appId)
{
	std::lock_guard<std::mutex> lock(mutex_);
	Application *app = findApp(appId);
	if (!app)
		return status(SW_FILE_NOT_FOUND);
	app->open = false;
	// Closing drops both PIN verifications.
	app->pins[0].verified = app->pins[1].verified = false;
	return ok();
}

SkfKeyModel::Reply SkfKeyModel::createFile(uint16_t appId, const Bytes &name, uint32_t size,
					   uint32_t readRights, uint32_t writeRights)
{
	std::lock_guard<std::mutex> lock(mutex_);
	Application *app = findApp(appId);
	if (!app)
		return status(SW_FILE_NOT_FOUND);
	// createRights comes from the application record.
	if (!hasRight(*app, app->createRights))
		return status(SW_NEED_AUTH);
	// Sizes up to 65536 bytes are allowed; the file starts filled with zeros and never grows.
	if (name.empty() || size > 65536)
		return status(SW_WRONG_DATA);
	if (app->files.count(name))
		return status(SW_EXISTS);
	File file;
	file.data.assign(size, 0);
	file.readRights = readRights;
	file.writeRights = writeRights;
	app->files.emplace(name, std::move(file));
	return ok();
}

SkfKeyModel::Reply SkfKeyModel::deleteFile(uint16_t appId, const Bytes &name)
{
	std::lock_guard<std::mutex> lock(mutex_);
	Reply refusal;
	// Deleting needs the file's write rights.
	if (!findFile(appId, name, &File::writeRights, refusal))
		return refusal;
	findApp(appId)->files.erase(name);
	return ok();
}

SkfKeyModel::Reply SkfKeyModel::enumFiles(uint16_t appId)
{
	std::lock_guard<std::mutex> lock(mutex_);
	const Application *app = findApp(appId);
	if (!app)
		return status(SW_FILE_NOT_FOUND);
	Bytes out;
	for (const auto &entry : app->files) {
		out.insert(out.end(), entry.first.begin(), entry.first.end());
		out.push_back(0);
	}
	if (!out.empty())
		out.push_back(0);
	return ok(out);
}

SkfKeyModel::Reply SkfKeyModel::fileInfo(uint16_t appId, const Bytes &name)
{
	std::lock_guard<std::mutex> lock(mutex_);
	Reply refusal;
	// File info needs no rights, so null skips the check. Reply: size, read rights and write
	// rights, four bytes each.
	const File *file = findFile(appId, name, nullptr, refusal);
	if (!file)
		return refusal;
	Bytes r;
	putBe32(r, static_cast<uint32_t>(file->data.size()));
	putBe32(r, file->readRights);
	putBe32(r, file->writeRights);
	return ok(r);
}

SkfKeyModel::Reply SkfKeyModel::readFile(uint16_t appId, const Bytes &name, uint32_t offset,
					 uint32_t length)
{
	std::lock_guard<std::mutex> lock(mutex_);
	Reply refusal;
	const File *file = findFile(appId, name, &File::readRights, refusal);
	if (!file)
		return refusal;
	const Bytes &data = file->data;
	// Checked by subtraction so the sum cannot overflow: with 10 bytes, offset 8 and length 3 is
	// refused because 3 > 2, while offset 10 with length 0 gives empty data.
	if (offset > data.size() || length > data.size() - offset)
		return status(0x6B00);
	return ok(Bytes(data.begin() + offset, data.begin() + offset + length));
}

SkfKeyModel::Reply SkfKeyModel::writeFile(uint16_t appId, const Bytes &name, uint32_t offset,
					  const Bytes &data)
{
	std::lock_guard<std::mutex> lock(mutex_);
	Reply refusal;
	File *file = findFile(appId, name, &File::writeRights, refusal);
	if (!file)
		return refusal;
	Bytes &content = file->data;
	// Writes must stay inside the file's fixed size; a write past the end is refused and the file
	// never grows.
	if (offset > content.size() || data.size() > content.size() - offset)
		return status(0x6B00);
	std::copy(data.begin(), data.end(), content.begin() + offset);
	return ok();
}

/* --- containers --- */

SkfKeyModel::Reply SkfKeyModel::createContainer(uint16_t appId, const Bytes &name)
{
	std::lock_guard<std::mutex> lock(mutex_);
	Application *app = findApp(appId);
	if (!app)
		return status(SW_FILE_NOT_FOUND);
	if (!hasRight(*app, RIGHT_USER))
		return status(SW_NEED_AUTH);
	// Names of 1 to 64 bytes, unique within the application.
	if (name.empty() || name.size() > 64)
		return status(SW_WRONG_DATA);
	if (containerNamed(*app, name) != app->containers.end())
		return status(SW_EXISTS);
	if (app->containers.size() >= settings_.maxContainers)
		return status(SW_STORAGE_FULL);
	Container c;
	// Container ids come from one counter for the whole model.
	c.id = nextContainerId_++;
	c.name = name;
	const uint16_t id = c.id;
	app->containers.emplace(id, std::move(c));
	Bytes r;
	// Reply is the new container id as two bytes.
	putBe16(r, id);
	return ok(r);
}

SkfKeyModel::Reply SkfKeyModel::openContainer(uint16_t appId, const Bytes &name)
{
	std::lock_guard<std::mutex> lock(mutex_);
	Application *app = findApp(appId);
	if (!app)
		return status(SW_FILE_NOT_FOUND);
	auto it = containerNamed(*app, name);
	if (it == app->containers.end())
		return status(SW_NOT_FOUND);
	Bytes r;
	putBe16(r, it->first);
	return ok(r);
}

SkfKeyModel::Reply SkfKeyModel::closeContainer(uint16_t appId, uint16_t containerId)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Closing checks only that the container exists and changes no state.
	return findContainer(appId, containerId) ? ok() : status(SW_NOT_FOUND);
}

SkfKeyModel::Reply SkfKeyModel::enumContainers(uint16_t appId)
{
	std::lock_guard<std::mutex> lock(mutex_);
	const Application *app = findApp(appId);
	if (!app)
		return status(SW_FILE_NOT_FOUND);
	Bytes out;
	for (const auto &entry : app->containers) {
		out.insert(out.end(), entry.second.name.begin(), entry.second.name.end());
		out.push_back(0);
	}
	// Unlike the application and file lists, the closing zero is written even when there are no
	// containers, so an empty list is one zero byte.
	out.push_back(0);
	return ok(out);
}

SkfKeyModel::Reply SkfKeyModel::deleteContainer(uint16_t appId, const Bytes &name)
{
	std::lock_guard<std::mutex> lock(mutex_);
	Application *app = findApp(appId);
	if (!app)
		return status(SW_FILE_NOT_FOUND);
	if (!hasRight(*app, RIGHT_USER))
		return status(SW_NEED_AUTH);
	auto it = containerNamed(*app, name);
	if (it == app->containers.end())
		return status(SW_NOT_FOUND);
	// Erasing the container drops its key pairs and certificates; session keys belong to the
	// application and stay.
	app->containers.erase(it);
	return ok();
}

SkfKeyModel::Reply SkfKeyModel::containerInfo(uint16_t appId, const Bytes &name)
{
	std::lock_guard<std::mutex> lock(mutex_);
	Application *app = findApp(appId);
	if (!app)
		return status(SW_FILE_NOT_FOUND);
	auto it = containerNamed(*app, name);
	if (it == app->containers.end())
		return status(SW_NOT_FOUND);
	const Container &c = it->second;
	Bytes r;
	// Reply is 11 bytes: key type (2 for SM2, 1 for RSA, 0 for none), the signing key's bit count
	// twice, then whether the signing and the encryption certificate are present.
	r.push_back(c.sm2 ? 2 : (c.rsa ? 1 : 0));
	const uint32_t bits = c.sm2 ? 256 : c.rsaBits;
	putBe32(r, bits);
	putBe32(r, bits);
	r.push_back(c.certs[1].empty() ? 0 : 1);
	r.push_back(c.certs[0].empty() ? 0 : 1);
	return ok(r);
}

SkfKeyModel::Reply SkfKeyModel::importCertificate(uint16_t appId, uint16_t containerId,
						  uint8_t signFlag, const Bytes &cert)
{
	std::lock_guard<std::mutex> lock(mutex_);
	Reply refusal;
	Container *c = userContainer(appId, containerId, refusal);
	if (!c)
		return refusal;
	// Slot 1 holds the signing certificate, slot 0 the encryption one; importing an empty
	// certificate makes the slot read as absent.
	c->certs[signFlag ? 1 : 0] = cert;
	return ok();
}

SkfKeyModel::Reply SkfKeyModel::exportCertificate(uint16_t appId, uint16_t containerId,
						  uint8_t signFlag)
{
	std::lock_guard<std::mutex> lock(mutex_);
	Container *c = findContainer(appId, containerId);
	if (!c)
		return status(SW_NOT_FOUND);
	// Export needs no PIN. Reply: the length as four bytes, then the certificate.
	const Bytes &cert = c->certs[signFlag ? 1 : 0];
	if (cert.empty())
		return status(SW_NOT_FOUND);
	Bytes r;
	putBe32(r, static_cast<uint32_t>(cert.size()));
	r.insert(r.end(), cert.begin(), cert.end());
	return ok(r);
}

/* --- SM2 --- */

SkfKeyModel::Reply SkfKeyModel::genEccKeyPair(uint16_t appId, uint16_t containerId, uint32_t bits)
{
	std::lock_guard<std::mutex> lock(mutex_);
	Reply refusal;
	Container *c = userContainer(appId, containerId, refusal);
	if (!c)
		return refusal;
	// Only 256-bit SM2 is generated.
	if (bits != 256)
		return status(SW_WRONG_DATA);
	EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2");
	if (!key)
		throw std::runtime_error("SM2 key generation failed");
	// A new SM2 signing pair replaces any RSA signing pair; the encryption pairs are kept. Reply
	// is the 64-byte public key.
	c->sm2 = ownKey(key);
	c->rsa.reset();
	c->rsaBits = 0;
	return ok(SkfSm2::pairOf(key).publicKey);
}

SkfKeyModel::Reply SkfKeyModel::eccSign(uint16_t appId, uint16_t containerId, uint8_t signType,
					const Bytes &id, const Bytes &data)
{
	std::lock_guard<std::mutex> lock(mutex_);
	Container *c = findContainer(appId, containerId);
	if (!c || !c->sm2)
		return status(SW_NOT_FOUND);
	if (!hasRight(*findApp(appId), RIGHT_USER))
		return status(SW_NEED_AUTH);
	Bytes digest;
	// Type 1 hashes with SM3 the SkfSm2::z value of the container's public key and id followed by
	// the data; type 2 takes the data as the 32-byte value to sign.
	if (signType == 1) {
		digest = SkfSm2::z(SkfSm2::pairOf(c->sm2.get()).publicKey, id);
		digest.insert(digest.end(), data.begin(), data.end());
		digest = digestOf(EVP_sm3(), digest);
	} else if (signType == 2) {
		if (data.size() != kCoord)
			return status(SW_WRONG_LENGTH);
		digest = data;
	} else {
		return status(SW_WRONG_P1P2);
	}
	std::optional<Bytes> sig = sm2SignDigest(c->sm2.get(), digest);
	if (!sig)
		return status(SW_CONDITIONS);
	Bytes r;
	// Reply: 256 as four bytes, then r and s, 68 bytes in all.
	putBe32(r, 256);
	r.insert(r.end(), sig->begin(), sig->end());
	return ok(r);
}

SkfKeyModel::Reply SkfKeyModel::eccVerify(uint32_t bits, const Bytes &publicKey,
					  const Bytes &digest, const Bytes &signature)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Verifies with the given 64-byte public key and a 64-byte r||s signature; the digest is
	// passed on without further hashing.
	if (bits != 256 || publicKey.size() != 2 * kCoord)
		return status(SW_WRONG_DATA);
	std::shared_ptr<EVP_PKEY> key = SkfSm2::key(&publicKey, nullptr);
	std::optional<Bytes> der = derSignature(signature);
	if (!key || !der)
		return status(SW_WRONG_DATA);
	PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
	if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1)
		return status(SW_CONDITIONS);
	if (EVP_PKEY_verify(ctx.get(), der->data(), der->size(), digest.data(), digest.size()) != 1)
		return status(0x6A96); /* signature does not verify */
	return ok();
}

SkfKeyModel::Reply SkfKeyModel::extEccSign(uint32_t bits, const Bytes &privateKey,
					   const Bytes &digest)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Signs a 32-byte value with an outside private key; the reply is the bare 64-byte r||s,
	// without the bit-count prefix eccSign adds.
	if (bits != 256 || privateKey.size() != kCoord || digest.size() != kCoord)
		return status(SW_WRONG_DATA);
	std::shared_ptr<EVP_PKEY> key = SkfSm2::key(nullptr, &privateKey);
	if (!key)
		return status(SW_WRONG_DATA);
	std::optional<Bytes> sig = sm2SignDigest(key.get(), digest);
	return sig ? ok(*sig) : status(SW_CONDITIONS);
}

SkfKeyModel::Reply SkfKeyModel::exportPublicKey(uint16_t appId, uint16_t containerId,
						 uint8_t signFlag)
{
	std::lock_guard<std::mutex> lock(mutex_);
	Container *c = findContainer(appId, containerId);
	if (!c)
		return status(SW_NOT_FOUND);
	// A nonzero flag selects the signing slot, zero the encryption slot; an SM2 key in the slot is
	// preferred over an RSA one.
	const bool signing = signFlag != 0;
	const EVP_PKEY *sm2 = signing ? c->sm2.get() : c->sm2Enc.get();
	const EVP_PKEY *rsa = signing ? c->rsa.get() : c->rsaEnc.get();
	const uint32_t rsaBits = signing ? c->rsaBits : c->rsaEncBits;
	Bytes r;
	if (sm2) {
		putBe32(r, 256);
		const Bytes pub = SkfSm2::pairOf(sm2).publicKey;
		r.insert(r.end(), pub.begin(), pub.end());
	} else if (rsa) {
		// RSA reply: bit count, n and a 4-byte e.
		putBe32(r, rsaBits);
		const Bytes pub = rsaPublicWire(rsa, rsaBits);
		r.insert(r.end(), pub.begin(), pub.end());
	} else {
		return status(SW_NOT_FOUND);
	}
	return ok(r);
}

std::optional<Bytes> SkfKeyModel::envelopeKey(const Container &c, uint32_t symmAlg,
					      const Bytes &wrapped)
{
	// Only algorithm 0x401 is taken. The wrapped key is opened with the container's signing pair,
	// SM2 before RSA, and must come out as 16 bytes.
	if (symmAlg != 0x401)
		return std::nullopt;
	std::optional<Bytes> key;
	if (c.sm2)
		key = SkfSm2::decrypt(c.sm2.get(), wrapped);
	else if (c.rsa)
		key = rsaCrypt(c.rsa.get(), false, RSA_PKCS1_PADDING, wrapped);
	if (key && key->size() != kBlock) {
		OPENSSL_cleanse(key->data(), key->size());
		return std::nullopt;
	}
	return key;
}

SkfKeyModel::Reply SkfKeyModel::importEccKeyPair(uint16_t appId, uint16_t containerId,
						 uint32_t symmAlg, const Bytes &wrappedKey,
						 const Bytes &publicKey,
						 const Bytes &encryptedPrivateKey)
{
	std::lock_guard<std::mutex> lock(mutex_);
	Reply refusal;
	Container *c = userContainer(appId, containerId, refusal);
	if (!c)
		return refusal;
	// The signing SM2 pair must exist, since it opens the envelope.
	if (!c->sm2)
		return status(SW_NOT_FOUND);
	std::optional<Bytes> key = envelopeKey(*c, symmAlg, wrappedKey);
	if (!key)
		return status(SW_WRONG_DATA);
	Bytes plain;
	const bool opened = sm4(false, false, *key, nullptr, encryptedPrivateKey, plain);
	OPENSSL_cleanse(key->data(), key->size());
	// The decrypted private key is accepted as 32 bytes, or as 64 bytes whose first 32 are zero;
	// in both cases d is the last 32 bytes.
	const size_t n = plain.size();
	bool zeroLead = n == 2 * kCoord;
	for (size_t i = 0; zeroLead && i < kCoord; ++i)
		zeroLead = plain[i] == 0;
	if (!opened || (n != kCoord && !zeroLead)) {
		OPENSSL_cleanse(plain.data(), plain.size());
		return status(SW_WRONG_DATA);
	}
	Bytes d(plain.end() - kCoord, plain.end());
	OPENSSL_cleanse(plain.data(), plain.size());
	/* The public key must be the private key's. */
	std::shared_ptr<EVP_PKEY> pair = SkfSm2::key(nullptr, &d);
	OPENSSL_cleanse(d.data(), d.size());
	// The pair rebuilt from d must give exactly the public key sent.
	if (!pair || SkfSm2::pairOf(pair.get()).publicKey != publicKey)
		return status(SW_WRONG_DATA);
	// Installed as the encryption pair, replacing any RSA encryption pair.
	c->sm2Enc = pair;
	c->rsaEnc.reset();
	c->rsaEncBits = 0;
	return ok();
}

/* --- key agreement --- */

namespace {

// The agreed session key is one SM4 key long.
constexpr size_t kAgreedKeyLength = 16;

} /* namespace */

// After the container and user-right checks, the SM2 encryption pair is used when present,
// otherwise the SM2 signing pair unless an RSA encryption pair exists.
const EVP_PKEY *SkfKeyModel::agreementPair(uint16_t appId, uint16_t containerId,
					   Reply &refusal)
{
	Container *c = userContainer(appId, containerId, refusal);
	if (!c)
		return nullptr;
	if (c->sm2Enc)
		return c->sm2Enc.get();
	if (c->sm2 && !c->rsaEnc)
		return c->sm2.get();
	refusal = status(SW_NOT_FOUND);
	return nullptr;
}

std::optional<uint16_t> SkfKeyModel::agreedSessionKey(uint16_t appId, uint32_t alg,
						      SkfSm2::Party &own, const Bytes &peerKey,
						      const Bytes &peerTemporaryKey,
						      const Bytes &zInitiator,
						      const Bytes &zResponder)
{
	// Both own private keys in the party are wiped whether or not agreement succeeded.
	std::optional<Bytes> key = SkfSm2::agreedKey(own, peerKey, peerTemporaryKey, zInitiator,
						     zResponder, kAgreedKeyLength);
	OPENSSL_cleanse(own.privateKey.data(), own.privateKey.size());
	OPENSSL_cleanse(own.temporary.privateKey.data(), own.temporary.privateKey.size());
	if (!key)
		return std::nullopt;
	const uint16_t id = addSessionKey(appId, alg, *key);
	OPENSSL_cleanse(key->data(), key->size());
	return id;
}

SkfKeyModel::Reply SkfKeyModel::agreementData(uint16_t appId, uint16_t containerId, uint32_t alg,
					      const Bytes &id)
{
	std::lock_guard<std::mutex> lock(mutex_);
	Reply refusal;
	if (!agreementPair(appId, containerId, refusal))
		return refusal;
	// Only algorithms with bit 0x400 set are accepted.
	if (!(alg & 0x400))
		return status(SW_NOT_SUPPORTED);
	const SkfSm2::KeyPair temporary = SkfSm2::generate();
	// As initiator, the key keeps its temporary pair under a new agreement id until agreedKey
	// completes. Reply: 256, the temporary public key, then the agreement id as four bytes.
	const uint32_t agreementId = nextAgreementId_++;
	agreements_[agreementId] = Agreement{ appId, containerId, alg, id, temporary };
	Bytes r;
	putBe32(r, 256);
	r.insert(r.end(), temporary.publicKey.begin(), temporary.publicKey.end());
	putBe32(r, agreementId);
	return ok(r);
}

SkfKeyModel::Reply SkfKeyModel::agreementDataAndKey(uint16_t appId, uint16_t containerId,
						    uint32_t alg, const Bytes &sponsorKey,
						    const Bytes &sponsorTemporaryKey,
						    const Bytes &id, const Bytes &sponsorId)
{
	std::lock_guard<std::mutex> lock(mutex_);
	Reply refusal;
	const EVP_PKEY *own = agreementPair(appId, containerId, refusal);
	if (!own)
		return refusal;
	if (!(alg & 0x400))
		return status(SW_NOT_SUPPORTED);
	const SkfSm2::KeyPair mine = SkfSm2::pairOf(own);
	SkfSm2::Party party{ mine.privateKey, SkfSm2::generate() };
	const Bytes temporaryKey = party.temporary.publicKey;
	// As responder, the sponsor is the initiator, so its SkfSm2::z value comes first and the
	// container's own second.
	const std::optional<uint16_t> keyId =
		agreedSessionKey(appId, alg, party, sponsorKey, sponsorTemporaryKey,
				 SkfSm2::z(sponsorKey, sponsorId), SkfSm2::z(mine.publicKey, id));
	if (!keyId)
		return status(SW_WRONG_DATA);
	Bytes r;
	putBe32(r, 256);
	r.insert(r.end(), temporaryKey.begin(), temporaryKey.end());
	// Reply: 256, the own temporary public key, then the session key id as four bytes
	// (importSymmKey sends two).
	putBe32(r, *keyId);
	return ok(r);
}

SkfKeyModel::Reply SkfKeyModel::agreedKey(uint16_t appId, uint16_t containerId,
					  uint32_t agreementId, const Bytes &responderKey,
					  const Bytes &responderTemporaryKey,
					  const Bytes &responderId)
{
	std::lock_guard<std::mutex> lock(mutex_);
	auto it = agreements_.find(agreementId);
	if (it == agreements_.end() || it->second.appId != appId ||
	    it->second.containerId != containerId)
		return status(SW_NOT_FOUND);
	// The agreement is removed before the key checks, so each agreement id serves one call, even
	// one refused later.
	Agreement a = std::move(it->second);
	agreements_.erase(it);
	Reply refusal;
	const EVP_PKEY *own = agreementPair(appId, containerId, refusal);
	if (!own)
		return refusal;
	const SkfSm2::KeyPair mine = SkfSm2::pairOf(own);
	SkfSm2::Party party{ mine.privateKey, std::move(a.temporary) };
	// Here the container is the initiator: its z value, with the id stored by agreementData, comes
	// first.
	const std::optional<uint16_t> keyId =
		agreedSessionKey(appId, a.alg, party, responderKey, responderTemporaryKey,
				 SkfSm2::z(mine.publicKey, a.id), SkfSm2::z(responderKey, responderId));
	if (!keyId)
		return status(SW_WRONG_DATA);
	Bytes r;
	putBe32(r, *keyId);
	return ok(r);
}

/* --- session keys --- */

SkfKeyModel::Reply SkfKeyModel::importSymmKey(uint16_t appId, uint16_t containerId, uint32_t alg,
					      const Bytes &key)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Checks only that the container exists, the algorithm has bit 0x400 and the key is 16 bytes;
	// reply is the new key id as two bytes.
	if (!findContainer(appId, containerId))
		return status(SW_NOT_FOUND);
	if (!(alg & 0x400))
		return status(SW_NOT_SUPPORTED);
	if (key.size() != kBlock)
		return status(SW_WRONG_LENGTH);
	Bytes r;
	putBe16(r, addSessionKey(appId, alg, key));
	return ok(r);
}

// Key ids come from one model-wide counter, and the key is stored in the application's map.
uint16_t SkfKeyModel::addSessionKey(uint16_t appId, uint32_t alg, const Bytes &key)
{
	SessionKey k;
	k.key = key;
	k.alg = alg;
	const uint16_t id = nextKeyId_++;
	apps_[appId].sessionKeys.emplace(id, std::move(k));
	return id;
}

SkfKeyModel::Reply SkfKeyModel::importWrappedSessionKey(uint16_t appId, uint16_t containerId,
							uint32_t alg, const Bytes &wrapped)
{
	std::lock_guard<std::mutex> lock(mutex_);
	Container *c = findContainer(appId, containerId);
	if (!c)
		return status(SW_NOT_FOUND);
	// When the container holds any encryption pair that slot is used, otherwise the signing slot;
	// within the slot SM2 is preferred over RSA.
	const bool encryption = c->sm2Enc || c->rsaEnc;
	EVP_PKEY *sm2 = encryption ? c->sm2Enc.get() : c->sm2.get();
	EVP_PKEY *rsa = encryption ? c->rsaEnc.get() : c->rsa.get();
	std::optional<Bytes> key;
	if (sm2)
		key = SkfSm2::decrypt(sm2, wrapped);
	else if (rsa)
		key = rsaCrypt(rsa, false, RSA_PKCS1_PADDING, wrapped);
	else
		return status(SW_NOT_FOUND);
	if (!key)
		return status(SW_WRONG_DATA);
	// When both checks fail, the wrong key length is reported rather than the unsupported
	// algorithm.
	if (!(alg & 0x400) || key->size() != kBlock) {
		OPENSSL_cleanse(key->data(), key->size());
		return status(key->size() != kBlock ? SW_WRONG_LENGTH : SW_NOT_SUPPORTED);
	}
	Bytes r;
	putBe16(r, addSessionKey(appId, alg, *key));
	OPENSSL_cleanse(key->data(), key->size());
	return ok(r);
}

SkfKeyModel::Reply SkfKeyModel::exportSessionKeyEcc(uint16_t appId, uint16_t containerId,
						    uint16_t keyId, uint32_t bits,
						    const Bytes &publicKey)
{
	std::lock_guard<std::mutex> lock(mutex_);
	SessionKey *k = findKey(appId, containerId, keyId);
	if (!k)
		return status(SW_NOT_FOUND);
	if (bits != 256)
		return status(SW_WRONG_DATA);
	// Encrypts the session key to the given SM2 public key; only the key id is needed, no PIN.
	const std::optional<Bytes> cipher = SkfSm2::encrypt(publicKey, k->key);
	return cipher ? ok(cipherReply(*cipher)) : status(SW_WRONG_DATA);
}

SkfKeyModel::Reply SkfKeyModel::exportSessionKeyRsa(uint16_t appId, uint16_t containerId,
						    std::optional<uint16_t> keyId, uint32_t alg,
						    uint32_t bits, const Bytes &publicKey)
{
	std::lock_guard<std::mutex> lock(mutex_);
	Reply refusal;
	if (!userContainer(appId, containerId, refusal))
		return refusal;
	std::shared_ptr<EVP_PKEY> peer = rsaPublicFromWire(bits, publicKey);
	if (!peer)
		return status(SW_WRONG_DATA);
	Bytes key(kBlock);
	// With a key id the existing key is wrapped and the reply is the wrapped block alone. Without
	// one a random 16-byte key is made, stored once wrapping succeeds, and the reply starts with
	// its two-byte id.
	if (keyId) {
		const SessionKey *k = findKey(appId, containerId, *keyId);
		if (!k)
			return status(SW_NOT_FOUND);
		key = k->key;
	} else {
		if (!(alg & 0x400))
			return status(SW_NOT_SUPPORTED);
		if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
			throw std::runtime_error("random source failed");
	}
	const std::optional<Bytes> wrapped = rsaCrypt(peer.get(), true, RSA_PKCS1_PADDING, key);
	if (!wrapped) {
		OPENSSL_cleanse(key.data(), key.size());
		return status(SW_WRONG_DATA);
	}
	Bytes r;
	if (!keyId)
		putBe16(r, addSessionKey(appId, alg, key));
	OPENSSL_cleanse(key.data(), key.size());
	r.insert(r.end(), wrapped->begin(), wrapped->end());
	return ok(r);
}

SkfKeyModel::Reply SkfKeyModel::cipherInit(bool encrypt, uint16_t appId, uint16_t containerId,
					   uint16_t keyId, const Bytes &iv, bool padding)
{
	std::lock_guard<std::mutex> lock(mutex_);
	SessionKey *k = findKey(appId, containerId, keyId);
	if (!k)
		return status(SW_NOT_FOUND);
	// The low byte of the algorithm selects the mode: 1 for ECB, 2 for CBC, which needs a 16-byte
	// IV.
	const uint32_t mode = k->alg & 0xFF;
	if (mode != 1 && mode != 2)
		return status(SW_NOT_SUPPORTED);
	if (mode == 2 && iv.size() != kBlock)
		return status(SW_WRONG_DATA);
	// Mode 1 marks an encryption, 2 a decryption and 3 a MAC in progress; pending holds bytes left
	// over between data calls.
	k->mode = encrypt ? 1 : 2;
	k->iv = iv;
	k->padding = padding;
	k->pending.clear();
	return ok();
}

SkfKeyModel::Reply SkfKeyModel::cipherData(bool encrypt, int stage, uint16_t appId,
					   uint16_t containerId, uint16_t keyId, const Bytes &input)
{
	std::lock_guard<std::mutex> lock(mutex_);
	SessionKey *k = findKey(appId, containerId, keyId);
	if (!k)
		return status(SW_NOT_FOUND);
	if (k->mode != (encrypt ? 1 : 2))
		return status(SW_CONDITIONS);
	const bool cbc = (k->alg & 0xFF) == 2;
	Bytes data = k->pending;
	data.insert(data.end(), input.begin(), input.end());
	k->pending.clear();
	// Stage 1 is an update; any other stage finishes the operation.
	const bool last = stage != 1;
	Bytes work;
	if (last) {
		if (encrypt && k->padding) {
			// Final encryption pads with the pad length: 20 bytes get twelve 0x0C bytes to make
			// 32, and 32 bytes get a whole block of 0x10.
			const uint8_t pad = static_cast<uint8_t>(kBlock - data.size() % kBlock);
			data.insert(data.end(), pad, pad);
		}
		if (data.size() % kBlock) {
			// A final call whose data is not whole blocks ends the operation, so cipherInit must
			// be called again.
			k->mode = 0;
			return status(SW_WRONG_LENGTH);
		}
		work = data;
	} else {
		// An update processes whole blocks and keeps the rest: 20 bytes give 16 now and 4 pending.
		size_t whole = data.size() / kBlock * kBlock;
		/* Decryption with padding keeps the last block for the final call. */
		if (!encrypt && k->padding && whole == data.size() && whole > 0)
			whole -= kBlock;
		work.assign(data.begin(), data.begin() + static_cast<long>(whole));
		k->pending.assign(data.begin() + static_cast<long>(whole), data.end());
	}
	Bytes out;
	// CBC continues from the IV left by the previous call, since sm4 updates it.
	if (!sm4(encrypt, cbc, k->key, &k->iv, work, out))
		return status(SW_WRONG_DATA);
	if (last) {
		if (!encrypt && k->padding) {
			// Only the last byte is read as the pad length; it must be 1..16 and no longer than
			// the output.
			const uint8_t pad = out.empty() ? 0 : out.back();
			if (pad == 0 || pad > kBlock || pad > out.size()) {
				k->mode = 0;
				return status(SW_WRONG_DATA);
			}
			out.resize(out.size() - pad);
		}
		k->mode = 0;
	}
	// A result longer than settings_.maxReply is refused with a wrong-length status.
	if (out.size() > settings_.maxReply)
		return status(SW_WRONG_LENGTH);
	return ok(out);
}

SkfKeyModel::Reply SkfKeyModel::macInit(uint16_t appId, uint16_t containerId, uint16_t keyId,
					const Bytes &iv)
{
	std::lock_guard<std::mutex> lock(mutex_);
	SessionKey *k = findKey(appId, containerId, keyId);
	if (!k)
		return status(SW_NOT_FOUND);
	if (!iv.empty() && iv.size() != kBlock)
		return status(SW_WRONG_DATA);
	k->mode = 3;
	// An empty IV means sixteen zero bytes.
	k->iv = iv.empty() ? Bytes(kBlock, 0) : iv;
	k->pending.clear();
	return ok();
}

SkfKeyModel::Reply SkfKeyModel::macData(int stage, uint16_t appId, uint16_t containerId,
					uint16_t keyId, const Bytes &input)
{
	std::lock_guard<std::mutex> lock(mutex_);
	SessionKey *k = findKey(appId, containerId, keyId);
	if (!k)
		return status(SW_NOT_FOUND);
	if (k->mode != 3)
		return status(SW_CONDITIONS);
	// All input is buffered; nothing is encrypted until the final call.
	k->pending.insert(k->pending.end(), input.begin(), input.end());
	if (stage == 1)
		return ok();
	/* SM4 CBC-MAC over the data padded with 0x80 and zeros. */
	Bytes out;
	// The MAC is the whole last 16-byte block: 16 bytes of data pad to 32, and the second
	// ciphertext block is returned.
	if (!sm4(true, true, k->key, &k->iv, isoPad(k->pending), out))
		return status(SW_WRONG_DATA);
	k->mode = 0;
	k->pending.clear();
	return ok(Bytes(out.end() - kBlock, out.end()));
}

SkfKeyModel::Reply SkfKeyModel::destroySessionKey(uint16_t appId, uint16_t containerId,
						  uint16_t keyId)
{
	std::lock_guard<std::mutex> lock(mutex_);
	SessionKey *k = findKey(appId, containerId, keyId);
	if (!k)
		return status(SW_NOT_FOUND);
	// The key bytes are wiped before the entry is erased.
	OPENSSL_cleanse(k->key.data(), k->key.size());
	apps_[appId].sessionKeys.erase(keyId);
	return ok();
}

/* --- digests --- */

SkfKeyModel::Reply SkfKeyModel::digestInit(uint8_t code, const Bytes &publicKey, const Bytes &id)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// One digest state serves the whole model. Codes: 1 SM3, 2 SHA-1, 3 SHA-256.
	if (!mdOfCode(code))
		return status(SW_WRONG_P1P2);
	digestCode_ = code;
	digestBuffer_.clear();
	// With both a public key and an id, the SkfSm2::z value is put at the front of the buffer,
	// which needs SM3 and a 64-byte key. The code is stored before this check, so after a refusal
	// here a plain digest is still in progress.
	if (!publicKey.empty() && !id.empty()) {
		if (code != 1 || publicKey.size() != 2 * kCoord)
			return status(SW_WRONG_DATA);
		digestBuffer_ = SkfSm2::z(publicKey, id);
	}
	return ok();
}

SkfKeyModel::Reply SkfKeyModel::digestData(int stage, const Bytes &input)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Code 0 means no digest is in progress.
	if (digestCode_ == 0)
		return status(SW_CONDITIONS);
	digestBuffer_.insert(digestBuffer_.end(), input.begin(), input.end());
	// Updates only buffer; the final call hashes everything at once and clears the state.
	if (stage == 1)
		return ok();
	Bytes out = digestOf(mdOfCode(static_cast<uint8_t>(digestCode_)), digestBuffer_);
	digestCode_ = 0;
	digestBuffer_.clear();
	return ok(out);
}

/* --- RSA --- */

SkfKeyModel::Reply SkfKeyModel::genRsaKeyPair(uint16_t appId, uint16_t containerId, uint32_t bits)
{
	std::lock_guard<std::mutex> lock(mutex_);
	Reply refusal;
	Container *c = userContainer(appId, containerId, refusal);
	if (!c)
		return refusal;
	if (bits != 1024 && bits != 2048)
		return status(SW_WRONG_DATA);
	EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits));
	if (!key)
		throw std::runtime_error("RSA key generation failed");
	// A new RSA signing pair replaces the SM2 signing pair; the encryption pairs are kept. Reply
	// is n and a 4-byte e.
	c->rsa = ownKey(key);
	c->rsaBits = bits;
	c->sm2.reset();
	return ok(rsaPublicWire(key, bits));
}

SkfKeyModel::Reply SkfKeyModel::rsaSign(uint16_t appId, uint16_t containerId, uint8_t hashCode,
					const Bytes &digest)
{
	std::lock_guard<std::mutex> lock(mutex_);
	Container *c = findContainer(appId, containerId);
	if (!c || !c->rsa)
		return status(SW_NOT_FOUND);
	if (!hasRight(*findApp(appId), RIGHT_USER))
		return status(SW_NEED_AUTH);
	const EVP_MD *md = mdOfCode(hashCode);
	if (!md)
		return status(SW_WRONG_P1P2);
	// The digest length must match the hash: 32 bytes for SM3 or SHA-256, 20 for SHA-1. PKCS#1
	// v1.5 with the hash set adds the DigestInfo before signing.
	if (digest.size() != static_cast<size_t>(EVP_MD_get_size(md)))
		return status(SW_WRONG_LENGTH);
	PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, c->rsa.get(), nullptr));
	size_t n = static_cast<size_t>(EVP_PKEY_get_size(c->rsa.get()));
	Bytes sig(n);
	if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 ||
	    EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
	    EVP_PKEY_CTX_set_signature_md(ctx.get(), md) != 1 ||
	    EVP_PKEY_sign(ctx.get(), sig.data(), &n, digest.data(), digest.size()) != 1)
		return status(SW_CONDITIONS);
	sig.resize(n);
	return ok(sig);
}

SkfKeyModel::Reply SkfKeyModel::rsaVerify(uint8_t hashCode, uint32_t bits, const Bytes &publicKey,
					  const Bytes &digest, const Bytes &signature)
{
	std::lock_guard<std::mutex> lock(mutex_);
	const EVP_MD *md = mdOfCode(hashCode);
	if (!md)
		return status(SW_WRONG_P1P2);
	std::shared_ptr<EVP_PKEY> key = rsaPublicFromWire(bits, publicKey);
	if (!key)
		return status(SW_WRONG_DATA);
	PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
	if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1 ||
	    EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
	    EVP_PKEY_CTX_set_signature_md(ctx.get(), md) != 1)
		return status(SW_CONDITIONS);
	if (EVP_PKEY_verify(ctx.get(), signature.data(), signature.size(), digest.data(),
			    digest.size()) != 1)
		return status(0x6A96);
	return ok();
}

SkfKeyModel::Reply SkfKeyModel::genExtRsaKey(uint32_t bits)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (bits != 1024 && bits != 2048)
		return status(SW_WRONG_DATA);
	// The key is returned in the pair wire form and not stored: 1024 bits give 580 bytes, 2048
	// bits 1156.
	EVP_PKEY *raw = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits));
	if (!raw)
		throw std::runtime_error("RSA key generation failed");
	std::shared_ptr<EVP_PKEY> key = ownKey(raw);
	const size_t b = bits / 8, h = bits / 16;
	Bytes r;
	const std::pair<const char *, size_t> parts[] = {
		{ OSSL_PKEY_PARAM_RSA_N, b },	      { OSSL_PKEY_PARAM_RSA_E, 4 },
		{ OSSL_PKEY_PARAM_RSA_D, b },	      { OSSL_PKEY_PARAM_RSA_FACTOR1, h },
		{ OSSL_PKEY_PARAM_RSA_FACTOR2, h },   { OSSL_PKEY_PARAM_RSA_EXPONENT1, h },
		{ OSSL_PKEY_PARAM_RSA_EXPONENT2, h }, { OSSL_PKEY_PARAM_RSA_COEFFICIENT1, h },
	};
	for (const auto &part : parts) {
		Bytes v = bnParam(key.get(), part.first, part.second);
		r.insert(r.end(), v.begin(), v.end());
		OPENSSL_cleanse(v.data(), v.size());
	}
	return ok(r);
}

SkfKeyModel::Reply SkfKeyModel::importRsaKeyPair(uint16_t appId, uint16_t containerId,
						 uint32_t symmAlg, const Bytes &wrappedKey,
						 uint32_t bits, const Bytes &encryptedPair)
{
	std::lock_guard<std::mutex> lock(mutex_);
	Reply refusal;
	Container *c = userContainer(appId, containerId, refusal);
	if (!c)
		return refusal;
	// The container must hold an RSA signing pair.
	if (!c->rsa)
		return status(SW_NOT_FOUND);
	if (bits != 1024 && bits != 2048)
		return status(SW_WRONG_DATA);
	std::optional<Bytes> key = envelopeKey(*c, symmAlg, wrappedKey);
	if (!key)
		return status(SW_WRONG_DATA);
	Bytes plain;
	const bool opened = sm4(false, false, *key, nullptr, encryptedPair, plain);
	OPENSSL_cleanse(key->data(), key->size());
	// For 1024 bits: 2*128+4+5*64 = 580 bytes, followed by fewer than 16 zero bytes; a 592-byte
	// SM4 plaintext leaves 12 zeros.
	const size_t length = bits / 8 * 2 + 4 + bits / 16 * 5;
	bool padded = opened && plain.size() >= length && plain.size() - length < kBlock;
	for (size_t i = length; padded && i < plain.size(); ++i)
		padded = plain[i] == 0;
	std::shared_ptr<EVP_PKEY> pair;
	if (padded)
		pair = rsaFromPairWire(bits, Bytes(plain.begin(), plain.begin() + static_cast<long>(length)));
	OPENSSL_cleanse(plain.data(), plain.size());
	PkeyCtxPtr check(pair ? EVP_PKEY_CTX_new_from_pkey(nullptr, pair.get(), nullptr) : nullptr);
	// The rebuilt pair must pass OpenSSL's pairwise check before it is kept.
	if (!check || EVP_PKEY_pairwise_check(check.get()) != 1)
		return status(SW_WRONG_DATA);
	// Installed as the encryption pair, replacing any SM2 encryption pair.
	c->rsaEnc = pair;
	c->rsaEncBits = bits;
	c->sm2Enc.reset();
	return ok();
}

SkfKeyModel::Reply SkfKeyModel::extRsaPublic(uint32_t bits, const Bytes &publicKey,
					     const Bytes &input)
{
	std::lock_guard<std::mutex> lock(mutex_);
	std::shared_ptr<EVP_PKEY> key = rsaPublicFromWire(bits, publicKey);
	if (!key)
		return status(SW_WRONG_DATA);
	// Raw RSA with an outside public key; the input must be exactly one modulus long.
	std::optional<Bytes> out = rsaCrypt(key.get(), true, RSA_NO_PADDING, input);
	return out ? ok(*out) : status(SW_WRONG_DATA);
}

SkfKeyModel::Reply SkfKeyModel::extRsaPrivate(uint32_t bits, const Bytes &keyPair,
					      const Bytes &input)
{
	std::lock_guard<std::mutex> lock(mutex_);
	std::shared_ptr<EVP_PKEY> key = rsaFromPairWire(bits, keyPair);
	if (!key)
		return status(SW_WRONG_DATA);
	// Raw private RSA with an outside key pair in wire form; the input must be exactly one modulus
	// long.
	std::optional<Bytes> out = rsaCrypt(key.get(), false, RSA_NO_PADDING, input);
	return out ? ok(*out) : status(SW_WRONG_DATA);
}

/* --- test access --- */

std::optional<uint16_t> SkfKeyModel::applicationId(const std::string &name) const
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Names are compared byte for byte with the stored name.
	for (const auto &entry : apps_)
		if (entry.second.name == Bytes(name.begin(), name.end()))
			return entry.first;
	return std::nullopt;
}

std::optional<uint8_t> SkfKeyModel::retries(uint16_t appId, uint8_t type) const
{
	std::lock_guard<std::mutex> lock(mutex_);
	const Application *app = findApp(appId);
	if (!app || type > 1)
		return std::nullopt;
	// Tries left of PIN type 0 (admin) or 1 (user), or nothing for an unknown application or type.
	return app->pins[type].remaining;
}

bool SkfKeyModel::pinVerified(uint16_t appId, uint8_t type) const
{
	std::lock_guard<std::mutex> lock(mutex_);
	const Application *app = findApp(appId);
	return app && type <= 1 && app->pins[type].verified;
}

bool SkfKeyModel::deviceAuthenticated() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return deviceAuthenticated_;
}

size_t SkfKeyModel::proofsChecked() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return proofsChecked_;
}

size_t SkfKeyModel::proofsRejected() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return proofsRejected_;
}

SkfKeyModel::Bytes SkfKeyModel::label() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return label_;
}

std::optional<SkfKeyModel::Bytes> SkfKeyModel::fileContent(uint16_t appId,
							     const std::string &name) const
{
	std::lock_guard<std::mutex> lock(mutex_);
	const Application *app = findApp(appId);
	if (!app)
		return std::nullopt;
	auto it = app->files.find(Bytes(name.begin(), name.end()));
	if (it == app->files.end())
		return std::nullopt;
	// A copy of the file content, read without any rights check.
	return it->second.data;
}

} /* namespace sim */
} /* namespace cosapi */
