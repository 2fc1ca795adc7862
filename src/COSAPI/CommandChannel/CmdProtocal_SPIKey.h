/* Framing of the SPI key channel: extended APDUs and raw bytes behind the
 * tag of the record (prefix, BE16 length, payload). The channel has no
 * cipher: the key record is ignored. */
#ifndef COSAPI_COMMANDCHANNEL_CMDPROTOCAL_SPIKEY_H
#define COSAPI_COMMANDCHANNEL_CMDPROTOCAL_SPIKEY_H

#include "COSAPI/CommandChannel/CmdProtocal.h"

class CmdSetApdu;
class CmdSet_BinStream;
class ProtocalParam_SPIKey;

class CmdProtocal_SPIKey : public CmdProtocal
{
public:
	CmdProtocal_SPIKey() = default;
	~CmdProtocal_SPIKey() override;

	/* param must be a ProtocalParam_SPIKey. */
	COSRet wrapCmd(const CmdCryptParam *key, ProtocalParam *param, const CmdSet *request,
		       unsigned char *out, size_t *outLength) override;
	/* in/inLength: prefix, length field and body as received. */
	COSRet unwrapCmd(const CmdCryptParam *key, ProtocalParam *param, const unsigned char *in,
			 size_t inLength, CmdSet *reply) override;

	static COSRet wrapCmd_UKeyEx(const ProtocalParam_SPIKey *param, const CmdSetApdu *request,
				     unsigned char *out, size_t *outLength);
	static COSRet wrapCmd_BinStream(const ProtocalParam_SPIKey *param,
					const CmdSet_BinStream *request, unsigned char *out,
					size_t *outLength);
	/* Status word = the last two body bytes, data = the bytes before. */
	static COSRet unwrapCmd_UKeyEx(const ProtocalParam_SPIKey *param, const unsigned char *in,
				       size_t inLength, CmdSetApdu *reply);
	static COSRet unwrapCmd_BinStream(const ProtocalParam_SPIKey *param,
					  const unsigned char *in, size_t inLength,
					  CmdSet_BinStream *reply);
};

#endif
