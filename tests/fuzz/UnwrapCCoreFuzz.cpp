/* Replies of the secure-element card channel: APDU responses and raw bytes. */
#include "COSAPI/CommandChannel/CmdProtocal_CCore.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/ProtocalParam_CCore.h"
#include "UnwrapHarness.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static CmdProtocal_CCore framing;
	static ProtocalParam_CCore param;
	// Only UKeyEx and BinStream sets are tried on this channel; the static harness builds them
	// once and feeds each input plain and with the key armed.
	static UnwrapHarness harness(framing, &param,
				     { replySet<CmdSet_UKeyEx>(), replySet<CmdSet_BinStream>() });
	harness.feed(data, size);
	return 0;
}
