/* Argument and length errors of every helper, as one table. Buffers are
 * sized exactly, so AddressSanitizer catches any touch outside them. */
#include <gtest/gtest.h>

#include <functional>

#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "COSAPI/DeviceIo/CommUtility/ec/CommUtilEcInner.h"
#include "CryptoTestUtil.h"

#include <openssl/obj_mac.h>

using namespace cryptotest;

namespace {

// One table row: a label for failure traces, a call that breaks a single argument, and the exact
// code that call must return.
struct Case {
	const char *name;
	// The lambdas capture the test's buffers by reference, so each row reads len and the buffers
	// when it runs, not when the table is built.
	std::function<CommUtilRet()> call;
	// Most rows expect ARG; rows whose arguments pass the checks expect the code of the later
	// stage that fails, such as finalization, buffer size or key setup.
	CommUtilRet expected;
};

// Short alias that keeps the long table readable.
constexpr CommUtilRet ARG = COMMUTIL_ARGUMENTBAD;
// 2^31 is passed as a length with a 32-byte input, and both helpers given it must refuse it; the
// exact-size buffers make any read past 32 bytes visible.
constexpr size_t kHuge = size_t(1) << 31;

} /* namespace */

// EXPECT_EQ is used, not ASSERT, so one failing row does not stop the rows after it.
TEST(CryptoArguments, EveryHelperRefusesBadArguments)
{
	// Each buffer has its own fill byte. n and d are 128 bytes, the modulus and exponent length
	// the RSA rows treat as valid next to the 100, 64 and 127 cases.
	Bytes key(32, 1), iv(16, 2), in(32, 3), out(48), n(128, 0xC5), d(128, 7);
	// pub and point receive a derived public key below; comp is 33 bytes, the valid size set
	// against the 32-byte decompress row.
	Bytes priv(32, 0), pub(64), point(64), comp(33, 2), sig(64, 1), digest(32, 9);
	// A non-zero private key for the valid rows; the all-zero key is built separately in the row
	// that expects SM2 signing to fail at initialization.
	priv[31] = 1;
	// Shared output capacity, reset before every row because a call may change it.
	size_t len = out.size();
	// Lengths for the two genkey rows, each of which passes exactly one null length pointer.
	size_t pubLen = 64, privLen = 32;
	{
		size_t l = pub.size();
		// Derives an SM2 public key from priv so rows that need a point have one; the return code
		// is not checked.
		CommUtil_ec_private2public_ex(COMMUTIL_CURVE_SM2, priv.data(), 32, pub.data(), &l);
		// A copy, so rows passing point and rows passing pub read separate buffers.
		point = pub;
	}
	// Short read-only aliases for the buffers most rows pass unchanged.
	const unsigned char *k = key.data(), *v = iv.data(), *i = in.data();
	// o points at the 48-byte out. Rows that set a local length above 48 (63, 64, 127) all expect
	// an error code.
	unsigned char *o = out.data();

	// Rows are grouped by helper family, and each breaks one argument while the rest stay valid: a
	// null pointer, a zero length, a wrong fixed size, or a curve number from 4 to 10 or 255. A
	// null HMAC key or PBKDF2 salt is refused only with a non-zero length. Partial blocks with
	// padding off reach finalization and fail there. PBKDF2 with hLen 20 under HMAC-SHA256 is too
	// small, while 48 is an argument error. Bad SM2 keys and garbage ciphertext fail at init or
	// update, and recovery with r zero gives the plain failure code.
	const Case cases[] = {
		/* block ciphers */
		{"aes128 null key", [&] { return CommUtil_aes128_ecb(nullptr, i, 16, o, &len, 0, 1); }, ARG},
		{"aes128 null in", [&] { return CommUtil_aes128_ecb(k, nullptr, 16, o, &len, 0, 1); }, ARG},
		{"aes128 null out", [&] { return CommUtil_aes128_ecb(k, i, 16, nullptr, &len, 0, 1); }, ARG},
		{"aes128 null len", [&] { return CommUtil_aes128_ecb(k, i, 16, o, nullptr, 0, 1); }, ARG},
		{"aes128 empty", [&] { return CommUtil_aes128_ecb(k, i, 0, o, &len, 0, 1); }, ARG},
		{"aes256 2^31", [&] { return CommUtil_aes256_ecb(k, i, kHuge, o, &len, 0, 1); }, ARG},
		{"aes128cbc null iv", [&] { return CommUtil_aes128_cbc(k, nullptr, i, 16, o, &len, 0, 1); }, ARG},
		{"sm4cbc null iv", [&] { return CommUtil_sm4_cbc(k, nullptr, i, 16, o, &len, 0, 1); }, ARG},
		{"sm4ofb null iv", [&] { return CommUtil_sm4_ofb(k, nullptr, i, 16, o, &len, 0, 1); }, ARG},
		{"sm4cfb null iv", [&] { return CommUtil_sm4_cfb(k, nullptr, i, 16, o, &len, 0, 1); }, ARG},
		{"sm4 ecb partial block", [&] { return CommUtil_sm4_ecb(k, i, 17, o, &len, 0, 1); }, COMMUTIL_CRYPTO_FINAL_FAIL},
		{"3des null key", [&] { return CommUtil_3des_ede3_ecb(nullptr, i, 8, o, &len, 0, 1); }, ARG},
		{"des null in", [&] { return CommUtil_des_cbc(k, v, nullptr, 8, o, &len, 0, 1); }, ARG},
		{"des partial block", [&] { return CommUtil_des_ecb(k, i, 9, o, &len, 0, 1); }, COMMUTIL_CRYPTO_FINAL_FAIL},
		{"mac null iv", [&] { return CommUtil_2des_mac8(k, nullptr, i, 16, o, &len); }, ARG},
		{"mac empty", [&] { return CommUtil_2des_mac8(k, v, i, 0, o, &len); }, ARG},
		{"mac null len", [&] { return CommUtil_2des_mac8(k, v, i, 16, o, nullptr); }, ARG},
		/* digests, HMAC, Keccak */
		{"sha1 null in", [&] { return CommUtil_sha1(nullptr, 3, o, &len); }, ARG},
		{"sha256 empty", [&] { return CommUtil_sha256(i, 0, o, &len); }, ARG},
		{"sha512 null len", [&] { return CommUtil_sha512(i, 3, o, nullptr); }, ARG},
		{"ripemd 2^31", [&] { return CommUtil_ripemd160(i, kHuge, o, &len); }, ARG},
		{"sm3 null in", [&] { return CommUtil_sm3(nullptr, 3, o, &len); }, ARG},
		{"hmac null in", [&] { return CommUtil_hmac_sha256(k, 16, nullptr, 3, o, &len); }, ARG},
		{"hmac empty", [&] { return CommUtil_hmac_sha1(k, 16, i, 0, o, &len); }, ARG},
		{"hmac null len", [&] { return CommUtil_hmac_sha512(k, 16, i, 3, o, nullptr); }, ARG},
		{"hmac null key with length", [&] { return CommUtil_hmac_sha256(nullptr, 16, i, 3, o, &len); }, ARG},
		{"keccak null in", [&] { return CommUtil_sha3(nullptr, 3, o, &len); }, ARG},
		{"keccak empty", [&] { return CommUtil_sha3(i, 0, o, &len); }, ARG},
		{"keccak null len", [&] { return CommUtil_sha3(i, 3, o, nullptr); }, ARG},
		/* PBKDF2 */
		{"pbkdf2 null prf", [&] { return CommUtil_pbkdf2(nullptr, 32, k, 4, i, 4, 1, 256, o, &len); }, ARG},
		{"pbkdf2 hLen 0", [&] { return CommUtil_pbkdf2(CommUtil_hmac_sha256, 0, k, 4, i, 4, 1, 256, o, &len); }, ARG},
		{"pbkdf2 null password", [&] { return CommUtil_pbkdf2(CommUtil_hmac_sha256, 32, nullptr, 4, i, 4, 1, 256, o, &len); }, ARG},
		{"pbkdf2 empty password", [&] { return CommUtil_pbkdf2(CommUtil_hmac_sha256, 32, k, 0, i, 4, 1, 256, o, &len); }, ARG},
		{"pbkdf2 null salt with length", [&] { return CommUtil_pbkdf2(CommUtil_hmac_sha256, 32, k, 4, nullptr, 4, 1, 256, o, &len); }, ARG},
		{"pbkdf2 iterations 0", [&] { return CommUtil_pbkdf2(CommUtil_hmac_sha256, 32, k, 4, i, 4, 0, 256, o, &len); }, ARG},
		{"pbkdf2 keyBits 0", [&] { return CommUtil_pbkdf2(CommUtil_hmac_sha256, 32, k, 4, i, 4, 1, 0, o, &len); }, ARG},
		{"pbkdf2 null out", [&] { return CommUtil_pbkdf2(CommUtil_hmac_sha256, 32, k, 4, i, 4, 1, 256, nullptr, &len); }, ARG},
		{"pbkdf2 null len", [&] { return CommUtil_pbkdf2(CommUtil_hmac_sha256, 32, k, 4, i, 4, 1, 256, o, nullptr); }, ARG},
		{"pbkdf2 hLen above prf", [&] { size_t l = 48; return CommUtil_pbkdf2(CommUtil_hmac_sha256, 48, k, 4, i, 4, 1, 256, o, &l); }, ARG},
		{"pbkdf2 hLen below prf", [&] { size_t l = 48; return CommUtil_pbkdf2(CommUtil_hmac_sha256, 20, k, 4, i, 4, 1, 256, o, &l); }, COMMUTIL_BUFFER_TOO_SMALL},
		/* Base64 */
		{"b64 enc null in", [&] { return CommUtil_EncodeBase64(nullptr, 3, o, &len); }, ARG},
		{"b64 enc empty", [&] { return CommUtil_EncodeBase64(i, 0, o, &len); }, ARG},
		{"b64 enc null len", [&] { return CommUtil_EncodeBase64(i, 3, o, nullptr); }, ARG},
		{"b64 dec null in", [&] { return CommUtil_DecodeBase64(nullptr, 4, o, &len); }, ARG},
		{"b64 dec empty", [&] { return CommUtil_DecodeBase64(i, 0, o, &len); }, ARG},
		{"b64 dec null len", [&] { return CommUtil_DecodeBase64(i, 4, o, nullptr); }, ARG},
		/* SM2 */
		{"sm2 genkey null lengths", [&] { return CommUtil_sm2_genkey(pub.data(), nullptr, priv.data(), &privLen); }, ARG},
		{"sm2 genkey null priv length", [&] { return CommUtil_sm2_genkey(pub.data(), &pubLen, priv.data(), nullptr); }, ARG},
		{"sm2 sign key 31", [&] { return CommUtil_sm2_signature(priv.data(), 31, nullptr, 0, i, 3, o, &len); }, ARG},
		{"sm2 sign empty msg", [&] { return CommUtil_sm2_signature(priv.data(), 32, nullptr, 0, i, 0, o, &len); }, ARG},
		{"sm2 sign null len", [&] { return CommUtil_sm2_signature(priv.data(), 32, nullptr, 0, i, 3, o, nullptr); }, ARG},
		{"sm2 sign short", [&] { size_t l = 63; return CommUtil_sm2_signature(priv.data(), 32, nullptr, 0, i, 3, o, &l); }, COMMUTIL_BUFFER_TOO_SMALL},
		{"sm2 sign zero key", [&] { Bytes z(32, 0); size_t l = 64; return CommUtil_sm2_signature(z.data(), 32, nullptr, 0, i, 3, o, &l); }, COMMUTIL_CRYPTO_INIT_FAIL},
		{"sm2 verify pub 65", [&] { return CommUtil_sm2_verify_signature(pub.data(), 65, nullptr, 0, i, 3, sig.data(), 64); }, ARG},
		{"sm2 verify sig 63", [&] { return CommUtil_sm2_verify_signature(pub.data(), 64, nullptr, 0, i, 3, sig.data(), 63); }, ARG},
		{"sm2 verify empty msg", [&] { return CommUtil_sm2_verify_signature(pub.data(), 64, nullptr, 0, i, 0, sig.data(), 64); }, ARG},
		{"sm2 verify bad pub", [&] { Bytes p(64, 1); return CommUtil_sm2_verify_signature(p.data(), 64, nullptr, 0, i, 3, sig.data(), 64); }, COMMUTIL_CRYPTO_INIT_FAIL},
		{"sm2 core digest 31", [&] { return CommUtil_sm2_signature_core(priv.data(), 32, digest.data(), 31, o, &len); }, ARG},
		{"sm2 core verify digest 33", [&] { return CommUtil_sm2_verify_signature_core(pub.data(), 64, digest.data(), 33, sig.data(), 64); }, ARG},
		{"sm2 encrypt empty", [&] { return CommUtil_sm2_encrypt(pub.data(), 64, i, 0, o, &len); }, ARG},
		{"sm2 encrypt pub 63", [&] { return CommUtil_sm2_encrypt(pub.data(), 63, i, 3, o, &len); }, ARG},
		{"sm2 encrypt null len", [&] { return CommUtil_sm2_encrypt(pub.data(), 64, i, 3, o, nullptr); }, ARG},
		{"sm2 decrypt 95", [&] { Bytes c(95); return CommUtil_sm2_decrypt(priv.data(), 32, c.data(), 95, o, &len); }, ARG},
		{"sm2 decrypt key 33", [&] { Bytes c(100); return CommUtil_sm2_decrypt(priv.data(), 33, c.data(), 100, o, &len); }, ARG},
		{"sm2 decrypt 96", [&] { Bytes c(96, 0x33); size_t l = 4; return CommUtil_sm2_decrypt(priv.data(), 32, c.data(), 96, o, &l); }, COMMUTIL_CRYPTO_UPDATE_FAIL},
		{"sm2 decrypt garbage", [&] { Bytes c(100, 0x33); size_t l = 4; return CommUtil_sm2_decrypt(priv.data(), 32, c.data(), 100, o, &l); }, COMMUTIL_CRYPTO_UPDATE_FAIL},
		/* curves */
		{"curve 7 private2public", [&] { return CommUtil_ec_private2public_ex(7, priv.data(), 32, o, &len); }, ARG},
		{"curve 4 compress", [&] { return CommUtil_ec_point2compress_ex(4, point.data(), 64, o, &len); }, ARG},
		{"curve 255 decompress", [&] { return CommUtil_ec_compress2point_ex(255, comp.data(), 33, o, &len); }, ARG},
		{"curve 9 add", [&] { return CommUtil_ec_point_add_ex(9, point.data(), 64, point.data(), 64, o, &len); }, ARG},
		{"curve 5 infinity", [&] { return CommUtil_ec_point_is_infinity_ex(5, point.data(), 64); }, ARG},
		{"curve 6 sign", [&] { return CommUtil_ec_signature_ex(6, priv.data(), 32, nullptr, 0, digest.data(), 32, o, &len); }, ARG},
		{"curve 8 verify", [&] { return CommUtil_ec_verify_signature_ex(8, pub.data(), 64, digest.data(), 32, sig.data(), 64); }, ARG},
		{"curve 10 recover", [&] { return CommUtil_ec_recover_public_ex(10, 0, digest.data(), 32, sig.data(), 64, o, &len); }, ARG},
		{"private 31", [&] { return CommUtil_ec_private2public_ex(0, priv.data(), 31, o, &len); }, ARG},
		{"private2public null len", [&] { return CommUtil_ec_private2public_ex(1, priv.data(), 32, o, nullptr); }, ARG},
		{"ed private 33", [&] { return CommUtil_ec_private2public_ex(2, key.data(), 33, o, &len); }, ARG},
		{"point 63", [&] { return CommUtil_ec_point2compress_ex(0, point.data(), 63, o, &len); }, ARG},
		{"compressed 32", [&] { return CommUtil_ec_compress2point_ex(0, comp.data(), 32, o, &len); }, ARG},
		{"add b 65", [&] { return CommUtil_ec_point_add_ex(1, point.data(), 64, point.data(), 65, o, &len); }, ARG},
		{"infinity null", [&] { return CommUtil_ec_point_is_infinity_ex(0, nullptr, 64); }, ARG},
		{"order null len", [&] { return CommUtil_ec_get_order_ex(0, o, nullptr); }, ARG},
		{"sign empty digest", [&] { return CommUtil_ec_signature_ex(0, priv.data(), 32, nullptr, 0, digest.data(), 0, o, &len); }, ARG},
		{"sign pub with length 0", [&] { return CommUtil_ec_signature_ex(0, priv.data(), 32, pub.data(), 0, digest.data(), 32, o, &len); }, ARG},
		{"sign null len", [&] { return CommUtil_ec_signature_ex(1, priv.data(), 32, nullptr, 0, digest.data(), 32, o, nullptr); }, ARG},
		{"verify digest 31", [&] { return CommUtil_ec_verify_signature_ex(0, pub.data(), 64, digest.data(), 31, sig.data(), 64); }, ARG},
		{"verify sig 63", [&] { return CommUtil_ec_verify_signature_ex(1, pub.data(), 64, digest.data(), 32, sig.data(), 63); }, ARG},
		{"verify sm2 curve", [&] { return CommUtil_ec_verify_signature_ex(3, pub.data(), 64, digest.data(), 32, sig.data(), 64); }, ARG},
		{"recover id 2", [&] { return CommUtil_ec_recover_public_ex(0, 2, digest.data(), 32, sig.data(), 64, o, &len); }, ARG},
		{"recover sm2 curve", [&] { return CommUtil_ec_recover_public_ex(3, 0, digest.data(), 32, sig.data(), 64, o, &len); }, ARG},
		{"recover sig 65", [&] { return CommUtil_ec_recover_public_ex(1, 0, digest.data(), 32, sig.data(), 65, o, &len); }, ARG},
		{"recover r = 0", [&] { Bytes s0(64, 0); s0[63] = 1; size_t l = 64; return CommUtil_ec_recover_public_ex(0, 0, digest.data(), 32, s0.data(), 64, o, &l); }, COMMUTIL_FAIL},
		{"canonical null", [&] { return CommUtil_Inner_ec_is_canonical(nullptr, 64); }, ARG},
		{"inner unknown nid", [&] { return CommUtil_Inner_ec_get_order(NID_secp384r1, o, &len); }, ARG},
		/* RSA */
		{"rsa null modulus", [&] { return CommUtil_rsa_public_encrypt(nullptr, 128, n.data(), 128, o, &len); }, ARG},
		{"rsa modulus 0", [&] { return CommUtil_rsa_public_encrypt(n.data(), 0, n.data(), 128, o, &len); }, ARG},
		{"rsa modulus 100", [&] { return CommUtil_rsa_public_encrypt_padding(n.data(), 100, i, 10, o, &len); }, ARG},
		{"rsa null in", [&] { return CommUtil_rsa_public_encrypt_padding(n.data(), 128, nullptr, 10, o, &len); }, ARG},
		{"rsa empty in", [&] { return CommUtil_rsa_public_encrypt_padding(n.data(), 128, i, 0, o, &len); }, ARG},
		{"rsa null len", [&] { return CommUtil_rsa_public_encrypt_padding(n.data(), 128, i, 10, o, nullptr); }, ARG},
		{"rsa short out", [&] { size_t l = 127; return CommUtil_rsa_public_encrypt_padding(n.data(), 128, i, 10, o, &l); }, COMMUTIL_BUFFER_TOO_SMALL},
		{"rsa raw partial", [&] { return CommUtil_rsa_public_encrypt(n.data(), 128, n.data(), 127, o, &len); }, ARG},
		{"rsa dec null d", [&] { return CommUtil_rsa_private_decrypt(n.data(), 128, nullptr, 128, n.data(), 128, o, &len); }, ARG},
		{"rsa dec d length", [&] { return CommUtil_rsa_private_decrypt_padding(n.data(), 128, d.data(), 127, n.data(), 128, o, &len); }, ARG},
		{"rsa dec partial", [&] { return CommUtil_rsa_private_decrypt(n.data(), 128, d.data(), 128, n.data(), 100, o, &len); }, ARG},
		{"rsa sig null out", [&] { return CommUtil_rsa_private_sig(n.data(), 128, d.data(), 128, i, 3, nullptr, &len); }, ARG},
		{"rsa sig null msg", [&] { return CommUtil_rsa_private_sig(n.data(), 128, d.data(), 128, nullptr, 3, o, &len); }, ARG},
		{"rsa sig modulus 64", [&] { return CommUtil_rsa_private_sig(n.data(), 64, d.data(), 64, i, 3, o, &len); }, ARG},
		{"rsa verify null sig", [&] { return CommUtil_rsa_public_verify(n.data(), 128, i, 3, nullptr, 128); }, ARG},
		{"rsa verify empty msg", [&] { return CommUtil_rsa_public_verify(n.data(), 128, i, 0, n.data(), 128); }, ARG},
	};
	// All rows run against the same buffers in table order; none of them compares output bytes.
	for (const Case &c : cases) {
		// The failure message names the row, since every row shares the same EXPECT line.
		SCOPED_TRACE(c.name);
		// Restores the full 48-byte capacity; rows that test capacity use their own local length
		// instead.
		len = out.size();
		EXPECT_EQ(c.call(), c.expected);
	}
}
