/* Framing of the serial fingerprint-module channel: bare module frames on a
 * UART, found in the byte stream by their four sync bytes. */
#ifndef COSAPI_COMMANDCHANNEL_CMDPROTOCAL_SERIALFPMODULE_H
#define COSAPI_COMMANDCHANNEL_CMDPROTOCAL_SERIALFPMODULE_H

#include <cstdint>
#include <vector>

#include "COSAPI/CommandChannel/CmdProtocal.h"

class CmdProtocal_SerialFPModule : public CmdProtocal
{
public:
	CmdProtocal_SerialFPModule() = default;
	~CmdProtocal_SerialFPModule() override;

	/* 4 (EF 01 FF FF). */
	COSRet getSyncByteLen(size_t *count) override;
	/* 0 when data starts with the sync bytes, else RECEIVE_DATA_INVALID. */
	COSRet checkSyncBytes(const unsigned char *data, size_t length) override;
	/* 0 when byte is the sync byte at position, else RECEIVE_DATA_INVALID. */
	COSRet checkSyncByte(unsigned char byte, size_t position) override;

	/* Sets: "CMDSET_SMODULE", "CMDSET_UKEYEX", "CMDSET_UKEYBIN" (module
	 * frame, encrypted when key is given), "CMDSET_SMODULEBIN" (ready
	 * frame plus CRC), "CMDSET_BINSTREAM" (bytes as they are). */
	COSRet wrapCmd(const CmdCryptParam *key, ProtocalParam *param, const CmdSet *request,
		       unsigned char *out, size_t *outLength) override;
	/* Built once, straight into out. */
	COSRet wrapRequest(const CmdCryptParam *key, ProtocalParam *param, const CmdSet *request,
			   cosapi::crypto::SecretBytes &out) override;
	COSRet unwrapCmd(const CmdCryptParam *key, ProtocalParam *param, const unsigned char *in,
			 size_t inLength, CmdSet *reply) override;

	/* CRC-16/KERMIT, as on the wire. */
	static uint16_t crc16_calc(const unsigned char *data, size_t length);
	/* CRC-16/ARC (reflected 0xA001, init 0); no framing here uses it. */
	static uint16_t crc16_ibm(const unsigned char *data, size_t length);
};

#endif
