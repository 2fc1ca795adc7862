/* The module's own SM2 key pair, for tests: made fresh per object from the
 * OS random source, and used the way the module uses it. Decryption is
 * written out from the curve arithmetic (C1 = kG, shared point dC1, SM3 KDF,
 * C3 check) rather than through the library's SM2 method, so that it checks
 * the host's encryption independently. */
#ifndef TESTS_SIM_FPMODULE_FPSIMSM2_H
#define TESTS_SIM_FPMODULE_FPSIMSM2_H

#include <optional>

#include "sim/fpmodule/FpSimCodec.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace cosapi {
namespace sim {

class FpSimSm2
{
public:
	FpSimSm2();
	~FpSimSm2();

	FpSimSm2(const FpSimSm2 &) = delete;
	FpSimSm2 &operator=(const FpSimSm2 &) = delete;

	/* x then y, 32 bytes each. */
	const Bytes &publicKey() const { return public_; }

	/* Ciphertext C1x C1y C3 C2; nullopt when C1 is no curve point or C3
	 * does not match. */
	std::optional<Bytes> decrypt(const Bytes &ciphertext) const;
	/* Signature r then s (32 bytes each) over SM3(Z, message) with the
	 * default user id. */
	std::optional<Bytes> sign(const Bytes &message) const;
	/* Signature r then s over the 32 bytes taken as the digest itself, as a
	 * sensor-only module answers a challenge. */
	std::optional<Bytes> signDigest(const Bytes &digest) const;

private:
	EVP_PKEY *key_ = nullptr;
	Bytes private_;
	Bytes public_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
