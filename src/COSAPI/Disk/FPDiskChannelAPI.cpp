/*
 * Opens and closes the disk's vendor channel by writing one marker sector under the object's
 * channel parameters, and tracks whether it is open so uninitdevice can close it first.
 */
#include "COSAPI/Disk/FPDiskChannelAPI.h"

#include <algorithm>

#include "COSAPI/CommandChannel/BaseAPIEx_Sector.h"
#include "COSAPI/CommandChannel/RecvParser_Velaro.h"
#include "COSAPI/Disk/FPDiskWire.h"

using namespace cosapi::fpdisk;

FPDiskChannelAPI::FPDiskChannelAPI(BaseAPIEx_Sector *transport, const CmdCryptParam *channel)
	: link_(transport, channel), parser_(std::make_unique<RecvParser_Velaro>())
{
}

FPDiskChannelAPI::~FPDiskChannelAPI() = default;

COSRet FPDiskChannelAPI::ready() const
{
	if (!link_.transport())
		return COS_BASEAPI_INVALID;
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	return COS_OK;
}

COSRet FPDiskChannelAPI::uninitdevice(void *handle, void *context)
{
	// The close result is ignored and the flag cleared anyway, so teardown always reaches
	// DevAPI::uninitdevice.
	if (connected_)
		disconnectThirdParty(handle, context);
	connected_ = false;
	return DevAPI::uninitdevice(handle, context);
}

COSRet FPDiskChannelAPI::writeChannelSector(void *handle, void *context,
					    const unsigned char *marker, size_t length)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	/* The marker leads an otherwise zero sector. */
	FPDiskLink::Bytes sector(kSector, 0x00);
	std::copy(marker, marker + length, sector.begin());
	// The sector goes to the channel block under the link's channel parameters.
	return link_.rawWrite(handle, context, FPDiskLink::block(kChannelBlock, sizeof(kChannelBlock)),
			      sector, link_.channel());
}

COSRet FPDiskChannelAPI::connectThirdParty(void *handle, void *context)
{
	COSRet ret = writeChannelSector(handle, context, kChannelOpen, sizeof(kChannelOpen));
	// The flag changes only when the sector write succeeds; a failed connect leaves it as it was.
	if (ret == COS_OK)
		connected_ = true;
	return ret;
}

COSRet FPDiskChannelAPI::disconnectThirdParty(void *handle, void *context)
{
	COSRet ret = writeChannelSector(handle, context, kChannelClose, sizeof(kChannelClose));
	if (ret == COS_OK)
		connected_ = false;
	return ret;
}
