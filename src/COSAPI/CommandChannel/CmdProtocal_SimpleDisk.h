/* Framing of the simple-disk channel: a "CMDSET_QXW" command becomes the
 * transport's block-length byte, the vendor command block (FC, command,
 * parameters zero-filled to 16 bytes, or FC and command alone) and the
 * data-out bytes; the data-in comes back as it is. */
#ifndef COSAPI_COMMANDCHANNEL_CMDPROTOCAL_SIMPLEDISK_H
#define COSAPI_COMMANDCHANNEL_CMDPROTOCAL_SIMPLEDISK_H

#include "COSAPI/CommandChannel/CmdProtocal.h"

class CmdProtocal_SimpleDisk : public CmdProtocal
{
public:
	CmdProtocal_SimpleDisk() = default;
	~CmdProtocal_SimpleDisk() override;

	/* More than 14 parameter bytes: DATA_LEN_ERROR; another set:
	 * CMDSET_NOT_SUPPORT. Key and record are not read. */
	COSRet wrapCmd(const CmdCryptParam *key, ProtocalParam *param, const CmdSet *request,
		       unsigned char *out, size_t *outLength) override;
	/* All the bytes are the reply data. */
	COSRet unwrapCmd(const CmdCryptParam *key, ProtocalParam *param, const unsigned char *in,
			 size_t inLength, CmdSet *reply) override;
};

#endif
