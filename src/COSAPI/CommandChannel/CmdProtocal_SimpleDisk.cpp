/*
 * Packs a CMDSET_QXW request into a block-length byte, the vendor command block and the data-out
 * bytes, and returns the reply bytes unchanged. Any other set is refused with CMDSET_NOT_SUPPORT.
 * wrapCmd follows the two-call pattern, in which a null out returns only the needed length.
 */
#include "COSAPI/CommandChannel/CmdProtocal_SimpleDisk.h"

#include <cstdint>
#include <cstring>

#include "COSAPI/CommandChannel/CmdSet_QXW.h"
#include "COSAPI/CommandChannel/SimpleDiskWire.h"

using namespace cosapi::simplediskwire;

CmdProtocal_SimpleDisk::~CmdProtocal_SimpleDisk() = default;

COSRet CmdProtocal_SimpleDisk::wrapCmd(const CmdCryptParam *, ProtocalParam *,
				       const CmdSet *request, unsigned char *out,
				       size_t *outLength)
{
	if (!request || !outLength)
		return COS_ARGUMENTBAD;
	const CmdSet_QXW *qxw = request->as<CmdSet_QXW>();
	if (!qxw)
		return COS_CMDSET_NOT_SUPPORT;
	if (qxw->getDataOutLength() && !qxw->getDataOut())
		return COS_ARGUMENTBAD;

	// Zero-initialized, so any parameter bytes the caller does not supply stay zero in the long
	// block.
	unsigned char block[kLongBlockLength] = {};
	block[0] = kVendorOpcode;
	block[1] = qxw->getCommand();
	size_t blockLength = kShortBlockLength;
	// The long block is used only when both a parameter pointer and a nonzero length are given.
	// Otherwise only the opcode and command byte go out.
	if (qxw->getParameters() && qxw->getParameterLength()) {
		if (qxw->getParameterLength() > kMaxParameters)
			return COS_DATA_LEN_ERROR;
		std::memcpy(block + kShortBlockLength, qxw->getParameters(),
			    qxw->getParameterLength());
		blockLength = kLongBlockLength;
	}

	const size_t dataLength = qxw->getDataOutLength();
	// Prevents 1 + blockLength + dataLength from wrapping around size_t.
	if (dataLength > SIZE_MAX - 1 - blockLength)
		return COS_DATA_LEN_ERROR;
	const size_t needed = 1 + blockLength + dataLength;
	if (!out) {
		*outLength = needed;
		return COS_OK;
	}
	if (*outLength < needed)
		return COS_BUFFER_TOO_SMALL;
	// The first byte tells the transport how long the command block is. The data-out bytes follow
	// the block.
	out[0] = static_cast<unsigned char>(blockLength);
	std::memcpy(out + 1, block, blockLength);
	if (dataLength)
		std::memcpy(out + 1 + blockLength, qxw->getDataOut(), dataLength);
	*outLength = needed;
	return COS_OK;
}

COSRet CmdProtocal_SimpleDisk::unwrapCmd(const CmdCryptParam *, ProtocalParam *,
					 const unsigned char *in, size_t inLength, CmdSet *reply)
{
	if (!reply || !in)
		return COS_ARGUMENTBAD;
	if (!reply->as<CmdSet_QXW>())
		return COS_CMDSET_NOT_SUPPORT;
	return reply->deliverResponse(in, inLength);
}
