#include "COSAPI/CommandChannel/CmdProtocal_CCore.h"

#include "COSAPI/CommandChannel/CmdProtocal_CCIDKey.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/ProtocalParam_CCore.h"

/* The card speaks the same plain APDU form as a CCID reader's card, so the
 * byte layout and the reply reading are that framing's. */

CmdProtocal_CCore::~CmdProtocal_CCore() = default;

COSRet CmdProtocal_CCore::wrapCmd(const CmdCryptParam *key, ProtocalParam *param,
				  const CmdSet *request, unsigned char *out, size_t *outLength)
{
	if (!request)
		return COS_ARGUMENTBAD;
	auto *ccoreParam = dynamic_cast<ProtocalParam_CCore *>(param);
	const std::string &name = request->getName();
	if (name == CmdSet_UKeyEx::kName) {
		const auto *set = request->as<CmdSet_UKeyEx>();
		return set ? wrapCmd_UKeyEx(key, ccoreParam, set, out, outLength)
			   : COS_CMDSET_NOT_SUPPORT;
	}
	if (name == CmdSet_BinStream::kName) {
		const auto *set = request->as<CmdSet_BinStream>();
		return set ? wrapCmd_BinStream(key, ccoreParam, set, out, outLength)
			   : COS_CMDSET_NOT_SUPPORT;
	}
	return COS_CMDSET_NOT_SUPPORT;
}

COSRet CmdProtocal_CCore::unwrapCmd(const CmdCryptParam *key, ProtocalParam *param,
				    const unsigned char *in, size_t inLength, CmdSet *reply)
{
	if (!reply)
		return COS_ARGUMENTBAD;
	auto *ccoreParam = dynamic_cast<ProtocalParam_CCore *>(param);
	const std::string &name = reply->getName();
	if (name == CmdSet_UKeyEx::kName) {
		auto *set = reply->as<CmdSet_UKeyEx>();
		return set ? unwrapCmd_UKeyEx(key, ccoreParam, in, inLength, set)
			   : COS_CMDSET_NOT_SUPPORT;
	}
	if (name == CmdSet_BinStream::kName) {
		auto *set = reply->as<CmdSet_BinStream>();
		return set ? unwrapCmd_BinStream(key, ccoreParam, in, inLength, set)
			   : COS_CMDSET_NOT_SUPPORT;
	}
	return COS_CMDSET_NOT_SUPPORT;
}

COSRet CmdProtocal_CCore::wrapCmd_UKeyEx(const CmdCryptParam *, ProtocalParam_CCore *,
					 const CmdSet_UKeyEx *request, unsigned char *out,
					 size_t *outLength)
{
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
	return CmdProtocal_CCIDKey::unwrapCmd_Apdu(in, inLength, reply);
}

COSRet CmdProtocal_CCore::unwrapCmd_BinStream(const CmdCryptParam *, ProtocalParam_CCore *,
					      const unsigned char *in, size_t inLength,
					      CmdSet_BinStream *reply)
{
	return CmdProtocal_CCIDKey::unwrapCmd_BinStream(in, inLength, reply);
}
