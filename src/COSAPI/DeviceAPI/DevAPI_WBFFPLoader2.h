/* Device API of a vendor-class USB fingerprint module in its block boot
 * loader: the firmware image goes in summed 4096-byte blocks between an
 * opening and closing APDU. The loader also erases the application firmware
 * and reports its serial number and feature word.
 *
 * Stateless besides the transport (the connection's, not owned) and the
 * status-parser object. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_WBFFPLOADER2_H
#define COSAPI_DEVICEAPI_DEVAPI_WBFFPLOADER2_H

#include <memory>

#include "COSAPI/CommandChannel/RecvParser_SKF.h"
#include "COSAPI/DeviceAPI/Loader/LoaderDevAPI.h"

class BaseAPIEx_WBFKey;
class CmdCryptParam;
class CmdSet_UKeyEx2;

class DevAPI_WBFFPLoader2 : public cosapi::loader::LoaderDevAPI
{
public:
	explicit DevAPI_WBFFPLoader2(BaseAPIEx_WBFKey *transport);
	/* With the status-parser object given (null: none, every operation
	 * that needs it fails with RECVPARSER_INVALID). */
	DevAPI_WBFFPLoader2(BaseAPIEx_WBFKey *transport, std::unique_ptr<RecvParser_SKF> parser);
	~DevAPI_WBFFPLoader2() override;

	/* Serial number (0x8) and feature word (0x10). */
	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	/* No further arguments: erases the application firmware. */
	COSRet clearCOS(void *handle, void *context, ...) override;
	/* A ready module frame without its CRC; the reply frame comes back
	 * without CRC and without status mapping. */
	COSRet sendCommand(void *handle, void *context, ...) override;
	/* Any type: raw bytes behind the transport's tag. */
	COSRet sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type, ...) override;

	/* The block procedure. */
	COSRet updateFPModuleCOS(void *handle, void *context, const unsigned char *image,
				 size_t length, COSAPI_ProgressCallback callback, void *user) override;
	COSRet clearLoaderCOS(void *handle, void *context);

private:
	/* One loader APDU; the reply's status word is mapped. */
	COSRet exchange(void *handle, void *context, const CmdCryptParam *key,
			const CmdSet_UKeyEx2 &request, CmdSet_UKeyEx2 &reply);
	/* A case-2 APDU with Le 0 and its mapped status. */
	COSRet simple(void *handle, void *context, unsigned char ins, unsigned char p1,
		      CmdSet_UKeyEx2 &reply);

	BaseAPIEx_WBFKey *transport_;
	std::unique_ptr<RecvParser_SKF> parser_;
};

#endif
