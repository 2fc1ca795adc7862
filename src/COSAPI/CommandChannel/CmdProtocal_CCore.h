/* Framing of the secure-element TF card: the card takes extended APDUs and
 * raw bytes as they are and answers with data followed by the status word.
 * Neither the channel parameters nor the framing record are read. */
#ifndef COSAPI_COMMANDCHANNEL_CMDPROTOCAL_CCORE_H
#define COSAPI_COMMANDCHANNEL_CMDPROTOCAL_CCORE_H

#include "COSAPI/CommandChannel/CmdProtocal.h"

class CmdSet_BinStream;
class CmdSet_UKeyEx;
class ProtocalParam_CCore;

class CmdProtocal_CCore : public CmdProtocal
{
public:
	CmdProtocal_CCore() = default;
	~CmdProtocal_CCore() override;

	/* "CMDSET_UKEYEX" and "CMDSET_BINSTREAM" only. */
	COSRet wrapCmd(const CmdCryptParam *key, ProtocalParam *param, const CmdSet *request,
		       unsigned char *out, size_t *outLength) override;
	/* APDU replies: fewer than two bytes is RECEIVE_DATA_INVALID; the status
	 * word is stored before the data are delivered, and is not judged. */
	COSRet unwrapCmd(const CmdCryptParam *key, ProtocalParam *param, const unsigned char *in,
			 size_t inLength, CmdSet *reply) override;

	COSRet wrapCmd_UKeyEx(const CmdCryptParam *key, ProtocalParam_CCore *param,
			      const CmdSet_UKeyEx *request, unsigned char *out, size_t *outLength);
	COSRet wrapCmd_BinStream(const CmdCryptParam *key, ProtocalParam_CCore *param,
				 const CmdSet_BinStream *request, unsigned char *out,
				 size_t *outLength);
	COSRet unwrapCmd_UKeyEx(const CmdCryptParam *key, ProtocalParam_CCore *param,
				const unsigned char *in, size_t inLength, CmdSet_UKeyEx *reply);
	COSRet unwrapCmd_BinStream(const CmdCryptParam *key, ProtocalParam_CCore *param,
				   const unsigned char *in, size_t inLength,
				   CmdSet_BinStream *reply);
};

#endif
