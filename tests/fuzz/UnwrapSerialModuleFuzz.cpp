/* Replies of the serial fingerprint-module channel: bare module frames,
 * and the sync bytes the adapter looks for in the stream. */
#include "COSAPI/CommandChannel/CmdProtocal_SerialFPModule.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModuleBin.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyBin.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialFPModule.h"
#include "UnwrapHarness.h"

using namespace fuzzsupport;

// This follows the lock-module file's pattern, with five reply sets and an extra byte-by-byte sync
// check.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static CmdProtocal_SerialFPModule framing;
	static ProtocalParam_SerialFPModule param;
	static UnwrapHarness harness(framing, &param,
				     { replySet<CmdSet_SModule>(), replySet<CmdSet_SModuleBin>(),
				       replySet<CmdSet_UKeyEx>(), replySet<CmdSet_UKeyBin>(),
				       replySet<CmdSet_BinStream>() });
	harness.feed(data, size);

	const ExactCopy in(data, size);
	framing.checkSyncBytes(in.data(), in.size());
	// checkSyncByte gets each byte with its position as the index, over at most the first 8 bytes.
	// A 3-byte input runs i = 0, 1, 2 only, so no byte past the copy's end is read.
	for (size_t i = 0; i < in.size() && i < 8; ++i)
		framing.checkSyncByte(in.data()[i], i);
	return 0;
}
