/* Data-in of the disk sector channel: an answer sector (or raw data) as the
 * disk sent it, through the Lumo and the secure-disk framings, plain and
 * under sector key A, in framed and raw mode, into every set they take. */
#include "COSAPI/CommandChannel/BaseAPIEx_LumoKV.h"
#include "COSAPI/CommandChannel/CmdProtocal_Lumo.h"
#include "COSAPI/CommandChannel/CmdProtocal_SafeDisk.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_UKey.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyBin.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/CmdSet_Velaro.h"
#include "COSAPI/CommandChannel/ProtocalParam_Lumo.h"
#include "FuzzInput.h"

using namespace fuzzsupport;

namespace {

template<typename T>
void feedSet(CmdProtocal &framing, const CmdCryptParam *key, ProtocalParam_Lumo &param,
	     const ExactCopy &in)
{
	static T buffered;
	static T bare;
	buffered.resetInData();
	const COSRet ret = framing.unwrapCmd(key, &param, in.data(), in.size(), &buffered);
	if (ret == COS_OK)
		require(buffered.getResponseLength() <= in.size());
	framing.unwrapCmd(key, &param, in.data(), in.size(), &bare);
}

} /* namespace */

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static CmdProtocal_Lumo lumo;
	static CmdProtocal_SafeDisk safe;
	static BaseAPIEx_LumoKV adapter;
	const ExactCopy in(data, size);
	CmdProtocal *framings[] = { &lumo, &safe };
	const CmdCryptParam *keys[] = { nullptr, adapter.getCryptParam() };
	for (CmdProtocal *framing : framings) {
		for (const CmdCryptParam *key : keys) {
			for (bool raw : { false, true }) {
				ProtocalParam_Lumo param;
				param.rawMode = raw;
				feedSet<CmdSet_Velaro>(*framing, key, param, in);
				feedSet<CmdSet_UKey>(*framing, key, param, in);
				feedSet<CmdSet_UKeyEx>(*framing, key, param, in);
				feedSet<CmdSet_UKeyBin>(*framing, key, param, in);
				feedSet<CmdSet_BinStream>(*framing, key, param, in);
				framing->unwrapCmd(key, &param, in.data(), in.size(), nullptr);
			}
		}
	}
	return 0;
}
