/* The 64-byte record a match-on-chip module keeps per slot in its data
 * area: flag 0, the slot (little-endian), the UUID length n (at most 60)
 * and n UUID bytes, zero-padded. The record of slot i lies at i * 64. */
#ifndef COSAPI_FINGERPRINTAPI_UUIDRECORD_H
#define COSAPI_FINGERPRINTAPI_UUIDRECORD_H

#include <cstddef>
#include <cstdint>

struct _UUIDRecord {
	static constexpr size_t kSize = 64;
	static constexpr size_t kMaxUuid = 60;
	/* UUIDs the host draws, and the stand-in UUID of slots without one. */
	static constexpr size_t kUuidLength = 32;
	static constexpr uint8_t kDefaultUuidByte = 0x33;

	uint8_t flag = 0;
	uint16_t slot = 0;
	uint8_t length = 0;
	uint8_t uuid[kMaxUuid] = {};

	/* Flag 0, the slot, 32 bytes 0x33. */
	static _UUIDRecord defaultFor(uint16_t slot);
	/* The record stored at bytes[0..63]; false when its length byte
	 * exceeds 60 (the caller then takes the default record). */
	static bool decode(const uint8_t *bytes, _UUIDRecord &out);
	void encode(uint8_t *out) const;
};

#endif
