/* SM2 as an SKF key and its peers use it, for tests: key pairs, the signer
 * value Z, encryption in the C1 || C3 || C2 form the SKF commands carry
 * (C1 as X || Y), and the key exchange of GM/T 0003.3 (without the optional
 * confirmation hashes, which the SKF commands do not carry). Keys travel as
 * the SKF commands carry them: a private key as the 32-byte scalar, a public
 * key as X || Y. Everything is computed with OpenSSL, apart from any host
 * code. */
#ifndef TESTS_SIM_SKF_SKFSM2_H
#define TESTS_SIM_SKF_SKFSM2_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;

namespace cosapi {
namespace sim {

class SkfSm2
{
public:
	using Bytes = std::vector<uint8_t>;

	struct KeyPair {
		Bytes privateKey;
		Bytes publicKey;
	};

	/* One side of a key exchange: its static private key and the temporary
	 * pair it made for this exchange. */
	struct Party {
		Bytes privateKey;
		KeyPair temporary;
	};

	static KeyPair generate();
	/* The key pair held in an OpenSSL key. */
	static KeyPair pairOf(const EVP_PKEY *key);
	/* An OpenSSL key from a public key, a private key or both (null when
	 * they do not make a key). */
	static std::shared_ptr<EVP_PKEY> key(const Bytes *publicKey, const Bytes *privateKey);

	/* Z = SM3(ENTL || ID || a || b || xG || yG || xA || yA). */
	static Bytes z(const Bytes &publicKey, const Bytes &id);

	static std::optional<Bytes> encrypt(const Bytes &publicKey, const Bytes &plain);
	static std::optional<Bytes> decrypt(const EVP_PKEY *key, const Bytes &cipher);

	/* The shared key of length bytes that own derives with the peer's static
	 * and temporary public keys; zInitiator and zResponder are the Z values
	 * of the two sides. Nothing when a point is not on the curve. */
	static std::optional<Bytes> agreedKey(const Party &own, const Bytes &peerPublicKey,
					      const Bytes &peerTemporaryKey, const Bytes &zInitiator,
					      const Bytes &zResponder, size_t length);
};

} /* namespace sim */
} /* namespace cosapi */

#endif
