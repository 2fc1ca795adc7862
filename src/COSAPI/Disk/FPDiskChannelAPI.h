/* What the fingerprint-disk device APIs share over their sector adapter:
 * the link, the status-parser object, and the vendor channel that opens at
 * connect and is closed at disconnect when it is still open. The channel
 * sector travels under the object's channel parameters. The transport
 * belongs to the connection. */
#ifndef COSAPI_DISK_FPDISKCHANNELAPI_H
#define COSAPI_DISK_FPDISKCHANNELAPI_H

#include <memory>

#include "COSAPI/API/DevAPI.h"
#include "COSAPI/Disk/FPDiskLink.h"

class BaseAPIEx_Sector;
class CmdCryptParam;
class RecvParser_Velaro;

class FPDiskChannelAPI : public DevAPI
{
public:
	~FPDiskChannelAPI() override;

	/* Closes the vendor channel if this object opened it. */
	COSRet uninitdevice(void *handle, void *context) override;

	COSRet connectThirdParty(void *handle, void *context);
	COSRet disconnectThirdParty(void *handle, void *context);

protected:
	/* channel: the parameters of this object's commands (null: plain). */
	FPDiskChannelAPI(BaseAPIEx_Sector *transport, const CmdCryptParam *channel);

	/* No transport: BASEAPI_INVALID; no parser object: RECVPARSER_INVALID. */
	COSRet ready() const;
	const FPDiskLink &link() const { return link_; }

private:
	COSRet writeChannelSector(void *handle, void *context, const unsigned char *marker,
				  size_t length);

	FPDiskLink link_;
	std::unique_ptr<RecvParser_Velaro> parser_;
	bool connected_ = false;
};

#endif
