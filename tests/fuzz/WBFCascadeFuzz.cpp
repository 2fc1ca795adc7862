/* The WBF adapter's read phase over a stand-in device: in cascade mode the
 * tagged chunks are joined into one reply before the framing opens it.
 * Input: a control byte (bit 0 cascade, bit 1 interrupt read first, bit 2
 * channel key armed, bit 3 APDU reply instead of module reply), then the
 * transfers, each a length byte and its bytes. */
#include "COSAPI/COSDeviceContext.h"
#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"
#include "FakeUsbTransport.h"
#include "FuzzInput.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static CmdCryptParam key;
	static const bool armed = (armKey(key), true);
	(void)armed;
	DevHandle *device = FakeUsbTransport::device();
	require(device != nullptr);

	Splitter split(data, size);
	const uint8_t control = split.byte();
	const FakeUsbTransport::Feed feed(split);

	BaseAPIEx_WBFKey adapter;
	adapter.set_cascade_communicate(control & 1);
	adapter.set_wait_interrupt_before_input(control & 2);
	const CmdCryptParam *useKey = (control & 4) ? &key : nullptr;
	ProtocalParam_WBFKey param;
	_cosDeviceContext context{};
	if (control & 8) {
		CmdSet_UKeyEx reply;
		reply.resetInData();
		adapter.sendInput(device, &context, useKey, nullptr, &param, &reply);
	} else {
		CmdSet_SModule reply;
		reply.resetInData();
		adapter.sendInput(device, &context, useKey, nullptr, &param, &reply);
	}
	return 0;
}
