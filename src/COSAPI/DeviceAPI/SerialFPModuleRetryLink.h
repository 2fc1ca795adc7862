/* The serial module link whose exchanges go through the adapter's retrying
 * overload: time-outs and cipher failures are repeated, and so are replies
 * the module marks as received with a bad CRC. The parser is the caller's
 * and must outlive the link. */
#ifndef COSAPI_DEVICEAPI_SERIALFPMODULERETRYLINK_H
#define COSAPI_DEVICEAPI_SERIALFPMODULERETRYLINK_H

#include "COSAPI/DeviceAPI/FPModuleAdapterLink.h"

class RecvParser_SModule;

class SerialFPModuleRetryLink : public SerialModuleLink
{
public:
	SerialFPModuleRetryLink(BaseAPIEx_SerialFPModule *adapter, RecvParser_SModule *parser);
	~SerialFPModuleRetryLink() override;

	COSRet exchange(void *handle, const _cosDeviceContext *context, const CmdCryptParam *key,
			const CmdSet_SModule &request, CmdSet_SModule &reply) override;

private:
	RecvParser_SModule *parser_;
};

#endif
