/* The device operations of the serial fingerprint modules, shared by the
 * four families' device APIs: each API object owns one, hands it its status
 * parser and feature decoder (if it has them), and picks the operations its
 * family offers. The family's profile says which exchange and time-out
 * every command takes. The transport belongs to the connection. */
#ifndef COSAPI_DEVICEAPI_SERIALFPMODULEDEVOPS_H
#define COSAPI_DEVICEAPI_SERIALFPMODULEDEVOPS_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/COSAPIType.h"
#include "COSAPI/COSDeviceContext.h"
#include "COSAPI/DeviceAPI/FPModuleAdapterLink.h"
#include "COSAPI/DeviceAPI/SerialFPModuleProfile.h"

class BaseAPIEx_SerialFPModule;
class CmdSet;
class CmdSet_SModule;
class COSFeature_FPModule;
class RecvParser_SModule;

class SerialFPModuleDevOps
{
public:
	enum class Channel { Plain, Active };

	SerialFPModuleDevOps(BaseAPIEx_SerialFPModule *transport,
			     const SerialFPModuleProfile &profile);

	void setParser(RecvParser_SModule *parser) { parser_ = parser; }
	void setFeature(COSFeature_FPModule *feature) { feature_ = feature; }
	/* The module value pair of modules that do not report it. */
	void setModuleValues(uint32_t first, uint32_t second)
	{
		moduleValueA_ = first;
		moduleValueB_ = second;
	}

	/* mask: the object's supported request flags. */
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags, _COSAPI_DevInfo *info,
			     uint32_t mask);
	COSRet initdevice(void *handle, void *context, const unsigned char *path, size_t length,
			  _COSAPI_COSTYPE costype);
	COSRet setCommCryptKey(void *handle, void *context, const unsigned char *key,
			       size_t length);
	COSRet importCommCryptKey(void *handle, void *context, const unsigned char *data,
				  size_t length);
	COSRet signWithSM2(void *handle, void *context, const unsigned char *data, size_t length,
			   unsigned char *signature, size_t *signatureLength);
	COSRet formatDevice(void *handle, void *context);
	COSRet clearUserCOS(void *handle, void *context);
	/* Selector 1 switches; every other one is ARGUMENTBAD. */
	COSRet toLoader(void *handle, void *context, int mode);
	COSRet fpModuleToLoader(void *handle, void *context);
	COSRet switchSerialParameter(void *handle, void *context, uint32_t baudRate);
	COSRet writeSN(void *handle, void *context, const unsigned char *data, size_t length);
	COSRet calibrate(void *handle, void *context);
	COSRet sendCommand(void *handle, void *context, const unsigned char *data, size_t length,
			   unsigned char *output, size_t *outputLength);
	COSRet sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type,
			     const unsigned char *data, size_t length, unsigned char *output,
			     size_t *outputLength);

private:
	/* The context an exchange runs with: the caller's, or a copy with the
	 * exchange's time-out. */
	COSRet exchangeContext(const void *context, const SerialFPModuleExchange &exchange,
			       _cosDeviceContext &local, const _cosDeviceContext *&use) const;
	/* One composed request: exchange, then map the status. */
	COSRet exchange(void *handle, const _cosDeviceContext *context,
			const SerialFPModuleExchange &how, Channel channel,
			const CmdSet_SModule &request, CmdSet_SModule &reply);
	/* Compose, exchange, map. Refuses a missing transport or parser first. */
	COSRet run(void *handle, void *context, unsigned char command, const unsigned char *data,
		   size_t length, const SerialFPModuleExchange &exchange, Channel channel,
		   CmdSet_SModule &reply);
	/* Stores the key and points the active channel at it. */
	COSRet arm(const unsigned char *key, size_t length);

	BaseAPIEx_SerialFPModule *transport_;
	SerialModuleLink link_;
	const SerialFPModuleProfile &profile_;
	RecvParser_SModule *parser_ = nullptr;
	COSFeature_FPModule *feature_ = nullptr;
	uint32_t moduleValueA_ = 0;
	uint32_t moduleValueB_ = 0;
};

#endif
