/* Framing of the Halbo module channel: a request is the transport's
 * block-length byte, a 16-byte vendor command block and, in the write
 * phase, one module frame; the read phase's data-in holds the reply frame,
 * followed by whatever the rest of the asked length brought. */
#ifndef COSAPI_COMMANDCHANNEL_CMDPROTOCAL_HALBOMODULE_H
#define COSAPI_COMMANDCHANNEL_CMDPROTOCAL_HALBOMODULE_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/CommandChannel/CmdProtocal.h"

class CmdSet_SModule;
class CmdSet_SModuleBin;
class ProtocalParam_HalboModule;

class CmdProtocal_HalboModule : public CmdProtocal
{
public:
	CmdProtocal_HalboModule() = default;
	~CmdProtocal_HalboModule() override;

	/* Sets "CMDSET_SMODULE" and "CMDSET_SMODULEBIN"; param must be a
	 * ProtocalParam_HalboModule, its phase flag picks the command block. */
	COSRet wrapCmd(const CmdCryptParam *key, ProtocalParam *param, const CmdSet *request,
		       unsigned char *out, size_t *outLength) override;
	/* Built once, straight into out. */
	COSRet wrapRequest(const CmdCryptParam *key, ProtocalParam *param, const CmdSet *request,
			   cosapi::crypto::SecretBytes &out) override;
	COSRet unwrapCmd(const CmdCryptParam *key, ProtocalParam *param, const unsigned char *in,
			 size_t inLength, CmdSet *reply) override;

	/* CRC-16/KERMIT of the module frames; 0 for no bytes. */
	static uint16_t crc16_calc(const unsigned char *data, size_t length);

	static COSRet wrapCmd_SModule(const CmdCryptParam *key, const ProtocalParam_HalboModule *param,
				      const CmdSet_SModule *request, unsigned char *out,
				      size_t *outLength);
	static COSRet wrapCmd_SModuleBin(const ProtocalParam_HalboModule *param,
					 const CmdSet_SModuleBin *request, unsigned char *out,
					 size_t *outLength);
	static COSRet unwrapCmd_SModule(const CmdCryptParam *key, const unsigned char *in,
					size_t inLength, CmdSet_SModule *reply);
	static COSRet unwrapCmd_SModuleBin(const unsigned char *in, size_t inLength,
					   CmdSet_SModuleBin *reply);
};

#endif
