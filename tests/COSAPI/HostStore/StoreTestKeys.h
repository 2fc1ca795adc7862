/* Fixed store keys for the store tests. */
#ifndef TESTS_COSAPI_HOSTSTORE_STORETESTKEYS_H
#define TESTS_COSAPI_HOSTSTORE_STORETESTKEYS_H

#include "COSAPI/HostStore/StoreKeys.h"

namespace storetest {

inline StoreKeySet keys(uint8_t seed)
{
	StoreKeySet k;
	for (int i = 0; i < 16; ++i) {
		k.record[i] = uint8_t(seed + i);
		k.file[i] = uint8_t(seed + 0x40 + i);
	}
	for (int i = 0; i < 32; ++i) {
		k.recordTag[i] = uint8_t(seed + 0x80 + i);
		k.fileTag[i] = uint8_t(seed + 0xC0 + i);
	}
	return k;
}

/* Puts fixed keys in force for the scope. */
class ScopedKeys
{
public:
	explicit ScopedKeys(uint8_t seed = 1)
	{
		const StoreKeySet k = keys(seed);
		StoreKeys::set(&k);
	}
	~ScopedKeys() { StoreKeys::set(nullptr); }
};

} /* namespace storetest */

#endif
