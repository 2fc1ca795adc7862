/* Framing of the disk sector channel: a command set becomes the vendor
 * command block (its length as one byte, then the block) and, for a write
 * phase, one 512-byte command sector or the raw data; a received sector
 * becomes the reply set's status and data. With channel parameters the
 * sector (or raw data) is AES-256-ECB enciphered as a whole under their
 * 32-byte key.
 *
 * The Lumo and secure-disk framings are this framing with their own rule
 * set: which sets they carry and how strictly a disk command's data is
 * checked. */
#ifndef COSAPI_COMMANDCHANNEL_CMDPROTOCAL_SECTOR_H
#define COSAPI_COMMANDCHANNEL_CMDPROTOCAL_SECTOR_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/CommandChannel/CmdProtocal.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoSecretAllocator.h"

class CmdSet_Velaro;
class ProtocalParam_Sector;

class CmdProtocal_Sector : public CmdProtocal
{
public:
	struct Rules {
		/* Carries ready APDUs (CMDSET_UKEYBIN). */
		bool readyApdu = false;
		/* Lumo: a disk command without a set is taken in the read phase
		 * of sector mode, an idle sector is reported without a set, and
		 * data with length 0 is refused. */
		bool lumo = false;
	};

	explicit CmdProtocal_Sector(const Rules &rules);
	~CmdProtocal_Sector() override;

	/* CRC-16/KERMIT (reflected 0x1021, init 0, no final XOR); 0 for none. */
	static uint16_t crc16_calc(const unsigned char *data, size_t length);

	COSRet wrapCmd(const CmdCryptParam *key, ProtocalParam *param, const CmdSet *request,
		       unsigned char *out, size_t *outLength) override;
	/* The request bytes built (and enciphered) once. */
	COSRet wrapRequest(const CmdCryptParam *key, ProtocalParam *param, const CmdSet *request,
			   cosapi::crypto::SecretBytes &out) override;
	COSRet unwrapCmd(const CmdCryptParam *key, ProtocalParam *param, const unsigned char *in,
			 size_t inLength, CmdSet *reply) override;

private:
	using Bytes = cosapi::crypto::SecretBytes;

	COSRet wrapVelaro(const CmdCryptParam *key, const ProtocalParam_Sector &param,
			  const CmdSet_Velaro *request, Bytes &out) const;
	/* [BE16 n + 10] 55 AA 00 command 00 00 [BE16 n] data CRC, zero fill, trailer. */
	static COSRet framedSector(unsigned char command, const unsigned char *data, size_t length,
				   Bytes &sector);

	const Rules rules_;
};

#endif
