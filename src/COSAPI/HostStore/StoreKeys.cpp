/*
 * Supplies the store keys. Keys put in force by set take precedence, under a mutex. Otherwise four
 * keys are derived from the installation secret, one HMAC-SHA256 per distinct label, so each key
 * differs from the others.
 */
#include "COSAPI/HostStore/StoreKeys.h"

#include <cstring>
#include <mutex>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "G3KeyStore.h"

namespace {

struct Override {
	std::mutex lock;
	bool active = false;
	StoreKeySet keys{};
};

Override &override_()
{
	static Override o;
	return o;
}

/* HMAC-SHA256 of a label under the installation's secret, as many bytes as
 * the key takes: the store keys stay independent of the algorithm's own
 * keys and of each other. */
template <size_t N>
bool derive(const g3_algorithm_keys &secret, const char *label, uint8_t (&out)[N])
{
	// Each key is the first N bytes of one 32-byte digest: 16 for the SM4 keys and 32 for the tag
	// keys.
	static_assert(N <= 32, "one digest per key");
	uint8_t digest[EVP_MAX_MD_SIZE];
	unsigned int length = 0;
	const unsigned char *ok = HMAC(EVP_sha256(), &secret, int(sizeof(secret)),
				       reinterpret_cast<const unsigned char *>(label), std::strlen(label),
				       digest, &length);
	if (!ok || length < sizeof(out))
		return false;
	std::memcpy(out, digest, sizeof(out));
	// The digest buffer is wiped so that no key bytes stay on the stack.
	OPENSSL_cleanse(digest, sizeof(digest));
	return true;
}

} /* namespace */

bool StoreKeys::get(StoreKeySet &out)
{
	{
		Override &o = override_();
		std::lock_guard<std::mutex> guard(o.lock);
		if (o.active) {
			out = o.keys;
			return true;
		}
	}
	const g3_algorithm_keys *secret = g3_algorithm_keys_get();
	if (!secret)
		return false;
	if (derive(*secret, "kvfingers template records", out.record) &&
	    derive(*secret, "kvbiometric capture files", out.file) &&
	    derive(*secret, "kvfingers template record tags", out.recordTag) &&
	    derive(*secret, "kvbiometric sealed file tags", out.fileTag))
		return true;
	// A failure after some keys were derived wipes all of out, so callers never get a partial set.
	OPENSSL_cleanse(&out, sizeof(out));
	return false;
}

void StoreKeys::set(const StoreKeySet *keys)
{
	Override &o = override_();
	std::lock_guard<std::mutex> guard(o.lock);
	// The old override keys are wiped before they are replaced or dropped; a null argument only
	// clears active.
	OPENSSL_cleanse(&o.keys, sizeof(o.keys));
	o.active = keys != nullptr;
	if (keys)
		o.keys = *keys;
}

void StoreKeys::guard(const std::string &directory)
{
	g3_algorithm_keys_guard_dir(directory.c_str());
}
