/* Joined replies of the HID e-wallet channel: APDUs and raw bytes, plain
 * and deciphered under the channel key (length prefix and padding). */
#include "COSAPI/CommandChannel/CmdProtocal_HIDEWallet.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_UKey.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx_LittleEndian.h"
#include "COSAPI/CommandChannel/ProtocalParam_HIDEWallet.h"
#include "UnwrapHarness.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static CmdProtocal_HIDEWallet framing;
	static ProtocalParam_HIDEWallet param;
	static UnwrapHarness harness(framing, &param,
				     { replySet<CmdSet_UKey>(), replySet<CmdSet_UKeyEx>(),
				       replySet<CmdSet_UKeyEx_LittleEndian>(),
				       replySet<CmdSet_BinStream>() });
	harness.feed(data, size);
	return 0;
}
