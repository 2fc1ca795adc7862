/* Replies of the Bluetooth keyboard and printer channel: module replies,
 * ready module frames and raw bytes. */
#include "COSAPI/CommandChannel/CmdProtocal_Bluetooth.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModuleBin.h"
#include "COSAPI/CommandChannel/ProtocalParam_Bluetooth.h"
#include "UnwrapHarness.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static CmdProtocal_Bluetooth framing;
	static ProtocalParam_Bluetooth param;
	static UnwrapHarness harness(framing, &param,
				     { replySet<CmdSet_SModule>(), replySet<CmdSet_SModuleBin>(),
				       replySet<CmdSet_BinStream>() });
	harness.feed(data, size);
	return 0;
}
