/* Joined replies of the HID key channel: APDUs, module frames, lock
 * packets, reader replies and raw bytes. */
#include "COSAPI/CommandChannel/CmdProtocal_HIDKey.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_LockModuleBin.h"
#include "COSAPI/CommandChannel/CmdSet_Reader.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModuleBin.h"
#include "COSAPI/CommandChannel/CmdSet_UKey.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx_LittleEndian.h"
#include "COSAPI/CommandChannel/ProtocalParam_HIDKey.h"
#include "UnwrapHarness.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static CmdProtocal_HIDKey framing;
	static ProtocalParam_HIDKey param;
	// Eight reply sets; being static, they are built once, a buffered and a bare copy of each, and
	// the buffered ones are reset before every unwrap.
	static UnwrapHarness harness(
		framing, &param,
		{ replySet<CmdSet_UKey>(), replySet<CmdSet_UKeyEx>(),
		  replySet<CmdSet_UKeyEx_LittleEndian>(), replySet<CmdSet_SModule>(),
		  replySet<CmdSet_Reader>(), replySet<CmdSet_BinStream>(),
		  replySet<CmdSet_SModuleBin>(), replySet<CmdSet_LockModuleBin>() });
	// Each input is unwrapped 32 times: all sixteen sets with no key, then with the armed key;
	// only the buffered copies' delivered lengths are checked.
	harness.feed(data, size);
	return 0;
}
