/*
 * Builds 7361 boot ROM command frames into a vector and finds the data in a reply. The reply's
 * data is returned as a view into the caller's bytes, so it lives only as long as they do.
 */
#include "COSAPI/DeviceAPI/Loader/Rom7361Frame.h"

#include "COSAPI/DeviceAPI/Loader/Rom7361Wire.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

namespace cosapi {
namespace rom7361 {

COSRet compose_cmd(uint8_t opcode, uint16_t offset, uint16_t asked, const unsigned char *data,
		   size_t length, std::vector<unsigned char> &out)
{
	if (!data && length)
		return COS_ARGUMENTBAD;
	if (length > 0xFFFF)
		return COS_DATA_LEN_ERROR;
	// Sized to exactly 6 + length before writing, so the bounded writer has room for the whole
	// frame.
	out.assign(kCommandHeader + length, 0);
	ByteWriter w(out.data(), out.size());
	// Example: a memory read with no data sends the asked 512 in the length field. A 4-byte write
	// sends 4, whatever asked is.
	const uint16_t field = length ? static_cast<uint16_t>(length) : asked;
	if (!w.u8(kLead) || !w.u8(opcode) || !w.be16(offset) || !w.be16(field) ||
	    !w.bytes(data, length))
		return COS_DATA_LEN_ERROR;
	return COS_OK;
}

COSRet parse_cmd_recv(const unsigned char *in, size_t inLength, const unsigned char *&data,
		      size_t &dataLength)
{
	// A null input reads as empty and so fails the length read.
	ByteReader r(in, in ? inLength : 0);
	uint16_t length = 0;
	const uint8_t *body = nullptr;
	// The first two bytes are skipped unread, and any bytes after the stated length are ignored.
	if (!r.skip(kReplyLengthOffset) || !r.be16(length) || !r.view(length, body))
		return COS_RECEIVE_DATA_INVALID;
	data = body;
	dataLength = length;
	return COS_OK;
}

} /* namespace rom7361 */
} /* namespace cosapi */
