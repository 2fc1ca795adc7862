/* Replies of the serial lock-module channel: lock packets and the boot
 * loader's module frames. */
#include "COSAPI/CommandChannel/CmdProtocal_SerialLockFPModule.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_LockModule.h"
#include "COSAPI/CommandChannel/CmdSet_LockModuleBin.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialLockFPModule.h"
#include "UnwrapHarness.h"

using namespace fuzzsupport;

// Each input is handed to the harness, which offers it to the four reply sets listed below, and
// then straight to the framing's sync-byte check. The framing and parameter are static, so they
// persist from one input to the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static CmdProtocal_SerialLockFPModule framing;
	static ProtocalParam_SerialLockFPModule param;
	static UnwrapHarness harness(framing, &param,
				     { replySet<CmdSet_LockModule>(),
				       replySet<CmdSet_LockModuleBin>(), replySet<CmdSet_SModule>(),
				       replySet<CmdSet_BinStream>() });
	harness.feed(data, size);

	// The sync check reads from its own ExactCopy of the input rather than from data, and it runs
	// on every input whatever the harness made of it.
	const ExactCopy in(data, size);
	framing.checkSyncBytes(in.data(), in.size());
	return 0;
}
