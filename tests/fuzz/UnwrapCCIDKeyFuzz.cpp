/* Replies of the CCID key channel: APDU responses and raw bytes. */
#include "COSAPI/CommandChannel/CmdProtocal_CCIDKey.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_UKey.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/ProtocalParam_CCIDKey.h"
#include "UnwrapHarness.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static CmdProtocal_CCIDKey framing;
	static ProtocalParam_CCIDKey param;
	// Static, so the framing, parameters and the UKey, UKeyEx and BinStream sets persist across
	// inputs; each input runs through every set without and then with the channel key.
	static UnwrapHarness harness(framing, &param,
				     { replySet<CmdSet_UKey>(), replySet<CmdSet_UKeyEx>(),
				       replySet<CmdSet_BinStream>() });
	harness.feed(data, size);
	return 0;
}
