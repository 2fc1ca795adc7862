/* Replies of the vendor-class USB (WBF) channel: tagged module frames,
 * APDUs and raw bytes, and bare lock packets. */
#include "COSAPI/CommandChannel/CmdProtocal_WBFKey.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_LockModule.h"
#include "COSAPI/CommandChannel/CmdSet_LockModuleBin.h"
#include "COSAPI/CommandChannel/CmdSet_PureBinStream.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModuleBin.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx2.h"
#include "COSAPI/CommandChannel/CmdSet_UartUKeyEx.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"
#include "UnwrapHarness.h"

using namespace fuzzsupport;

// One harness offers each input to nine reply sets: module frames, APDU sets, raw streams and bare
// lock packets.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static CmdProtocal_WBFKey framing;
	static ProtocalParam_WBFKey param;
	// The harness is static, so it is built once with this set list and reused for every input.
	static UnwrapHarness harness(
		framing, &param,
		{ replySet<CmdSet_SModule>(), replySet<CmdSet_SModuleBin>(),
		  replySet<CmdSet_UKeyEx>(), replySet<CmdSet_UKeyEx2>(),
		  replySet<CmdSet_UartUKeyEx>(), replySet<CmdSet_BinStream>(),
		  replySet<CmdSet_PureBinStream>(), replySet<CmdSet_LockModule>(),
		  replySet<CmdSet_LockModuleBin>() });
	// Unlike the two serial module files, no sync-byte check follows, so the harness is the only
	// code here that sees the input.
	harness.feed(data, size);
	return 0;
}
