/* The SM2 key pairs of the last few private keys the helpers were given:
 * building one means deriving its public point (a full scalar
 * multiplication) and a key object, which costs as much as the signature or
 * decryption itself, and callers sign and decrypt with the same key again
 * and again. Entries hold the private scalar: it is wiped, and the key
 * object freed (the library clears its scalar), when an entry is dropped. */
#ifndef COSAPI_COMMUTIL_EC_SM2KEYCACHE_H
#define COSAPI_COMMUTIL_EC_SM2KEYCACHE_H

#include <cstdint>
#include <mutex>

#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoInternal.h"
#include "COSAPI/DeviceIo/CommUtility/ec/EcGroup.h"

namespace cosapi {
namespace ec {

class Sm2KeyCache
{
public:
	static constexpr size_t kEntries = 4;

	/* The process-wide cache (never destroyed; clear() wipes it). */
	static Sm2KeyCache &instance();

	/* The key pair of a 32-byte private scalar, shared with the cache.
	 * A scalar the curve refuses gives CRYPTO_INIT_FAIL and is not kept. */
	crypto::PkeyPtr keyPair(const unsigned char priv[kScalarLen], CommUtilRet &ret);

	/* Drops every entry. */
	void clear();

	Sm2KeyCache() = default;
	~Sm2KeyCache();
	Sm2KeyCache(const Sm2KeyCache &) = delete;
	Sm2KeyCache &operator=(const Sm2KeyCache &) = delete;

private:
	struct Entry {
		unsigned char priv[kScalarLen];
		EVP_PKEY *key = nullptr;
		uint64_t used = 0;
	};

	static void drop(Entry &entry);
	/* With the mutex held: the entry of priv, or null. */
	Entry *find(const unsigned char *priv);

	std::mutex mutex_;
	/* Fixed slots: the scalars are never moved or copied. */
	Entry entries_[kEntries];
	uint64_t clock_ = 0;
};

} /* namespace ec */
} /* namespace cosapi */

#endif
