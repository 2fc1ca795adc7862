/*
 * Encodes CMDSET_SIMPLEST requests for the mock SPI bridge, and splits each reply into a status
 * byte and the data after it. The set's form decides the request layout. wrapCmd follows the
 * two-call pattern, in which a null out returns only the needed length.
 */
#include "COSAPI/CommandChannel/CmdProtocal_USBMockSPI.h"

#include <cstring>

#include "COSAPI/CommandChannel/CmdSet_Simplest.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

CmdProtocal_USBMockSPI::~CmdProtocal_USBMockSPI() = default;

COSRet CmdProtocal_USBMockSPI::wrapCmd(const CmdCryptParam *, ProtocalParam *,
				       const CmdSet *request, unsigned char *out,
				       size_t *outLength)
{
	if (!request || !outLength)
		return COS_ARGUMENTBAD;
	const CmdSet_Simplest *simplest = request->as<CmdSet_Simplest>();
	if (!simplest)
		return COS_CMDSET_NOT_SUPPORT;

	const size_t value = simplest->getLengthOrValue();
	size_t needed = 1;
	size_t dataLength = 0;
	// Example: the data form with 5 bytes needs 8 (command, 00 05, data), and the value form with
	// 0x1234 needs 3 (command, 12 34). Any other form sends the command byte alone.
	switch (simplest->getForm()) {
	case CmdSet_Simplest::kFormData:
		if (value && !simplest->getData())
			return COS_ARGUMENTBAD;
		/* The length field would carry only the low 16 bits. */
		if (value > 0xFFFF)
			return COS_DATA_LEN_ERROR;
		dataLength = value;
		needed = 3 + dataLength;
		break;
	case CmdSet_Simplest::kFormValue:
		/* Same field: a value that would wrap is refused. */
		if (value > 0xFFFF)
			return COS_DATA_LEN_ERROR;
		needed = 3;
		break;
	default:
		break;
	}
	if (!out) {
		*outLength = needed;
		return COS_OK;
	}
	if (*outLength < needed)
		return COS_BUFFER_TOO_SMALL;
	out[0] = simplest->getCommand();
	// needed reaches 3 only in the two forms that carry the BE16 field.
	if (needed >= 3) {
		out[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
		out[2] = static_cast<unsigned char>(value & 0xFF);
	}
	if (dataLength)
		std::memcpy(out + 3, simplest->getData(), dataLength);
	*outLength = needed;
	return COS_OK;
}

COSRet CmdProtocal_USBMockSPI::unwrapCmd(const CmdCryptParam *, ProtocalParam *,
					 const unsigned char *in, size_t inLength, CmdSet *reply)
{
	if (!in)
		return COS_ARGUMENTBAD;
	// The checks run in this order, so a null in is reported before a null reply, and an empty
	// reply is reported before a null set.
	if (inLength == 0)
		return COS_RECEIVE_DATA_INVALID;
	if (!reply)
		return COS_ARGUMENTBAD;
	CmdSet_Simplest *simplest = reply->as<CmdSet_Simplest>();
	if (!simplest)
		return COS_CMDSET_NOT_SUPPORT;
	cosapi::ByteReader reader(in, inLength);
	uint8_t status = 0;
	if (!reader.u8(status))
		return COS_RECEIVE_DATA_INVALID;
	simplest->setStatus(status);
	const size_t dataLength = reader.remaining();
	const uint8_t *data = nullptr;
	if (!reader.view(dataLength, data))
		return COS_RECEIVE_DATA_INVALID;
	// When the reply holds only the status byte, the set gets a null pointer and a zero length,
	// not a pointer past the end.
	return reply->deliverResponse(dataLength ? data : nullptr, dataLength);
}
