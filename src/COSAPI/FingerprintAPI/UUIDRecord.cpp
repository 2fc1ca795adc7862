/*
 * Builds the default slot record and converts records to and from their fixed 64-byte form with
 * ByteReader and ByteWriter.
 */
#include "COSAPI/FingerprintAPI/UUIDRecord.h"

#include <cstring>

#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

_UUIDRecord _UUIDRecord::defaultFor(uint16_t slot)
{
	_UUIDRecord r;
	r.slot = slot;
	r.length = kUuidLength;
	std::memset(r.uuid, kDefaultUuidByte, kUuidLength);
	return r;
}

bool _UUIDRecord::decode(const uint8_t *bytes, _UUIDRecord &out)
{
	cosapi::ByteReader r(bytes, kSize);
	_UUIDRecord record;
	// The fields are read in order, and out changes only when every read and the length check
	// succeed.
	if (!r.u8(record.flag) || !r.le16(record.slot) || !r.u8(record.length) ||
	    record.length > kMaxUuid || !r.bytes(record.uuid, record.length))
		return false;
	out = record;
	return true;
}

void _UUIDRecord::encode(uint8_t *out) const
{
	cosapi::ByteWriter w(out, kSize);
	// An oversize length is written as 60, and the rest of the 64 bytes is zero-filled.
	const uint8_t n = length > kMaxUuid ? kMaxUuid : length;
	w.u8(flag);
	w.le16(slot);
	w.u8(n);
	w.bytes(uuid, n);
	w.fill(0, w.remaining());
}
