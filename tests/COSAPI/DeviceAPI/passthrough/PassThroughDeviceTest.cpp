/* The raw pass-through devices through COSAPI_*: the Yelvan USB device and
 * the plain serial device connect to simulated devices and exchange raw
 * bytes unchanged; the common mass-storage module's API only answers its
 * mask. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/CommandChannel/BaseAPIEx_HalboModule.h"
#include "COSAPI/DeviceAPI/DevAPI_MassCommon.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialSimple.h"
#include "COSAPI/DeviceAPI/DevAPI_Yelvan.h"
#include "COSAPI/DeviceIo/UsbDeviceIds.h"
#include "sim/serial/LineClock.h"
#include "sim/serial/PtyDevice.h"
#include "sim/usb/ScriptedUsbDevice.h"
#include "sim/usb/UsbDeviceDesc.h"
#include "sim/usb/UsbTestbed.h"

namespace {

using cosapi::sim::ScriptedUsbDevice;
using cosapi::sim::UsbDeviceDesc;
using cosapi::sim::UsbTestbed;
using Bytes = std::vector<uint8_t>;

// Builds a zeroed enumeration element: memset clears every field not set here, and snprintf copies
// the path cut to the field's size, always ending in a NUL.
_COSAPI_ENUM_ELEMENT element(_COSAPI_COSTYPE costype, const std::string &path)
{
	_COSAPI_ENUM_ELEMENT e;
	std::memset(&e, 0, sizeof(e));
	e.costype = costype;
	std::snprintf(e.path, sizeof(e.path), "%s", path.c_str());
	return e;
}

TEST(PassThroughDevices, YelvanExchangesUnframedBytes)
{
	UsbTestbed bed;
	// Without a redirected USB stack there is no device to connect to, so the test stops here.
	ASSERT_TRUE(bed.redirected()) << "run under umockdev-wrapper";
	ScriptedUsbDevice device;
	// The device echoes each request and adds 0xEE, so a reply one byte longer than the command
	// proves it came back whole and unchanged.
	device.respondWith([](const Bytes &request) {
		Bytes reply = request;
		reply.push_back(0xEE);
		return reply;
	});
	bed.addDevice(UsbDeviceDesc::vendorClass(COSAPI_USB_VID_VENDOR_B, 0x6500, 5), &device);
	const _COSAPI_ENUM_ELEMENT e = element(221, "0001:0005:00");
	_COSAPIContext *c = nullptr;
	ASSERT_EQ(COSAPI_Connect(&e, nullptr, &c), COS_OK);

	const Bytes command = { 0x01, 0x02, 0x03 };
	Bytes out(16);
	size_t length = out.size();
	ASSERT_EQ(COSAPI_SendCommand(c, nullptr, command.data(), command.size(), out.data(),
				     &length),
		  COS_OK);
	/* No prefix, length or checksum on the wire; the reply whole. */
	ASSERT_FALSE(device.received(0x02).empty());
	// The last request seen under 0x02 must equal the three command bytes exactly.
	EXPECT_EQ(device.received(0x02).back(), command);
	EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(length)),
		  (Bytes{ 0x01, 0x02, 0x03, 0xEE }));

	length = out.size();
	// Command-set type 2 is the accepted one; the reply length is 3 echoed bytes plus 0xEE, so 4.
	EXPECT_EQ(COSAPI_SendCommandEx(c, nullptr, 2, command.data(), command.size(), out.data(),
				       &length),
		  COS_OK);
	EXPECT_EQ(length, 4u);
	// Room for 3 bytes is one short of the 4-byte reply: COS_BUFFER_TOO_SMALL, and length stays at
	// the caller's 3 instead of reporting the needed size.
	length = 3;
	EXPECT_EQ(COSAPI_SendCommandEx(c, nullptr, 2, command.data(), command.size(), out.data(),
				       &length),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, 3u);
	// Types 1 and 3 are refused even though the connection works.
	for (int type : { 1, 3 }) {
		EXPECT_EQ(COSAPI_SendCommandEx(c, nullptr, type, command.data(), command.size(),
					       out.data(), &length),
			  COS_NOT_SUPPORTED)
			<< type;
	}
	// A null command with the unsupported type 1 still gives COS_BASEAPI_INVALID, not
	// COS_NOT_SUPPORTED.
	EXPECT_EQ(COSAPI_SendCommandEx(c, nullptr, 1, nullptr, command.size(), out.data(),
				       &length),
		  COS_BASEAPI_INVALID);
	EXPECT_EQ(COSAPI_DisConnect(c, nullptr), COS_OK);
}

TEST(PassThroughDevices, PlainSerialReadsExactlyTheCallersLength)
{
	cosapi::sim::LineClock clock;
	cosapi::sim::PtyDevice pty;
	const _COSAPI_ENUM_ELEMENT e = element(142, pty.path());
	_COSAPIContext *c = nullptr;
	ASSERT_EQ(COSAPI_Connect(&e, nullptr, &c), COS_OK);
	_COSAPI_DevInfo info{};
	// The plain serial device answers no information request.
	EXPECT_EQ(COSAPI_GetDeviceInfo(c, nullptr, 1, &info), COS_NOT_SUPPORTED);

	/* Six bytes wait; a caller's length of 4 reads four of them. */
	ASSERT_TRUE(pty.write(Bytes{ 0xA1, 0xA2, 0xA3, 0xA4, 0xB1, 0xB2 }));
	const Bytes command = { 0x55, 0xAA, 0x01 };
	Bytes out(4);
	size_t length = out.size();
	_cosDeviceContext ctx{};
	// Each exchange below waits at most 200 ms, taken from this context.
	ctx.hasTimeout = 1;
	ctx.timeout = 200;
	ASSERT_EQ(COSAPI_SendCommandEx(c, &ctx, 2, command.data(), command.size(), out.data(),
				       &length),
		  COS_OK);
	EXPECT_EQ(out, (Bytes{ 0xA1, 0xA2, 0xA3, 0xA4 }));
	// The simulated device side reads back exactly the three command bytes, with nothing framed
	// around them.
	EXPECT_EQ(pty.read(3, 1000), command);
	/* The rest is the next exchange's. */
	length = 2;
	ASSERT_EQ(COSAPI_SendCommandEx(c, &ctx, 2, command.data(), command.size(), out.data(),
				       &length),
		  COS_OK);
	EXPECT_EQ(Bytes(out.begin(), out.begin() + 2), (Bytes{ 0xB1, 0xB2 }));
	/* sendCommand asks the line for the whole reply room (102,400 bytes),
	 * not the caller's four: six bytes run out before it is filled. */
	ASSERT_TRUE(pty.write(Bytes{ 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6 }));
	clock.quietFromNowOn();
	length = 4;
	EXPECT_EQ(COSAPI_SendCommand(c, &ctx, command.data(), command.size(), out.data(), &length),
		  COS_DEV_TIMEOUT);
	// A timed-out exchange leaves the caller's length as it was.
	EXPECT_EQ(length, 4u);
	// Type 3 is refused on the serial device too.
	EXPECT_EQ(COSAPI_SendCommandEx(c, &ctx, 3, command.data(), command.size(), out.data(),
				       &length),
		  COS_NOT_SUPPORTED);
	EXPECT_EQ(COSAPI_DisConnect(c, nullptr), COS_OK);
}

TEST(PassThroughDeviceApis, MasksMissingTransportsAndDefaults)
{
	// Both are built with no transport, so their initdevice and send calls return
	// COS_BASEAPI_INVALID instead of reaching a device.
	DevAPI_Yelvan yelvan(nullptr);
	DevAPI_SerialSimple serial(nullptr);
	BaseAPIEx_HalboModule halbo;
	DevAPI_MassCommon mass(&halbo);
	const unsigned char path[] = "p";
	unsigned char out[4];
	size_t length = sizeof(out);
	EXPECT_EQ(yelvan.initdevice(nullptr, nullptr, path, 1), COS_BASEAPI_INVALID);
	EXPECT_EQ(serial.initdevice(nullptr, nullptr, path, 1), COS_BASEAPI_INVALID);
	EXPECT_EQ(yelvan.sendCommand(nullptr, nullptr, path, 1, out, &length), COS_BASEAPI_INVALID);
	EXPECT_EQ(serial.sendCommandEx(nullptr, nullptr, 2, path, 1, out, &length),
		  COS_BASEAPI_INVALID);
	// The two differ on a null mask: Yelvan calls it a bad argument, while the serial device
	// supports no information mask at all.
	EXPECT_EQ(yelvan.getSupportedDevInfo(nullptr), COS_ARGUMENTBAD);
	EXPECT_EQ(serial.getSupportedDevInfo(nullptr), COS_NOT_SUPPORTED);
	/* The pointer checks come before the command-set type. */
	EXPECT_EQ(serial.sendCommandEx(nullptr, nullptr, 1, path, 1, out, &length),
		  COS_BASEAPI_INVALID);
	EXPECT_EQ(yelvan.sendCommandEx(nullptr, nullptr, 1, path, 1, out, &length),
		  COS_BASEAPI_INVALID);
	// The mask starts at 9 so the check shows the call writes 0 rather than leaving the value
	// untouched.
	uint32_t yelvanMask = 9;
	EXPECT_EQ(yelvan.getSupportedDevInfo(&yelvanMask), COS_OK);
	EXPECT_EQ(yelvanMask, 0u);
	_COSAPI_DevInfo none{};
	EXPECT_EQ(yelvan.getDeviceInfo(nullptr, nullptr, 0, &none), COS_NOT_SUPPORTED);
	uint32_t mask = 9;
	EXPECT_EQ(mass.getSupportedDevInfo(&mask), COS_OK);
	EXPECT_EQ(mask, 0u);
	// The mass-storage API accepts initdevice with null handle and context, yet it refuses
	// information, commands and clearCOS with COS_NOT_SUPPORTED.
	EXPECT_EQ(mass.initdevice(nullptr, nullptr, path, 1), COS_OK);
	_COSAPI_DevInfo info{};
	EXPECT_EQ(mass.getDeviceInfo(nullptr, nullptr, 1, &info), COS_NOT_SUPPORTED);
	EXPECT_EQ(mass.sendCommand(nullptr, nullptr, path, size_t(1), out, &length),
		  COS_NOT_SUPPORTED);
	EXPECT_EQ(mass.clearCOS(nullptr, nullptr), COS_NOT_SUPPORTED);
}

} /* namespace */
