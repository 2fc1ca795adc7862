/* Replies of the Taveno channel: checksummed frames with a frame status,
 * into APDU and raw reply sets. */
#include "COSAPI/CommandChannel/CmdProtocal_7362Taveno.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/ProtocalParam_7362Taveno.h"
#include "UnwrapHarness.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static CmdProtocal_7362Taveno framing;
	static ProtocalParam_7362Taveno param;
	static UnwrapHarness harness(framing, &param,
				     { replySet<CmdSet_UKeyEx>(), replySet<CmdSet_BinStream>() });
	harness.feed(data, size);
	return 0;
}
