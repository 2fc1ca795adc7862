/*
 * Locks the VERIN disk by sending one fixed request over the HID link, after checking for a
 * transport and a status parser.
 */
#include "COSAPI/Disk/DiskAPI_FPDiskVERIN.h"

#include "COSAPI/Disk/VerinWire.h"

using namespace cosapi::verinwire;

// Delegates with a fresh SKF parser, so this form always passes the parser check.
DiskAPI_FPDiskVERIN::DiskAPI_FPDiskVERIN(BaseAPIEx_HIDKey *transport)
	: DiskAPI_FPDiskVERIN(transport, std::make_unique<RecvParser_SKF>())
{
}

DiskAPI_FPDiskVERIN::DiskAPI_FPDiskVERIN(BaseAPIEx_HIDKey *transport,
					 std::unique_ptr<RecvParser_SKF> parser)
	: link_(transport), parser_(std::move(parser))
{
}

DiskAPI_FPDiskVERIN::~DiskAPI_FPDiskVERIN() = default;

COSRet DiskAPI_FPDiskVERIN::lockDisk(void *handle, void *context, uint64_t)
{
	if (!link_.transport())
		return COS_BASEAPI_INVALID;
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	return link_.exchange(handle, context, kLockRequest, sizeof(kLockRequest));
}
