/*
 * Frames requests for a CCID reader channel and reads its replies. Each public call checks that
 * the framing record is the CCID kind, then dispatches on the command set's type to a static
 * helper. APDU sets are serialized by wrapout::emitApdu, and raw streams by emitBinStream. Replies
 * go either to the status-word splitter or straight to the stream set. The static helpers keep no
 * state, which is why CmdProtocal_CCore calls them directly.
 */
#include "COSAPI/CommandChannel/CmdProtocal_CCIDKey.h"
#include "COSAPI/CommandChannel/StatusWordReply.h"

#include "COSAPI/CommandChannel/CCIDKeyWire.h"
#include "COSAPI/CommandChannel/CmdSetDispatch.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_UKey.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/ProtocalParam_CCIDKey.h"
#include "COSAPI/CommandChannel/WrapOutput.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

using cosapi::cmdset::on;

namespace wrapout = cosapi::wrapout;

CmdProtocal_CCIDKey::~CmdProtocal_CCIDKey() = default;

COSRet CmdProtocal_CCIDKey::wrapCmd(const CmdCryptParam *, ProtocalParam *param,
				    const CmdSet *request, unsigned char *out, size_t *outLength)
{
	// A null or foreign framing record fails because dynamic_cast yields null for both. Only the
	// record's type is checked; its contents are never read.
	if (!request || !outLength || !dynamic_cast<ProtocalParam_CCIDKey *>(param))
		return COS_ARGUMENTBAD;
	/* CmdSet_UKeyEx's serializer writes its own (extended) layout, so one
	 * wrapper serves both APDU sets. */
	return cosapi::cmdset::dispatch(
		*request,
		on<CmdSet_UKey>([&](auto *set) { return wrapCmd_Apdu(set, out, outLength); }),
		on<CmdSet_UKeyEx>([&](auto *set) { return wrapCmd_Apdu(set, out, outLength); }),
		on<CmdSet_BinStream>([&](auto *set) {
			return wrapCmd_BinStream(set, out, outLength);
		}));
}

COSRet CmdProtocal_CCIDKey::unwrapCmd(const CmdCryptParam *, ProtocalParam *param,
				      const unsigned char *in, size_t inLength, CmdSet *reply)
{
	if (!reply || !dynamic_cast<ProtocalParam_CCIDKey *>(param))
		return COS_ARGUMENTBAD;
	return cosapi::cmdset::dispatch(
		*reply,
		on<CmdSet_UKey>([&](auto *set) { return unwrapCmd_Apdu(in, inLength, set); }),
		on<CmdSet_UKeyEx>([&](auto *set) { return unwrapCmd_Apdu(in, inLength, set); }),
		on<CmdSet_BinStream>([&](auto *set) {
			return unwrapCmd_BinStream(in, inLength, set);
		}));
}

COSRet CmdProtocal_CCIDKey::wrapCmd_Apdu(const CmdSetApdu *request, unsigned char *out,
					 size_t *outLength)
{
	if (!request || !outLength)
		return COS_ARGUMENTBAD;
	// The set's own serialization decides the byte layout, so UKey and UKeyEx share this one path.
	return wrapout::emitApdu(*request, out, outLength);
}

COSRet CmdProtocal_CCIDKey::wrapCmd_BinStream(const CmdSet_BinStream *request,
					      unsigned char *out, size_t *outLength)
{
	return wrapout::emitBinStream(request, out, outLength);
}

// The key and the record are not needed here, so the CCore framing can reuse this helper.
COSRet CmdProtocal_CCIDKey::unwrapCmd_Apdu(const unsigned char *in, size_t inLength,
					   CmdSetApdu *reply)
{
	if (!in || !reply)
		return COS_ARGUMENTBAD;
	// The trailing two bytes become the status word, and everything before them becomes the reply
	// data.
	return cosapi::deliverStatusWordReply(in, inLength, *reply);
}

COSRet CmdProtocal_CCIDKey::unwrapCmd_BinStream(const unsigned char *in, size_t inLength,
						CmdSet_BinStream *reply)
{
	if (!in || !reply)
		return COS_ARGUMENTBAD;
	// No status word is split off; the stream set receives every byte as it arrived.
	return reply->deliverResponse(in, inLength);
}
