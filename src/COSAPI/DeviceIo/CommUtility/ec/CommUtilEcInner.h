/* Per-curve functions behind the CommUtil_ec_*_ex selectors. The ECDSA and
 * point functions take the curve as the crypto library's NID
 * (NID_secp256k1, NID_X9_62_prime256v1, NID_sm2); Ed25519 has its own. */
#ifndef COSAPI_COMMUTIL_EC_COMMUTILECINNER_H
#define COSAPI_COMMUTIL_EC_COMMUTILECINNER_H

#include <stddef.h>

#include "COSAPI/DeviceIo/CommUtility/CommUtilRet.h"

#ifdef __cplusplus
extern "C" {
#endif

/* CommUtil_ec_private2public_ex reaches this only after its selector has mapped to one of the
   three NIDs, so NID_undef never arrives here by that path. */
CommUtilRet CommUtil_Inner_ec_private2public(int nid, const unsigned char *priv, size_t privLen,
					     unsigned char *pub, size_t *pubLen);
CommUtilRet CommUtil_Inner_ec_point2compress(int nid, const unsigned char *point,
					     size_t pointLen, unsigned char *out,
					     size_t *outLen);
CommUtilRet CommUtil_Inner_ec_compress2point(int nid, const unsigned char *compressed,
					     size_t compressedLen, unsigned char *out,
					     size_t *outLen);
CommUtilRet CommUtil_Inner_ec_point_add(int nid, const unsigned char *a, size_t aLen,
					const unsigned char *b, size_t bLen, unsigned char *out,
					size_t *outLen);
/* There is no output buffer; the selector returns this function's CommUtilRet unchanged as its
   answer. */
CommUtilRet CommUtil_Inner_ec_point_is_infinity(int nid, const unsigned char *point,
						size_t pointLen);
/* The only input is the curve; no point or key is involved. */
CommUtilRet CommUtil_Inner_ec_get_order(int nid, unsigned char *order, size_t *orderLen);
/* The selector passes both keys and the digest through unchanged. For Ed25519 it calls
   CommUtil_Inner_ed_signature instead, which takes no public key. */
CommUtilRet CommUtil_Inner_ec_signature(int nid, const unsigned char *priv, size_t privLen,
					const unsigned char *pub, size_t pubLen,
					const unsigned char *digest, size_t digestLen,
					unsigned char *sig, size_t *sigLen);
CommUtilRet CommUtil_Inner_ec_verify_signature(int nid, const unsigned char *pub, size_t pubLen,
					       const unsigned char *digest, size_t digestLen,
					       const unsigned char *sig, size_t sigLen);
/* There is no Ed25519 counterpart: the selector answers COMMUTIL_FAIL for that curve and never
   calls into this header. */
CommUtilRet CommUtil_Inner_ec_recover_public(int nid, int recoveryId,
					     const unsigned char *digest, size_t digestLen,
					     const unsigned char *sig, size_t sigLen,
					     unsigned char *pub, size_t *pubLen);
/* 1 when r and s (32 bytes each) both have their top bit clear and are not
 * shorter than 31 significant bytes, else 0. */
CommUtilRet CommUtil_Inner_ec_is_canonical(const unsigned char *sig, size_t sigLen);

/* Ed25519 functions take no nid. The selector calls them when the curve is COMMUTIL_CURVE_ED25519,
   before any NID lookup. */
CommUtilRet CommUtil_Inner_ed_private2public(const unsigned char *priv, size_t privLen,
					     unsigned char *pub, size_t *pubLen);
/* msg holds the bytes the selector received as digest, and they are signed as a message. */
CommUtilRet CommUtil_Inner_ed_signature(const unsigned char *priv, size_t privLen,
					const unsigned char *msg, size_t msgLen,
					unsigned char *sig, size_t *sigLen);
/* msg holds the bytes the selector received as digest, the same bytes that were signed as a
   message. */
CommUtilRet CommUtil_Inner_ed_verify_signature(const unsigned char *pub, size_t pubLen,
					       const unsigned char *msg, size_t msgLen,
					       const unsigned char *sig, size_t sigLen);

#ifdef __cplusplus
}
#endif

#endif
