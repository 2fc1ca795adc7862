/* Framing of the crypt-store block disk: its requests travel wholly in the
 * device context, so no command set has a wire form here. */
#ifndef COSAPI_COMMANDCHANNEL_CMDPROTOCAL_CCORECRYPTSTORE_H
#define COSAPI_COMMANDCHANNEL_CMDPROTOCAL_CCORECRYPTSTORE_H

#include "COSAPI/CommandChannel/CmdProtocal.h"

class CmdProtocal_CCoreCryptStore : public CmdProtocal
{
public:
	CmdProtocal_CCoreCryptStore() = default;
	~CmdProtocal_CCoreCryptStore() override;

	/* Null set ARGUMENTBAD, any other CMDSET_NOT_SUPPORT; nothing written. */
	COSRet wrapCmd(const CmdCryptParam *key, ProtocalParam *param, const CmdSet *request,
		       unsigned char *out, size_t *outLength) override;
	COSRet unwrapCmd(const CmdCryptParam *key, ProtocalParam *param, const unsigned char *in,
			 size_t inLength, CmdSet *reply) override;
};

#endif
