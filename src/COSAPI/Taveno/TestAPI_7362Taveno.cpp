/*
 * Test calls for the Taveno device. writeIndexFile sends index records as part packets framed with
 * the index-file command word. getQuantumKeyUsage sends an SKF-style APDU, checks its status word
 * and reads one 32-bit figure from the reply. Both need a transport and presence_ to be set.
 */
#include "COSAPI/Taveno/TestAPI_7362Taveno.h"

#include <vector>

#include "COSAPI/CommandChannel/BaseAPIEx_7362Taveno.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/ProtocalParam_7362TavenoCustom.h"
#include "COSAPI/CommandChannel/RecvParser_SKF.h"
#include "COSAPI/CommandChannel/TavenoWire.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/Taveno/TavenoFrameRecord.h"

using namespace cosapi::tavenowire;

TestAPI_7362Taveno::TestAPI_7362Taveno(BaseAPIEx_7362Taveno *transport)
	: transport_(transport), presence_(std::make_unique<unsigned char>(0))
{
}

TestAPI_7362Taveno::~TestAPI_7362Taveno() = default;

COSRet TestAPI_7362Taveno::writeIndexFile(void *handle, void *context, unsigned char fileNumber,
					  uint16_t count, unsigned char *records)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	if (!presence_)
		return COS_RECVPARSER_INVALID;
	// A null record buffer, or a file number with bit 7 set, is rejected before anything is sent.
	if (!records || (fileNumber & 0x80))
		return COS_ARGUMENTBAD;
	// Zero records succeed without sending anything.
	if (count == 0)
		return COS_OK;
	// One framing record, and so one tag, serves every packet of this call.
	ProtocalParam_7362TavenoCustom record;
	COSRet ret = cosapi::taveno::fillFrameRecord(record, kCommandIndexFile);
	if (ret != COS_OK)
		return ret;

	// The first block number is fileNumber × count, cut to 16 bits, and each record then takes the
	// next number: file 2 with 3 records uses blocks 6, 7 and 8.
	uint16_t block = static_cast<uint16_t>(static_cast<uint32_t>(fileNumber) * count);
	std::vector<unsigned char> packet;
	for (size_t i = 0; i < count; ++i) {
		// Records are kIndexRecordSize bytes apart in the caller's buffer, and each is split into
		// kIndexPartCount parts.
		const unsigned char *data = records + kIndexRecordSize * i;
		size_t offset = 0;
		for (size_t part = 0; part < kIndexPartCount; ++part) {
			const size_t length = kIndexPartData[part];
			// Each packet has a 5-byte header: the block number big-endian, the part index, then
			// the part's length field big-endian. The part's data follows.
			packet.assign({ static_cast<unsigned char>(block >> 8),
					static_cast<unsigned char>(block),
					static_cast<unsigned char>(part),
					static_cast<unsigned char>(kIndexPartLengthField[part] >> 8),
					static_cast<unsigned char>(kIndexPartLengthField[part]) });
			packet.insert(packet.end(), data + offset, data + offset + length);
			offset += length;

			CmdSet_BinStream request;
			CmdSet_BinStream reply;
			ret = request.compose(packet.data(), packet.size());
			if (ret == COS_OK)
				ret = reply.resetInData();
			if (ret == COS_OK)
				ret = transport_->sendCommand(static_cast<DevHandle *>(handle),
							      static_cast<const _cosDeviceContext *>(
								      context),
							      nullptr, nullptr, &record, &request,
							      &reply);
			// The first failure ends the call; any packets already sent are not undone.
			if (ret != COS_OK)
				return ret;
		}
		++block;
	}
	return COS_OK;
}

COSRet TestAPI_7362Taveno::getQuantumKeyUsage(void *handle, void *context,
					      unsigned char keyIndex, uint32_t *usage)
{
	ProtocalParam_7362Taveno record;
	// The record is built before the argument checks, so CRYPTO_FAIL takes precedence over
	// BASEAPI_INVALID, RECVPARSER_INVALID and ARGUMENTBAD.
	COSRet ret = cosapi::taveno::fillFrameRecord(record, kCommandApdu);
	if (ret != COS_OK)
		return ret;
	if (!transport_)
		return COS_BASEAPI_INVALID;
	if (!presence_)
		return COS_RECVPARSER_INVALID;
	if (!usage)
		return COS_ARGUMENTBAD;
	const unsigned char data[1] = { keyIndex };
	CmdSet_UKeyEx request;
	CmdSet_UKeyEx reply;
	// APDU with CLA 0x80, P1 and P2 zero, and the key index as its only data byte.
	ret = request.compose(0x80, kQuantumKeyUsageIns, 0x00, 0x00, data, sizeof(data));
	if (ret == COS_OK)
		ret = reply.resetInData();
	if (ret == COS_OK)
		ret = transport_->sendCommand(static_cast<DevHandle *>(handle),
					      static_cast<const _cosDeviceContext *>(context),
					      nullptr, nullptr, &record, &request, &reply);
	// A non-success status word becomes an error through the SKF reply mapping before the data is
	// looked at.
	if (ret == COS_OK)
		ret = RecvParser_SKF::receiveData2COSRet(reply.getStatusWord());
	if (ret != COS_OK)
		return ret;
	cosapi::ByteReader r(reply.getResponseData(), reply.getResponseLength());
	uint32_t figure = 0;
	// The figure is the big-endian 32-bit value at offset 4, after four skipped bytes. A reply
	// shorter than kQuantumKeyUsageMinReply, or without those 8 bytes, is RECEIVE_DATA_INVALID and
	// leaves *usage unchanged.
	if (r.remaining() < kQuantumKeyUsageMinReply || !r.skip(4) || !r.be32(figure))
		return COS_RECEIVE_DATA_INVALID;
	*usage = figure;
	return COS_OK;
}
