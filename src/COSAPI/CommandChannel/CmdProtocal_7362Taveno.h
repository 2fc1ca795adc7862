/* Framing of the Taveno channel: an extended APDU ("CMDSET_UKEYEX") or raw
 * bytes ("CMDSET_BINSTREAM") behind a 12-byte checksummed header, padded
 * to whole blocks. Replies carry a frame status before the body; an APDU
 * reply's body ends in its status word. */
#ifndef COSAPI_COMMANDCHANNEL_CMDPROTOCAL_7362TAVENO_H
#define COSAPI_COMMANDCHANNEL_CMDPROTOCAL_7362TAVENO_H

#include <cstdint>
#include <vector>

#include "COSAPI/CommandChannel/CmdProtocal.h"

class CmdProtocal_7362Taveno : public CmdProtocal
{
public:
	CmdProtocal_7362Taveno() = default;
	~CmdProtocal_7362Taveno() override;

	/* The record must be a ProtocalParam_7362Taveno. A body longer than
	 * the 16-bit length field: DATA_LEN_ERROR. */
	COSRet wrapCmd(const CmdCryptParam *key, ProtocalParam *param, const CmdSet *request,
		       unsigned char *out, size_t *outLength) override;
	/* Frame status 4 is DEV_BUSY, which the adapter takes as "read
	 * again"; raw replies must echo the record's tag. */
	COSRet unwrapCmd(const CmdCryptParam *key, ProtocalParam *param, const unsigned char *in,
			 size_t inLength, CmdSet *reply) override;

	/* The 32-bit byte sum, inverted; with skipChecksum the bytes at the
	 * checksum's offset (10 and 11) are left out. */
	static uint32_t calc_checksum(const unsigned char *data, size_t length, bool skipChecksum);
	static uint32_t calc_checksum(const std::vector<unsigned char> &data, bool skipChecksum);

	/* The COSRet of a reply's frame status. */
	static COSRet frameStatus2COSRet(uint16_t status);
};

#endif
