/* Framing of the serial lock-module channel: EF01 lock packets on a UART,
 * and the module commands of the lock boot loader in a frame of the same
 * outer shape (EF 01 FF FF 00 00, id 00, BE16 body length + 2, body,
 * CRC-16/KERMIT of the body). Nothing is ever encrypted here. */
#ifndef COSAPI_COMMANDCHANNEL_CMDPROTOCAL_SERIALLOCKFPMODULE_H
#define COSAPI_COMMANDCHANNEL_CMDPROTOCAL_SERIALLOCKFPMODULE_H

#include <cstdint>

#include "COSAPI/CommandChannel/CmdProtocal.h"

class CmdProtocal_SerialLockFPModule : public CmdProtocal
{
public:
	CmdProtocal_SerialLockFPModule() = default;
	~CmdProtocal_SerialLockFPModule() override;

	/* 2 (EF 01). */
	COSRet getSyncByteLen(size_t *count) override;
	/* 0 when data starts with EF 01; anything else is ARGUMENTBAD. */
	COSRet checkSyncBytes(const unsigned char *data, size_t length) override;

	/* Sets: "CMDSET_LOCKMODULE", "CMDSET_LOCKMODULEBIN", "CMDSET_SMODULE",
	 * "CMDSET_BINSTREAM". The key is ignored. */
	COSRet wrapCmd(const CmdCryptParam *key, ProtocalParam *param, const CmdSet *request,
		       unsigned char *out, size_t *outLength) override;
	/* Every length field is checked against the bytes received. */
	COSRet unwrapCmd(const CmdCryptParam *key, ProtocalParam *param, const unsigned char *in,
			 size_t inLength, CmdSet *reply) override;

	/* CRC-16/KERMIT, as on the wire. */
	static uint16_t crc16_calc(const unsigned char *data, size_t length);
};

#endif
