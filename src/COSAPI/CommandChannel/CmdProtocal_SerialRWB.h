/* Framing of the RWB boot-ROM channel: one text line each way. A request is
 * 'U', the command (text as it is, binary as upper-case hex) and a line
 * feed; a reply is 'U', hex text and a line feed, the decoded bytes ending
 * in a status word (first byte high). */
#ifndef COSAPI_COMMANDCHANNEL_CMDPROTOCAL_SERIALRWB_H
#define COSAPI_COMMANDCHANNEL_CMDPROTOCAL_SERIALRWB_H

#include "COSAPI/CommandChannel/CmdProtocal.h"

class CmdProtocal_SerialRWB : public CmdProtocal
{
public:
	CmdProtocal_SerialRWB() = default;
	~CmdProtocal_SerialRWB() override;

	/* Takes CMDSET_RWBTEXTCMD and CMDSET_RWBBINCMD; key and record are
	 * not read. */
	COSRet wrapCmd(const CmdCryptParam *key, ProtocalParam *param, const CmdSet *request,
		       unsigned char *out, size_t *outLength) override;
	/* Stores the status word in the set and delivers the bytes before it. */
	COSRet unwrapCmd(const CmdCryptParam *key, ProtocalParam *param, const unsigned char *in,
			 size_t inLength, CmdSet *reply) override;
};

#endif
