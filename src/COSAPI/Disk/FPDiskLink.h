/* The exchanges every fingerprint-disk API object makes over its sector
 * channel adapter: a full disk command (write, then reads until the disk is
 * no longer idle), the write phase alone, one result poll, and raw vendor
 * commands with or without channel parameters. Statuses of disk commands
 * are mapped here; raw exchanges have none. */
#ifndef COSAPI_DISK_FPDISKLINK_H
#define COSAPI_DISK_FPDISKLINK_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "COSAPI/COSRet.h"

class BaseAPIEx_Sector;
class CmdCryptParam;
struct DevHandle;
struct _cosDeviceContext;

class FPDiskLink
{
public:
	using Bytes = std::vector<unsigned char>;

	/* channel: the parameters of this object's commands (null: plain). */
	FPDiskLink(BaseAPIEx_Sector *transport, const CmdCryptParam *channel);

	BaseAPIEx_Sector *transport() const { return transport_; }
	const CmdCryptParam *channel() const { return channel_; }
	/* The adapter's own key record, whatever the object's flag. */
	const CmdCryptParam *ownKey() const;

	/* Full exchange, status mapped; data (when given) receives the reply
	 * data. */
	COSRet command(void *handle, void *context, unsigned char command, const Bytes &body,
		       Bytes *data = nullptr) const;
	/* The write phase alone; nothing is read. */
	COSRet write(void *handle, void *context, unsigned char command, const Bytes &body) const;
	/* One read of the disk's answer: DEV_WAITING while it works, else the
	 * mapped status; data (when given) receives the reply data. */
	COSRet poll(void *handle, void *context, Bytes *data = nullptr) const;

	/* A 16-byte vendor block with one data-out transfer. */
	COSRet rawWrite(void *handle, void *context, const Bytes &block, const Bytes &data,
			const CmdCryptParam *key) const;
	/* A 16-byte vendor block with a data-in transfer of length bytes. */
	COSRet rawRead(void *handle, void *context, const Bytes &block, size_t length, Bytes &out,
		       const CmdCryptParam *key) const;

	/* A 16-byte block: the given leading bytes, zero-filled. */
	static Bytes block(const unsigned char *lead, size_t length);

private:
	BaseAPIEx_Sector *transport_;
	const CmdCryptParam *channel_;
};

#endif
