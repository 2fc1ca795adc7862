/* The SM4 keys of the host stores: one for template records, one for
 * whole-file encryption (capture images). They are a setting of the
 * installation, not constants of the program: by default they are derived
 * from the host algorithm's per-installation key file (root-only, made from
 * the OS random source on first use); tests and provisioning may put other
 * keys in force. */
#ifndef COSAPI_HOSTSTORE_STOREKEYS_H
#define COSAPI_HOSTSTORE_STOREKEYS_H

#include <cstdint>

struct StoreKeySet {
	uint8_t record[16];
	uint8_t file[16];
};

class StoreKeys
{
public:
	/* The keys in force, or false when no key file can be read or made. */
	static bool get(StoreKeySet &out);
	/* Puts fixed keys in force; null returns to the installation's keys. */
	static void set(const StoreKeySet *keys);
};

#endif
