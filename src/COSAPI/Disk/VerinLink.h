/* One exchange with the VERIN disk's controller: a module frame out as raw
 * bytes in HID reports (the keys' report set-up, no channel key, no control
 * record), the reply back with its status word mapped. Each call is one
 * call of the adapter; nothing holds the device between calls. */
#ifndef COSAPI_DISK_VERINLINK_H
#define COSAPI_DISK_VERINLINK_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "COSAPI/COSRet.h"

class BaseAPIEx_HIDKey;

class VerinLink
{
public:
	using Bytes = std::vector<uint8_t>;

	explicit VerinLink(BaseAPIEx_HIDKey *transport) : transport_(transport) {}

	BaseAPIEx_HIDKey *transport() const { return transport_; }

	/* Adapter failures are returned unchanged, a reply without a status
	 * word is DATA_LEN_ERROR, else the mapped status word. reply (when
	 * given) receives the whole reply, status word included. */
	COSRet exchange(void *handle, void *context, const uint8_t *frame, size_t length,
			Bytes *reply = nullptr) const;

private:
	BaseAPIEx_HIDKey *transport_;
};

#endif
