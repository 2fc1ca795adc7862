/* Replies of the plain serial channels (boot ROM 7361 and the simple
 * channel): the bytes go up as they came. */
#include "COSAPI/CommandChannel/CmdProtocal_Serial7361.h"
#include "COSAPI/CommandChannel/CmdProtocal_SerialSimple.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/ProtocalParam_Serial7361.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialSimple.h"
#include "UnwrapHarness.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static CmdProtocal_Serial7361 bootRom;
	static ProtocalParam_Serial7361 bootRomParam;
	static CmdProtocal_SerialSimple simple;
	static ProtocalParam_SerialSimple simpleParam;
	static UnwrapHarness bootRomHarness(bootRom, &bootRomParam,
					    { replySet<CmdSet_BinStream>() });
	static UnwrapHarness simpleHarness(simple, &simpleParam, { replySet<CmdSet_BinStream>() });
	bootRomHarness.feed(data, size);
	simpleHarness.feed(data, size);
	return 0;
}
