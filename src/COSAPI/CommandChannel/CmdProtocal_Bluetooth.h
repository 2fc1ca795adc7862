/* Framing of the Bluetooth keyboard and printer: raw bytes as they are,
 * module commands in the fingerprint-module frame (encrypted when channel
 * parameters are given), and ready module frames with the CRC appended. */
#ifndef COSAPI_COMMANDCHANNEL_CMDPROTOCAL_BLUETOOTH_H
#define COSAPI_COMMANDCHANNEL_CMDPROTOCAL_BLUETOOTH_H

#include <cstdint>

#include "COSAPI/CommandChannel/CmdProtocal.h"

class CmdProtocal_Bluetooth : public CmdProtocal
{
public:
	CmdProtocal_Bluetooth() = default;
	~CmdProtocal_Bluetooth() override;

	/* CRC-16/KERMIT, as the module frame carries it. */
	static uint16_t crc16_calc(const unsigned char *data, size_t length);

	/* A frame over 102,400 bytes or the caller's room: BUFFER_TOO_SMALL. */
	COSRet wrapCmd(const CmdCryptParam *key, ProtocalParam *param, const CmdSet *request,
		       unsigned char *out, size_t *outLength) override;
	/* Module replies: CRC in the last two bytes, checked against the
	 * length field; a module command's reply is opened (decrypted under
	 * the channel parameters) into its status and data. */
	COSRet unwrapCmd(const CmdCryptParam *key, ProtocalParam *param, const unsigned char *in,
			 size_t inLength, CmdSet *reply) override;
};

#endif
