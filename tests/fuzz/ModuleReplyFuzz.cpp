/* The module reply readers that fill the device information block (0xA1
 * information, 0xB7 value, 0xA7 product, 0xA9 firmware text, 0xFC chip id),
 * over reply data of any length. The reply set's buffer is larger than the
 * data, so the part past the data is made unreadable while they run.
 * Input: four flag bytes (big-endian request flags), reply data. */
#include <cstring>

#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/DeviceAPI/FPModuleDevReply.h"
#include "FuzzInput.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	Splitter split(data, size);
	uint32_t flags = 0;
	for (int i = 0; i < 4; ++i)
		flags = flags << 8 | split.byte();
	const ExactCopy body = split.rest();

	CmdSet_SModule reply;
	reply.resetInData();
	if (reply.deliverResponse(body.data(), body.size()) != COS_OK)
		return 0;
	const PoisonGuard guard(reply.getResponseData(), reply.getResponseLength(),
				CmdSet::kResponseCapacity);

	_COSAPI_DevInfo info;
	std::memset(&info, 0, sizeof info);
	FPModuleDevReply::moduleInfo(reply, flags, info);
	FPModuleDevReply::moduleValue(reply, info);
	FPModuleDevReply::productId(reply, info);
	FPModuleDevReply::firmwareVersion(reply, info);
	/* The firmware text must stay a C string. */
	require(std::memchr(info.firmwareVersion, 0, sizeof info.firmwareVersion) != nullptr);
	FPModuleDevReply::chipId(reply, info);

	unsigned char out[64];
	size_t outLength = sizeof out;
	FPModuleDevReply::copyOut(reply.getResponseData(), reply.getResponseLength(), out,
				  &outLength);
	return 0;
}
