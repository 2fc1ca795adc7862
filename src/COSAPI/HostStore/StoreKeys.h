/* The keys of the host stores: an SM4 key and a tag key for template
 * records, and another pair for whole sealed files (capture images, the
 * store's encrypted files). They are a setting of the
 * installation, not constants of the program: by default they are derived
 * from the host algorithm's per-installation key file (root-only, made from
 * the OS random source on first use); tests and provisioning may put other
 * keys in force. */
#ifndef COSAPI_HOSTSTORE_STOREKEYS_H
#define COSAPI_HOSTSTORE_STOREKEYS_H

#include <cstdint>
#include <string>

struct StoreKeySet {
	uint8_t record[16];
	uint8_t file[16];
	uint8_t recordTag[32];
	uint8_t fileTag[32];
};

class StoreKeys
{
public:
	/* The keys in force, or false when no key file can be read or made. */
	static bool get(StoreKeySet &out);
	/* Puts fixed keys in force; null returns to the installation's keys. */
	static void set(const StoreKeySet *keys);
	/* Names a directory of files sealed under these keys: while it holds
	 * any, a lost installation key file is not replaced by new keys. */
	static void guard(const std::string &directory);
};

#endif
