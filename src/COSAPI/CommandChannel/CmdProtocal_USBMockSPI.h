/* Framing of the mock-SPI bridge: a "CMDSET_SIMPLEST" command goes out as
 * command byte, BE16 length and data (form 1), command byte and BE16 value
 * (form 2) or the command byte alone; the reply is a status byte followed by
 * the reply data. */
#ifndef COSAPI_COMMANDCHANNEL_CMDPROTOCAL_USBMOCKSPI_H
#define COSAPI_COMMANDCHANNEL_CMDPROTOCAL_USBMOCKSPI_H

#include "COSAPI/CommandChannel/CmdProtocal.h"

class CmdProtocal_USBMockSPI : public CmdProtocal
{
public:
	CmdProtocal_USBMockSPI() = default;
	~CmdProtocal_USBMockSPI() override;

	/* Form 1 data longer than a BE16 length can say: DATA_LEN_ERROR. */
	COSRet wrapCmd(const CmdCryptParam *key, ProtocalParam *param, const CmdSet *request,
		       unsigned char *out, size_t *outLength) override;
	/* No bytes: RECEIVE_DATA_INVALID. The status byte is stored, not
	 * judged. */
	COSRet unwrapCmd(const CmdCryptParam *key, ProtocalParam *param, const unsigned char *in,
			 size_t inLength, CmdSet *reply) override;
};

#endif
