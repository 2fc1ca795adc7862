/* Framing that sends a CMDSET_BINSTREAM's bytes as they are and hands the
 * received bytes back unchanged; the raw serial channels share it. */
#ifndef COSAPI_COMMANDCHANNEL_CMDPROTOCALPASSTHROUGH_H
#define COSAPI_COMMANDCHANNEL_CMDPROTOCALPASSTHROUGH_H

#include "COSAPI/CommandChannel/CmdProtocal.h"

class CmdProtocalPassThrough : public CmdProtocal
{
public:
	~CmdProtocalPassThrough() override;

	/* The key and the record are not read. */
	COSRet wrapCmd(const CmdCryptParam *key, ProtocalParam *param, const CmdSet *request,
		       unsigned char *out, size_t *outLength) override;
	COSRet unwrapCmd(const CmdCryptParam *key, ProtocalParam *param, const unsigned char *in,
			 size_t inLength, CmdSet *reply) override;

protected:
	CmdProtocalPassThrough() = default;
};

#endif
