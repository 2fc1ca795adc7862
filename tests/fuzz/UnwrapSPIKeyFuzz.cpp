/* Replies of the SPI key channel: APDU replies and raw bytes behind the
 * tag. */
#include "COSAPI/CommandChannel/CmdProtocal_SPIKey.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/ProtocalParam_SPIKey.h"
#include "UnwrapHarness.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static CmdProtocal_SPIKey framing;
	static ProtocalParam_SPIKey param;
	static UnwrapHarness harness(framing, &param,
				     { replySet<CmdSet_UKeyEx>(), replySet<CmdSet_BinStream>() });
	harness.feed(data, size);
	return 0;
}
