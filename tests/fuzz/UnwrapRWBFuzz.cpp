/* Replies of the RWB boot-ROM channel: one line of hex text that decodes
 * to data and a status word. */
#include "COSAPI/CommandChannel/CmdProtocal_SerialRWB.h"
#include "COSAPI/CommandChannel/CmdSet_RWBBinCmd.h"
#include "COSAPI/CommandChannel/CmdSet_RWBTextCmd.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialRWB.h"
#include "UnwrapHarness.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static CmdProtocal_SerialRWB framing;
	static ProtocalParam_SerialRWB param;
	static UnwrapHarness harness(framing, &param,
				     { replySet<CmdSet_RWBTextCmd>(), replySet<CmdSet_RWBBinCmd>() });
	harness.feed(data, size);
	return 0;
}
