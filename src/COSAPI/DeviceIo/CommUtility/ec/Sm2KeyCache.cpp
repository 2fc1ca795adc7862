/*
 * Keeps recently built SM2 key pairs in a fixed table keyed by the 32-byte private scalar, so
 * reusing a scalar skips deriving the point and importing the key. keyPair searches under the
 * mutex, builds a missing key outside it, then stores the key in the slot with the smallest use
 * stamp. Each slot holds its own reference, and each returned PkeyPtr holds another.
 */
#include "COSAPI/DeviceIo/CommUtility/ec/Sm2KeyCache.h"

#include <openssl/crypto.h>
#include <openssl/obj_mac.h>

#include <cstring>

#include "COSAPI/DeviceIo/CommUtility/ec/EcKeyFactory.h"

namespace cosapi {
namespace ec {

using crypto::PkeyPtr;

Sm2KeyCache &Sm2KeyCache::instance()
{
	/* Never destroyed: the crypto library may be gone by then. */
	static Sm2KeyCache *cache = new Sm2KeyCache;
	return *cache;
}

Sm2KeyCache::~Sm2KeyCache()
{
	clear();
}

void Sm2KeyCache::drop(Entry &entry)
{
	OPENSSL_cleanse(entry.priv, sizeof(entry.priv));
	EVP_PKEY_free(entry.key);
	entry.key = nullptr;
	entry.used = 0;
}

void Sm2KeyCache::clear()
{
	std::lock_guard<std::mutex> lock(mutex_);
	for (Entry &entry : entries_)
		drop(entry);
}

Sm2KeyCache::Entry *Sm2KeyCache::find(const unsigned char *priv)
{
	Entry *found = nullptr;
	/* Every slot is compared in full, in constant time. */
	for (Entry &entry : entries_) {
		if (entry.key && CRYPTO_memcmp(entry.priv, priv, kScalarLen) == 0)
			found = &entry;
	}
	return found;
}

PkeyPtr Sm2KeyCache::keyPair(const unsigned char priv[kScalarLen], CommUtilRet &ret)
{
	{
		std::lock_guard<std::mutex> lock(mutex_);
		if (Entry *entry = find(priv)) {
			// This extra reference belongs to the returned PkeyPtr, so the slot keeps its own even
			// after the caller frees the key.
			if (EVP_PKEY_up_ref(entry->key) != 1) {
				ret = COMMUTIL_CRYPTO_INIT_FAIL;
				return nullptr;
			}
			entry->used = ++clock_;
			ret = COMMUTIL_OK;
			return PkeyPtr(entry->key);
		}
	}

	/* Made outside the lock: other keys need not wait for it. */
	EcGroup group(NID_sm2);
	if (!group.valid()) {
		ret = COMMUTIL_CRYPTO_INIT_FAIL;
		return nullptr;
	}
	unsigned char pub[kPointLen];
	ret = group.derivePublic(priv, pub);
	if (ret != COMMUTIL_OK)
		return nullptr;
	PkeyPtr key = makeKey(group, "SM2", priv, pub);
	if (!key) {
		ret = COMMUTIL_CRYPTO_INIT_FAIL;
		return nullptr;
	}

	std::lock_guard<std::mutex> lock(mutex_);
	if (find(priv))
		return key; /* another thread kept it meanwhile */
	// Empty slots keep used = 0 and so are chosen first; otherwise the least recently used slot is
	// replaced.
	Entry *slot = &entries_[0];
	for (Entry &entry : entries_) {
		if (entry.used < slot->used)
			slot = &entry;
	}
	// If the slot cannot take its own reference, the key is still returned, just not cached.
	if (EVP_PKEY_up_ref(key.get()) != 1)
		return key;
	drop(*slot);
	std::memcpy(slot->priv, priv, kScalarLen);
	slot->key = key.get();
	slot->used = ++clock_;
	return key;
}

} /* namespace ec */
} /* namespace cosapi */
