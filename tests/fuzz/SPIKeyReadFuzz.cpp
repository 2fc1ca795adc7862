/* The polling read phase of the SPI key adapter over a stand-in device
 * that streams the fuzz input: noise, broken and cut tags, length fields
 * past the data. Input: a selector byte (bit 0: raw bytes instead of an
 * APDU reply; bit 1: no time limit), then the byte stream. The stream
 * running out ends the read with a transport failure. */
#include "COSAPI/COSDeviceContext.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SPIKey.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/ProtocalParam_SPIKey.h"
#include "COSAPI/DeviceIo/CommUtility/Seams.h"
#include "FakeUsbTransport.h"
#include "FuzzInput.h"

using namespace fuzzsupport;

namespace {

/* The adapter pauses between polls; here no time passes but the fake's. */
class NoWaitClock : public cosapi::seam::Clock
{
public:
	void sleepUs(uint64_t microseconds) override { now_ += microseconds / 1000; }
	uint64_t nowMs() override { return now_; }

private:
	uint64_t now_ = 0;
};

template<typename Reply>
void readPhase(DevHandle *device, bool unlimited)
{
	static BaseAPIEx_SPIKey adapter(200);
	ProtocalParam_SPIKey param;
	if (unlimited)
		param.timeout = 0;
	Reply reply;
	reply.resetInData();
	_cosDeviceContext context{};
	const COSRet ret = adapter.sendInput(device, &context, nullptr, nullptr, &param, &reply);
	if (ret == COS_OK)
		require(reply.getResponseLength() <= 0xFFFF);
}

} /* namespace */

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static NoWaitClock clock;
	static cosapi::seam::Clock *previous = cosapi::seam::setClock(&clock);
	(void)previous;
	DevHandle *device = FakeUsbTransport::device();
	require(device != nullptr);

	Splitter split(data, size);
	const uint8_t selector = split.byte();
	const FakeUsbTransport::Feed feed(split, FakeUsbTransport::Mode::Stream);
	if (selector & 1)
		readPhase<CmdSet_BinStream>(device, (selector & 2) != 0);
	else
		readPhase<CmdSet_UKeyEx>(device, (selector & 2) != 0);
	return 0;
}
