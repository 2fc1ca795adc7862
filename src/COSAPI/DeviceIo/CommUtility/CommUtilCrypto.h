/* The utility layer's crypto helpers: block ciphers, digests, HMAC, PBKDF2,
 * Keccak-256, Base64, the retail MAC, SM2, elliptic curves and RSA.
 *
 * Calling convention: inputs are (pointer, length); outputs are (buffer,
 * pointer to length). For digests, HMAC, Keccak-256, Base64 and the
 * public-key helpers the output length is in/out and a null output buffer
 * asks for the needed length. For the block ciphers the output length is
 * only written: the caller provides room for the input length plus one
 * block (16 bytes for AES and SM4, 8 for DES) and receives the byte count.
 * Symmetric inputs must stay below 2^31 bytes. No helper keeps state; all
 * may run on any thread. */
#ifndef COSAPI_COMMUTIL_COMMUTILCRYPTO_H
#define COSAPI_COMMUTIL_COMMUTILCRYPTO_H

#include <stddef.h>
#include <stdint.h>

#include "COSAPI/DeviceIo/CommUtility/CommUtilRet.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Block ciphers. padding: 0 off (whole blocks only), else PKCS#7.
 * encrypt: 1 encrypts, 0 decrypts. */
CommUtilRet CommUtil_aes256_ecb(const unsigned char *key, const unsigned char *in, size_t inLen,
				unsigned char *out, size_t *outLen, int padding, int encrypt);
CommUtilRet CommUtil_aes256_cbc(const unsigned char *key, const unsigned char *iv,
				const unsigned char *in, size_t inLen, unsigned char *out,
				size_t *outLen, int padding, int encrypt);
CommUtilRet CommUtil_aes128_ecb(const unsigned char *key, const unsigned char *in, size_t inLen,
				unsigned char *out, size_t *outLen, int padding, int encrypt);
CommUtilRet CommUtil_aes128_cbc(const unsigned char *key, const unsigned char *iv,
				const unsigned char *in, size_t inLen, unsigned char *out,
				size_t *outLen, int padding, int encrypt);
CommUtilRet CommUtil_sm4_ecb(const unsigned char *key, const unsigned char *in, size_t inLen,
			     unsigned char *out, size_t *outLen, int padding, int encrypt);
CommUtilRet CommUtil_sm4_cbc(const unsigned char *key, const unsigned char *iv,
			     const unsigned char *in, size_t inLen, unsigned char *out,
			     size_t *outLen, int padding, int encrypt);
CommUtilRet CommUtil_sm4_ofb(const unsigned char *key, const unsigned char *iv,
			     const unsigned char *in, size_t inLen, unsigned char *out,
			     size_t *outLen, int padding, int encrypt);
CommUtilRet CommUtil_sm4_cfb(const unsigned char *key, const unsigned char *iv,
			     const unsigned char *in, size_t inLen, unsigned char *out,
			     size_t *outLen, int padding, int encrypt);
CommUtilRet CommUtil_3des_ede3_ecb(const unsigned char *key, const unsigned char *in,
				   size_t inLen, unsigned char *out, size_t *outLen, int padding,
				   int encrypt);
/* A null IV means eight zero bytes. */
CommUtilRet CommUtil_3des_ede3_cbc(const unsigned char *key, const unsigned char *iv,
				   const unsigned char *in, size_t inLen, unsigned char *out,
				   size_t *outLen, int padding, int encrypt);
CommUtilRet CommUtil_des_ecb(const unsigned char *key, const unsigned char *in, size_t inLen,
			     unsigned char *out, size_t *outLen, int padding, int encrypt);
/* A null IV means eight zero bytes. */
CommUtilRet CommUtil_des_cbc(const unsigned char *key, const unsigned char *iv,
			     const unsigned char *in, size_t inLen, unsigned char *out,
			     size_t *outLen, int padding, int encrypt);

/* ISO/IEC 9797-1 MAC algorithm 3 over DES; key = K1 || K2 || K3 (24 bytes,
 * a double-length key is passed as K1 K2 K1). The input must be whole
 * 8-byte blocks; out receives 8 bytes. */
CommUtilRet CommUtil_2des_mac8(const unsigned char *key, const unsigned char *iv,
			       const unsigned char *in, size_t inLen, unsigned char *out,
			       size_t *outLen);

/* Digests. A short output gives BUFFER_TOO_SMALL and leaves *outLen as it was. */
CommUtilRet CommUtil_sha1(const unsigned char *in, size_t inLen, unsigned char *out,
			  size_t *outLen);
CommUtilRet CommUtil_sha256(const unsigned char *in, size_t inLen, unsigned char *out,
			    size_t *outLen);
CommUtilRet CommUtil_sha512(const unsigned char *in, size_t inLen, unsigned char *out,
			    size_t *outLen);
CommUtilRet CommUtil_ripemd160(const unsigned char *in, size_t inLen, unsigned char *out,
			       size_t *outLen);
CommUtilRet CommUtil_sm3(const unsigned char *in, size_t inLen, unsigned char *out,
			 size_t *outLen);

/* HMAC; the key may be empty. A short output leaves *outLen as it was. */
CommUtilRet CommUtil_hmac_sha1(const unsigned char *key, size_t keyLen, const unsigned char *in,
			       size_t inLen, unsigned char *out, size_t *outLen);
CommUtilRet CommUtil_hmac_sha256(const unsigned char *key, size_t keyLen,
				 const unsigned char *in, size_t inLen, unsigned char *out,
				 size_t *outLen);
CommUtilRet CommUtil_hmac_sha512(const unsigned char *key, size_t keyLen,
				 const unsigned char *in, size_t inLen, unsigned char *out,
				 size_t *outLen);

/* Keccak-256 with the original Keccak padding (not SHA3-256). A short
 * output leaves *outLen as it was. */
CommUtilRet CommUtil_sha3(const unsigned char *in, size_t inLen, unsigned char *out,
			  size_t *outLen);

/* PBKDF2 (RFC 8018) over a pseudo-random function with the HMAC signature;
 * hLen is its output size. The first (keyBits + 7) / 8 bytes of out are the
 * key; a larger output receives whole blocks. */
typedef CommUtilRet (*CommUtil_PrfFunc)(const unsigned char *key, size_t keyLen,
					const unsigned char *in, size_t inLen,
					unsigned char *out, size_t *outLen);
CommUtilRet CommUtil_pbkdf2(CommUtil_PrfFunc prf, size_t hLen, const unsigned char *password,
			    size_t passwordLength, const unsigned char *salt, size_t saltLength,
			    uint32_t iterations, uint32_t keyBits, unsigned char *out,
			    size_t *outLen);

/* Standard Base64 without line feeds. The encoded text ends with a NUL
 * that the length counts. Both write the needed length back when short. */
CommUtilRet CommUtil_EncodeBase64(const unsigned char *in, size_t inLen, unsigned char *out,
				  size_t *outLen);
CommUtilRet CommUtil_DecodeBase64(const unsigned char *in, size_t inLen, unsigned char *out,
				  size_t *outLen);

/* SM2 on the SM2 curve. Private keys are 32 bytes, public keys 64 (x || y),
 * signatures 64 (r || s), ciphertexts C1x || C1y || C3 || C2 (96 bytes plus
 * the plaintext). A null or empty user id means "1234567812345678". */
CommUtilRet CommUtil_sm2_genkey(unsigned char *pub, size_t *pubLen, unsigned char *priv,
				size_t *privLen);
CommUtilRet CommUtil_sm2_signature(const unsigned char *priv, size_t privLen,
				   const unsigned char *userId, size_t userIdLen,
				   const unsigned char *msg, size_t msgLen, unsigned char *sig,
				   size_t *sigLen);
/* 0 valid, 0x8000000D invalid. */
CommUtilRet CommUtil_sm2_verify_signature(const unsigned char *pub, size_t pubLen,
					  const unsigned char *userId, size_t userIdLen,
					  const unsigned char *msg, size_t msgLen,
					  const unsigned char *sig, size_t sigLen);
CommUtilRet CommUtil_sm2_signature_core(const unsigned char *priv, size_t privLen,
					const unsigned char *digest, size_t digestLen,
					unsigned char *sig, size_t *sigLen);
/* 0 valid, 0x8000000E invalid. */
CommUtilRet CommUtil_sm2_verify_signature_core(const unsigned char *pub, size_t pubLen,
					       const unsigned char *digest, size_t digestLen,
					       const unsigned char *sig, size_t sigLen);
CommUtilRet CommUtil_sm2_encrypt(const unsigned char *pub, size_t pubLen,
				 const unsigned char *plain, size_t plainLen,
				 unsigned char *cipher, size_t *cipherLen);
CommUtilRet CommUtil_sm2_decrypt(const unsigned char *priv, size_t privLen,
				 const unsigned char *cipher, size_t cipherLen,
				 unsigned char *plain, size_t *plainLen);

/* Curve selectors of the _ex functions. */
#define COMMUTIL_CURVE_SECP256K1 0
#define COMMUTIL_CURVE_P256      1
#define COMMUTIL_CURVE_ED25519   2
#define COMMUTIL_CURVE_SM2       3

/* Ed25519 public keys are the 32-byte raw key (the output must still have
 * room for 64). Points are 64 bytes x || y; 64 zero bytes stand for the
 * point at infinity, which has no affine coordinates. */
CommUtilRet CommUtil_ec_private2public_ex(unsigned char curve, const unsigned char *priv,
					  size_t privLen, unsigned char *pub, size_t *pubLen);
CommUtilRet CommUtil_ec_point2compress_ex(unsigned char curve, const unsigned char *point,
					  size_t pointLen, unsigned char *out, size_t *outLen);
CommUtilRet CommUtil_ec_compress2point_ex(unsigned char curve, const unsigned char *compressed,
					  size_t compressedLen, unsigned char *out,
					  size_t *outLen);
CommUtilRet CommUtil_ec_point_add_ex(unsigned char curve, const unsigned char *a, size_t aLen,
				     const unsigned char *b, size_t bLen, unsigned char *out,
				     size_t *outLen);
/* 1 at infinity, 0 not, 0x8000000E no point of the curve. */
CommUtilRet CommUtil_ec_point_is_infinity_ex(unsigned char curve, const unsigned char *point,
					     size_t pointLen);
CommUtilRet CommUtil_ec_get_order_ex(unsigned char curve, unsigned char *order,
				     size_t *orderLen);
/* ECDSA with low, canonical s (secp256k1, P-256, and plain ECDSA over the
 * SM2 curve); Ed25519 signs the digest bytes as the message. pub may be
 * null; when given, the pair is checked and the signature verified. An
 * ECDSA output shorter than 64 bytes gives 0xFFFFFFFF (64 written back). */
CommUtilRet CommUtil_ec_signature_ex(unsigned char curve, const unsigned char *priv,
				     size_t privLen, const unsigned char *pub, size_t pubLen,
				     const unsigned char *digest, size_t digestLen,
				     unsigned char *sig, size_t *sigLen);
/* 0 valid, 0x8000000E invalid. */
CommUtilRet CommUtil_ec_verify_signature_ex(unsigned char curve, const unsigned char *pub,
					    size_t pubLen, const unsigned char *digest,
					    size_t digestLen, const unsigned char *sig,
					    size_t sigLen);
CommUtilRet CommUtil_ec_recover_public_ex(unsigned char curve, int recoveryId,
					  const unsigned char *digest, size_t digestLen,
					  const unsigned char *sig, size_t sigLen,
					  unsigned char *pub, size_t *pubLen);

/* RSA with raw keys: the modulus (a multiple of 128 bytes), the public
 * exponent 65537 and, for the private functions, the private exponent of
 * the modulus's length. Data is processed in blocks of the modulus size. */
CommUtilRet CommUtil_rsa_public_encrypt(const unsigned char *n, size_t nLen,
					const unsigned char *in, size_t inLen,
					unsigned char *out, size_t *outLen);
CommUtilRet CommUtil_rsa_public_encrypt_padding(const unsigned char *n, size_t nLen,
						const unsigned char *in, size_t inLen,
						unsigned char *out, size_t *outLen);
CommUtilRet CommUtil_rsa_private_decrypt(const unsigned char *n, size_t nLen,
					 const unsigned char *d, size_t dLen,
					 const unsigned char *in, size_t inLen,
					 unsigned char *out, size_t *outLen);
CommUtilRet CommUtil_rsa_private_decrypt_padding(const unsigned char *n, size_t nLen,
						 const unsigned char *d, size_t dLen,
						 const unsigned char *in, size_t inLen,
						 unsigned char *out, size_t *outLen);
/* PKCS#1 v1.5 over SHA-256; the signature is as long as the modulus. A
 * short output gives BUFFER_TOO_SMALL and leaves *sigLen as it was. */
CommUtilRet CommUtil_rsa_private_sig(const unsigned char *n, size_t nLen,
				     const unsigned char *d, size_t dLen,
				     const unsigned char *msg, size_t msgLen,
				     unsigned char *sig, size_t *sigLen);
/* 0 valid, 0x8000000E invalid. */
CommUtilRet CommUtil_rsa_public_verify(const unsigned char *n, size_t nLen,
				       const unsigned char *msg, size_t msgLen,
				       const unsigned char *sig, size_t sigLen);

#ifdef __cplusplus
}
#endif

#endif
