/* The read phases of the other channel adapters over a stand-in device:
 * HID report joining, the serial sync search and frame reads, the lock
 * packets, the mass-storage data-in, the CCID GET RESPONSE rounds and the
 * plain serial channels. Input: a selector byte (which adapter), then what
 * the device sends: transfers (a length byte and its bytes) for the USB
 * channels, a plain byte stream for the serial ones. */
#include "COSAPI/COSDeviceContext.h"
#include "COSAPI/CommandChannel/BaseAPIEx_CCIDKey.h"
#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/CommandChannel/BaseAPIEx_HalboModule.h"
#include "COSAPI/CommandChannel/BaseAPIEx_Serial7361.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SerialLockFPModule.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SerialRWB.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SerialSimple.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_LockModule.h"
#include "COSAPI/CommandChannel/CmdSet_RWBTextCmd.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/CmdSet_UKey.h"
#include "COSAPI/CommandChannel/ProtocalParam_CCIDKey.h"
#include "COSAPI/CommandChannel/ProtocalParam_HIDKey.h"
#include "COSAPI/CommandChannel/ProtocalParam_HalboModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_Serial7361.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialFPModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialLockFPModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialRWB.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialSimple.h"
#include "COSAPI/DeviceIo/CommUtility/Seams.h"
#include "FakeUsbTransport.h"
#include "FuzzInput.h"

using namespace fuzzsupport;

namespace {

/* The adapters pause between phases; here no time passes. */
class NoWaitClock : public cosapi::seam::Clock
{
public:
	// Sleeps return at once and only move the reported time forward, in whole milliseconds:
	// sleepUs(1500) adds 1 ms, sleepUs(999) adds nothing.
	void sleepUs(uint64_t microseconds) override { now_ += microseconds / 1000; }
	uint64_t nowMs() override { return now_; }

private:
	// Simulated milliseconds; because the clock is static, the count carries over from one input
	// to the next.
	uint64_t now_ = 0;
};

// Runs only the adapter's read phase: sendInput gets a fresh parameter set, a cleared reply and a
// zeroed context, and reads whatever the fake device was fed; its result is ignored.
template<typename Adapter, typename Param, typename Reply>
void readPhase(DevHandle *device, const CmdCryptParam *key)
{
	Adapter adapter;
	Param param;
	Reply reply;
	reply.resetInData();
	_cosDeviceContext context{};
	adapter.sendInput(device, &context, key, nullptr, &param, &reply);
}

// Runs the whole sendCommand path with a composed request, set up the same way as readPhase; its
// result is ignored too.
template<typename Adapter, typename Param, typename Request, typename Reply>
void exchange(DevHandle *device, const CmdCryptParam *key, const Request &request)
{
	Adapter adapter;
	Param param;
	Reply reply;
	reply.resetInData();
	_cosDeviceContext context{};
	adapter.sendCommand(device, &context, key, nullptr, &param, &request, &reply);
}

} /* namespace */

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static NoWaitClock clock;
	// The static initialiser installs the no-wait clock on the first input only.
	static cosapi::seam::Clock *previous = cosapi::seam::setClock(&clock);
	(void)previous;
	static CmdCryptParam key;
	// The comma expression lets armKey fill the static key once, on the first input.
	static const bool armed = (armKey(key), true);
	(void)armed;
	DevHandle *device = FakeUsbTransport::device();
	require(device != nullptr);

	Splitter split(data, size);
	const uint8_t selector = split.byte();
	// Bit 7 of the selector picks a keyed run and bits 0 to 6 pick the adapter: 0x86 runs case 6
	// with the key, 0x06 the same case without it.
	const CmdCryptParam *useKey = (selector & 0x80) ? &key : nullptr;
	using Mode = FakeUsbTransport::Mode;

	// Both requests are composed on every input, though only cases 0, 1 and 6 send one.
	CmdSet_SModule moduleRequest;
	moduleRequest.compose(0xA1, nullptr, 0);
	CmdSet_UKey apduRequest;
	apduRequest.compose(0x00, 0xA4, 0x00, 0x00);

	// Values 9 to 127 all fall to the default, the simple serial channel.
	switch (selector & 0x7F) {
	case 0: {
		// The feed lives until the end of this block, so it covers the whole adapter call;
		// Transfers hands out the rest of the input as length-prefixed transfers.
		const FakeUsbTransport::Feed feed(split, Mode::Transfers);
		exchange<BaseAPIEx_HIDKey, ProtocalParam_HIDKey, CmdSet_SModule, CmdSet_SModule>(
			device, useKey, moduleRequest);
		break;
	}
	case 1: {
		const FakeUsbTransport::Feed feed(split, Mode::Transfers);
		exchange<BaseAPIEx_HIDKey, ProtocalParam_HIDKey, CmdSet_UKey, CmdSet_UKey>(
			device, useKey, apduRequest);
		break;
	}
	case 2: {
		// Stream hands out the rest of the input as one byte stream, as for every serial case
		// here.
		const FakeUsbTransport::Feed feed(split, Mode::Stream);
		readPhase<BaseAPIEx_SerialFPModule, ProtocalParam_SerialFPModule, CmdSet_SModule>(
			device, useKey);
		break;
	}
	case 3: {
		const FakeUsbTransport::Feed feed(split, Mode::Stream);
		// Cases 3 and 4 run the same lock adapter and differ only in the reply type: lock packets
		// here, module frames in case 4.
		readPhase<BaseAPIEx_SerialLockFPModule, ProtocalParam_SerialLockFPModule,
			  CmdSet_LockModule>(device, useKey);
		break;
	}
	case 4: {
		const FakeUsbTransport::Feed feed(split, Mode::Stream);
		readPhase<BaseAPIEx_SerialLockFPModule, ProtocalParam_SerialLockFPModule,
			  CmdSet_SModule>(device, useKey);
		break;
	}
	case 5: {
		const FakeUsbTransport::Feed feed(split, Mode::Transfers);
		readPhase<BaseAPIEx_HalboModule, ProtocalParam_HalboModule, CmdSet_SModule>(device,
											      useKey);
		break;
	}
	case 6: {
		const FakeUsbTransport::Feed feed(split, Mode::Transfers);
		exchange<BaseAPIEx_CCIDKey, ProtocalParam_CCIDKey, CmdSet_UKey, CmdSet_UKey>(
			device, useKey, apduRequest);
		break;
	}
	case 7: {
		const FakeUsbTransport::Feed feed(split, Mode::Stream);
		readPhase<BaseAPIEx_SerialRWB, ProtocalParam_SerialRWB, CmdSet_RWBTextCmd>(device,
											     useKey);
		break;
	}
	case 8: {
		const FakeUsbTransport::Feed feed(split, Mode::Stream);
		readPhase<BaseAPIEx_Serial7361, ProtocalParam_Serial7361, CmdSet_BinStream>(device,
											      useKey);
		break;
	}
	default: {
		const FakeUsbTransport::Feed feed(split, Mode::Stream);
		readPhase<BaseAPIEx_SerialSimple, ProtocalParam_SerialSimple, CmdSet_BinStream>(
			device, useKey);
		break;
	}
	}
	// Zero is returned whatever the adapter did, as libFuzzer expects from this entry point.
	return 0;
}
