/*
 * Frames the secure-element card's traffic by reusing the CCID key framing unchanged. Each public
 * call dispatches UKeyEx and raw-stream sets to a per-set member function. Each of those forwards
 * to the matching static CmdProtocal_CCIDKey helper and ignores the key and the framing record.
 * CmdSet_UKey has no branch in either dispatch.
 */
#include "COSAPI/CommandChannel/CmdProtocal_CCore.h"

#include "COSAPI/CommandChannel/CmdProtocal_CCIDKey.h"
#include "COSAPI/CommandChannel/CmdSetDispatch.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/ProtocalParam_CCore.h"

using cosapi::cmdset::on;

/* The card speaks the same plain APDU form as a CCID reader's card, so the
 * byte layout and the reply reading are that framing's. */

CmdProtocal_CCore::~CmdProtocal_CCore() = default;

COSRet CmdProtocal_CCore::wrapCmd(const CmdCryptParam *key, ProtocalParam *param,
				  const CmdSet *request, unsigned char *out, size_t *outLength)
{
	if (!request)
		return COS_ARGUMENTBAD;
	// A null or foreign record yields a null pointer here, and it is still accepted. This differs
	// from the CCID framing, which rejects it. No helper below dereferences it.
	auto *ccoreParam = dynamic_cast<ProtocalParam_CCore *>(param);
	return cosapi::cmdset::dispatch(
		*request,
		on<CmdSet_UKeyEx>([&](auto *set) {
			return wrapCmd_UKeyEx(key, ccoreParam, set, out, outLength);
		}),
		on<CmdSet_BinStream>([&](auto *set) {
			return wrapCmd_BinStream(key, ccoreParam, set, out, outLength);
		}));
}

COSRet CmdProtocal_CCore::unwrapCmd(const CmdCryptParam *key, ProtocalParam *param,
				    const unsigned char *in, size_t inLength, CmdSet *reply)
{
	// Only the reply set is checked here; a null input buffer is rejected later by the CCID
	// helper.
	if (!reply)
		return COS_ARGUMENTBAD;
	auto *ccoreParam = dynamic_cast<ProtocalParam_CCore *>(param);
	return cosapi::cmdset::dispatch(
		*reply,
		on<CmdSet_UKeyEx>([&](auto *set) {
			return unwrapCmd_UKeyEx(key, ccoreParam, in, inLength, set);
		}),
		on<CmdSet_BinStream>([&](auto *set) {
			return unwrapCmd_BinStream(key, ccoreParam, in, inLength, set);
		}));
}

COSRet CmdProtocal_CCore::wrapCmd_UKeyEx(const CmdCryptParam *, ProtocalParam_CCore *,
					 const CmdSet_UKeyEx *request, unsigned char *out,
					 size_t *outLength)
{
	// The CCID helper takes any CmdSetApdu, so the UKeyEx set passes as its base. The helper also
	// performs the null and outLength checks that this wrapper skips.
	return CmdProtocal_CCIDKey::wrapCmd_Apdu(request, out, outLength);
}

COSRet CmdProtocal_CCore::wrapCmd_BinStream(const CmdCryptParam *, ProtocalParam_CCore *,
					    const CmdSet_BinStream *request, unsigned char *out,
					    size_t *outLength)
{
	return CmdProtocal_CCIDKey::wrapCmd_BinStream(request, out, outLength);
}

COSRet CmdProtocal_CCore::unwrapCmd_UKeyEx(const CmdCryptParam *, ProtocalParam_CCore *,
					   const unsigned char *in, size_t inLength,
					   CmdSet_UKeyEx *reply)
{
	// A reply shorter than two bytes, or a null buffer, is rejected inside the shared CCID helper.
	return CmdProtocal_CCIDKey::unwrapCmd_Apdu(in, inLength, reply);
}

COSRet CmdProtocal_CCore::unwrapCmd_BinStream(const CmdCryptParam *, ProtocalParam_CCore *,
					      const unsigned char *in, size_t inLength,
					      CmdSet_BinStream *reply)
{
	return CmdProtocal_CCIDKey::unwrapCmd_BinStream(in, inLength, reply);
}
