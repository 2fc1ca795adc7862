/* Data-in of the mass-storage module channel: a module frame followed by
 * whatever else the asked length brought. */
#include "COSAPI/CommandChannel/CmdProtocal_HalboModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModuleBin.h"
#include "COSAPI/CommandChannel/ProtocalParam_HalboModule.h"
#include "UnwrapHarness.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static CmdProtocal_HalboModule framing;
	static ProtocalParam_HalboModule param;
	static UnwrapHarness harness(framing, &param,
				     { replySet<CmdSet_SModule>(), replySet<CmdSet_SModuleBin>() });
	harness.feed(data, size);
	return 0;
}
