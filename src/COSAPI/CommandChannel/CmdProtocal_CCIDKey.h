/* Framing of the CCID key channel: the reader carries APDUs unchanged, so
 * a request is the set's APDU (or raw bytes) and a reply is data followed by
 * the status word. */
#ifndef COSAPI_COMMANDCHANNEL_CMDPROTOCAL_CCIDKEY_H
#define COSAPI_COMMANDCHANNEL_CMDPROTOCAL_CCIDKEY_H

#include "COSAPI/CommandChannel/CmdProtocal.h"

class CmdSetApdu;
class CmdSet_BinStream;

class CmdProtocal_CCIDKey : public CmdProtocal
{
public:
	CmdProtocal_CCIDKey() = default;
	~CmdProtocal_CCIDKey() override;

	/* "CMDSET_UKEY", "CMDSET_UKEYEX" and "CMDSET_BINSTREAM"; the key is
	 * not used, the record must be present. */
	COSRet wrapCmd(const CmdCryptParam *key, ProtocalParam *param, const CmdSet *request,
		       unsigned char *out, size_t *outLength) override;
	/* APDU sets: fewer than two bytes is RECEIVE_DATA_INVALID; the status
	 * word is stored, not judged. Raw bytes go up whole. */
	COSRet unwrapCmd(const CmdCryptParam *key, ProtocalParam *param, const unsigned char *in,
			 size_t inLength, CmdSet *reply) override;

	static COSRet wrapCmd_Apdu(const CmdSetApdu *request, unsigned char *out,
				   size_t *outLength);
	static COSRet wrapCmd_BinStream(const CmdSet_BinStream *request, unsigned char *out,
					size_t *outLength);
	static COSRet unwrapCmd_Apdu(const unsigned char *in, size_t inLength, CmdSetApdu *reply);
	static COSRet unwrapCmd_BinStream(const unsigned char *in, size_t inLength,
					  CmdSet_BinStream *reply);
};

#endif
