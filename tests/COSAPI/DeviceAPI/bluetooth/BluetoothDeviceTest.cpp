/* The Bluetooth keyboard and printer through COSAPI_*: connection over a
 * device kind registered under the Bluetooth codes, the raw pass-through,
 * the printer's configuration frame as the device receives it and the
 * device's answer to it, and what the built-in Bluetooth kinds refuse. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceAPI/Bluetooth/DevAPI_BluetoothKeyboard.h"
#include "COSAPI/DeviceAPI/Bluetooth/DevAPI_BluetoothPrinter.h"
#include "COSAPI/DeviceAPI/Bluetooth/PrinterAPI_BluetoothPrinter.h"
#include "COSAPI/Factory/COSInstance.h"
#include "sim/bluetooth/BluetoothSim.h"
#include "sim/fpmodule/FpSimCodec.h"
#include "sim/spikey/EndpointDeviceKind.h"

namespace {

using cosapi::sim::BluetoothSim;
using cosapi::sim::Bytes;
using cosapi::sim::EndpointDeviceKind;
using cosapi::sim::FpSimCodec;

// costype picks the product for COSAPI_Connect, deviceKind is the I/O kind the bed registers, and
// hasPrinterAPI says whether the connected instance must expose a printer API.
struct Product {
	const char *name;
	_COSAPI_COSTYPE costype;
	uint32_t deviceKind;
	bool hasPrinterAPI;
};

const Product kKeyboard = { "keyboard", 42, 39, false };
const Product kPrinter = { "printer", 69, 60, true };

// Each int is narrowed to its low eight bits, so the values are written as byte literals.
Bytes bytes(std::initializer_list<int> values)
{
	Bytes out;
	for (int v : values)
		out.push_back(static_cast<uint8_t>(v));
	return out;
}

Bytes textBytes(const std::string &text)
{
	return Bytes(text.begin(), text.end());
}

// The element is zeroed first so fields not set here are zero; snprintf truncates a path longer
// than e.path and always ends it with a NUL.
COSRet connectTo(const Product &product, const std::string &path, _COSAPIContext **connection)
{
	_COSAPI_ENUM_ELEMENT e;
	std::memset(&e, 0, sizeof(e));
	e.costype = product.costype;
	std::snprintf(e.path, sizeof(e.path), "%s", path.c_str());
	return COSAPI_Connect(&e, nullptr, connection);
}

/* One product connected over its registered kind. */
class BluetoothBed
{
public:
	// Builds the path as "bt-" plus the product name plus ":0", e.g. "bt-printer:0". kind_ uses
	// path_ and device, so it depends on being declared after both, since members are built in
	// declaration order.
	explicit BluetoothBed(const Product &product)
		: path_(std::string("bt-") + product.name + ":0"),
		  kind_(product.deviceKind, path_, device)
	{
	}
	// Disconnects only if connect set a connection, and expects the disconnect to succeed.
	~BluetoothBed()
	{
		if (connection) {
			EXPECT_EQ(COSAPI_DisConnect(connection, nullptr), COS_OK);
		}
	}
	BluetoothBed(const BluetoothBed &) = delete;
	BluetoothBed &operator=(const BluetoothBed &) = delete;

	COSRet connect(const Product &product)
	{
		// When registering the kind failed, no connection is attempted and the test sees
		// COS_UNKOWN.
		if (kind_.status() != DEVIO_OK)
			return COS_UNKOWN;
		return connectTo(product, path_, &connection);
	}
	const EndpointDeviceKind &kind() const { return kind_; }

	BluetoothSim device;
	_COSAPIContext *connection = nullptr;

private:
	std::string path_;
	EndpointDeviceKind kind_;
};

class BluetoothProducts : public ::testing::TestWithParam<Product>
{
};

TEST_P(BluetoothProducts, ConnectsAndPassesBytesThroughUnframed)
{
	const Product &product = GetParam();
	BluetoothBed bed(product);
	ASSERT_EQ(bed.connect(product), COS_OK);
	// Connecting opened the registered kind exactly once.
	EXPECT_EQ(bed.kind().openCount(), 1u);
	ASSERT_NE(bed.connection->instance, nullptr);
	EXPECT_EQ(bed.connection->instance->printerAPI() != nullptr, product.hasPrinterAPI);

	/* A command that looks like nothing the framing knows goes out as it
	 * is, and the whole reply comes back. */
	const Bytes command = bytes({ 0x1B, 0x40, 0x0A, 0x00, 0xEF });
	// The 0xEE filler makes any byte the reply did not write stand out.
	Bytes out(16, 0xEE);
	size_t length = out.size();
	ASSERT_EQ(COSAPI_SendCommand(bed.connection, nullptr, command.data(), command.size(),
				     out.data(), &length),
		  COS_OK);
	ASSERT_EQ(bed.device.requests().size(), 1u);
	EXPECT_EQ(bed.device.requests().back(), command);
	// The simulated device answers this command with the same five bytes, so the returned length
	// is 5.
	EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(length)), command);

	/* Null output: the length only, still one exchange. */
	length = 0;
	ASSERT_EQ(COSAPI_SendCommand(bed.connection, nullptr, command.data(), command.size(),
				     nullptr, &length),
		  COS_OK);
	EXPECT_EQ(length, command.size());

	/* Too small: refused, the length left as the caller gave it. */
	length = 3;
	EXPECT_EQ(COSAPI_SendCommand(bed.connection, nullptr, command.data(), command.size(),
				     out.data(), &length),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, 3u);

	/* An empty command is allowed and travels empty. */
	length = out.size();
	ASSERT_EQ(COSAPI_SendCommand(bed.connection, nullptr, command.data(), 0, out.data(),
				     &length),
		  COS_OK);
	EXPECT_EQ(length, 0u);
	EXPECT_EQ(bed.device.requests().back(), Bytes());

	/* A ready module frame is raw bytes too: the framing adds nothing. */
	const Bytes frame = FpSimCodec::frame(bytes({ 0x50, 0x41 }), 0x00);
	length = out.size();
	ASSERT_EQ(COSAPI_SendCommand(bed.connection, nullptr, frame.data(), frame.size(),
				     out.data(), &length),
		  COS_OK);
	EXPECT_EQ(bed.device.requests().back(), frame);
	EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(length)),
		  FpSimCodec::frame({ BluetoothSim::kStatusOk }, 0x00));

	// A null command, even with length 0, and a null length pointer are both refused before any
	// exchange, so the request count stays the same.
	const size_t sent = bed.device.requests().size();
	EXPECT_EQ(COSAPI_SendCommand(bed.connection, nullptr, nullptr, 0, out.data(), &length),
		  COS_BASEAPI_INVALID);
	EXPECT_EQ(COSAPI_SendCommand(bed.connection, nullptr, command.data(), command.size(),
				     out.data(), nullptr),
		  COS_BASEAPI_INVALID);
	EXPECT_EQ(bed.device.requests().size(), sent);

	// The transport failure comes back mapped to COS_COMMUNICATE_FAIL.
	bed.device.failNextExchange(DEVIO_COMMUNICATE_FAIL);
	length = out.size();
	EXPECT_EQ(COSAPI_SendCommand(bed.connection, nullptr, command.data(), command.size(),
				     out.data(), &length),
		  COS_COMMUNICATE_FAIL);
}

TEST_P(BluetoothProducts, GivesNoDeviceInformation)
{
	const Product &product = GetParam();
	BluetoothBed bed(product);
	ASSERT_EQ(bed.connect(product), COS_OK);
	_COSAPI_DevInfo info{};
	// Both masks are refused, and the device sees no request.
	EXPECT_EQ(COSAPI_GetDeviceInfo(bed.connection, nullptr, 0, &info), COS_NOT_SUPPORTED);
	EXPECT_EQ(COSAPI_GetDeviceInfo(bed.connection, nullptr, 1, &info), COS_NOT_SUPPORTED);
	EXPECT_TRUE(bed.device.requests().empty());
}

TEST_P(BluetoothProducts, BuiltInKindRefusesTheConnection)
{
	/* Nothing registered: the I/O layer's own Bluetooth kind answers. */
	_COSAPIContext *connection = nullptr;
	EXPECT_EQ(connectTo(GetParam(), "bt-anything:0", &connection), COS_NOT_SUPPORTED);
	EXPECT_EQ(connection, nullptr);
}

// Each instance is named after its product, giving "keyboard" and "printer".
INSTANTIATE_TEST_SUITE_P(Products, BluetoothProducts, ::testing::Values(kKeyboard, kPrinter),
			 [](const ::testing::TestParamInfo<Product> &info) {
				 return std::string(info.param.name);
			 });

class BluetoothPrinter : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// bed is built as a member before SetUp runs, so the kind is registered by the time
		// connect is called.
		ASSERT_EQ(bed.connect(kPrinter), COS_OK);
		printer = bed.connection->instance->printerAPI();
		ASSERT_NE(printer, nullptr);
	}

	COSRet setConfig(const char *text)
	{
		return printer->setPrinterConfig(bed.connection->deviceHandle, nullptr, text);
	}

	BluetoothBed bed{ kPrinter };
	PrinterAPI *printer = nullptr;
};

TEST_F(BluetoothPrinter, ConfigurationFrameOnTheWire)
{
	ASSERT_EQ(setConfig("BR"), COS_OK);
	ASSERT_EQ(bed.device.requests().size(), 1u);
	// Length field 3 counts the command byte 0x50 plus the two bytes of "BR"; the last two bytes
	// are the checksum that the broken-reply test corrupts.
	EXPECT_EQ(bed.device.requests().back(),
		  bytes({ 0xEF, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x03, 0x50, 0x42, 0x52, 0x87,
			  0xA2 }));

	const std::string longer = "density=12;speed=3;paper=58mm";
	ASSERT_EQ(setConfig(longer.c_str()), COS_OK);
	// The device records each configuration text it took out of a frame, in order.
	EXPECT_EQ(bed.device.configs(), (std::vector<Bytes>{ textBytes("BR"), textBytes(longer) }));
	const Bytes sent = bed.device.requests().back();
	ASSERT_GE(sent.size(), 8u);
	// Only the header is checked: the length field is the text length plus the command byte, 29 +
	// 1 = 30.
	EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 8),
		  bytes({ 0xEF, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x00,
			  static_cast<int>(longer.size() + 1) }));
}

TEST_F(BluetoothPrinter, DeviceStatusIsMapped)
{
	struct Case {
		uint8_t status;
		COSRet expected;
	};
	// 0x7E has no mapping of its own and falls through to COS_UNKOWN.
	const Case cases[] = {
		{ 0x00, COS_OK },
		{ 0xFC, COS_COMMAND_INVALID },
		{ 0xFF, COS_COMMAND_CRC_ERROR },
		{ 0xE9, COS_DEV_STORAGE_ERROR },
		{ 0xF7, COS_DEV_TIMEOUT },
		{ 0x7E, COS_UNKOWN },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(static_cast<int>(c.status));
		bed.device.answerNextConfigWith(c.status);
		EXPECT_EQ(setConfig("A"), c.expected);
	}
	// Every case reached the device, whatever status it answered with.
	EXPECT_EQ(bed.device.configs().size(), std::size(cases));
}

TEST_F(BluetoothPrinter, BrokenRepliesAreRefused)
{
	Bytes badCrc = FpSimCodec::frame({ 0x00 }, 0x00);
	// Flipping the lowest bit of the last byte breaks the checksum and nothing else.
	badCrc.back() ^= 0x01;
	Bytes longClaim = FpSimCodec::frame({ 0x00, 0x01, 0x02 }, 0x00);
	// Byte 7 of the length field is raised to 9, more payload than the frame carries.
	longClaim[7] = 0x09;
	struct Case {
		const char *what;
		Bytes reply;
		COSRet expected;
	};
	const Case cases[] = {
		{ "empty", {}, COS_RECEIVE_DATA_INVALID },
		{ "header only", bytes({ 0xEF, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 }),
		  COS_RECEIVE_DATA_INVALID },
		{ "wrong CRC", badCrc, COS_RECEIVE_DATA_INVALID },
		{ "length past the reply", longClaim, COS_RECEIVE_DATA_INVALID },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		bed.device.replaceNextReply(c.reply);
		EXPECT_EQ(setConfig("A"), c.expected);
	}
	bed.device.failNextExchange(DEVIO_COMMUNICATE_FAIL);
	EXPECT_EQ(setConfig("A"), COS_COMMUNICATE_FAIL);
}

TEST_F(BluetoothPrinter, RefusalsSendNothing)
{
	EXPECT_EQ(setConfig(""), COS_ARGUMENTBAD);
	EXPECT_EQ(setConfig(nullptr), COS_ARGUMENTBAD);
	/* The frame's length field holds at most 65,535 payload bytes: the
	 * command byte and 65,534 of text. */
	const std::string tooLong(65535, 'x');
	EXPECT_EQ(setConfig(tooLong.c_str()), COS_DATA_LEN_ERROR);
	char config[8] = { 0 };
	EXPECT_EQ(printer->getPrinterConfig(bed.connection->deviceHandle, nullptr, config,
					    sizeof(config)),
		  COS_NOT_SUPPORTED);
	EXPECT_EQ(printer->getPrinterConfig(bed.connection->deviceHandle, nullptr, nullptr, 0),
		  COS_NOT_SUPPORTED);
	// None of the refusals above sent anything to the device.
	EXPECT_TRUE(bed.device.requests().empty());

	// 65,534 characters plus the command byte make exactly 65,535, the largest length that fits.
	const std::string longest(65534, 'y');
	ASSERT_EQ(setConfig(longest.c_str()), COS_OK);
	ASSERT_EQ(bed.device.configs().size(), 1u);
	EXPECT_EQ(bed.device.configs().back(), textBytes(longest));
}

TEST(BluetoothApis, MissingTransport)
{
	DevAPI_BluetoothKeyboard keyboard(nullptr);
	DevAPI_BluetoothPrinter printerDevice(nullptr);
	PrinterAPI_BluetoothPrinter printer(nullptr);
	const unsigned char path[4] = { 'b', 't', '0', 0 };
	unsigned char out[4];
	size_t length = sizeof(out);
	for (BluetoothDevAPI *dev : { static_cast<BluetoothDevAPI *>(&keyboard),
				      static_cast<BluetoothDevAPI *>(&printerDevice) }) {
		// Without a transport both device APIs refuse to start or send.
		EXPECT_EQ(dev->initdevice(nullptr, nullptr, path, sizeof(path)),
			  COS_BASEAPI_INVALID);
		EXPECT_EQ(dev->sendCommand(nullptr, nullptr, path, sizeof(path), out, &length),
			  COS_BASEAPI_INVALID);
		uint32_t mask = 7;
		// The supported mask needs no transport: it is cleared to 0, overwriting the 7.
		EXPECT_EQ(dev->getSupportedDevInfo(&mask), COS_OK);
		EXPECT_EQ(mask, 0u);
		EXPECT_EQ(dev->getSupportedDevInfo(nullptr), COS_ARGUMENTBAD);
	}
	EXPECT_EQ(printer.setPrinterConfig(nullptr, nullptr, "BR"), COS_BASEAPI_INVALID);
	// A null text gives COS_BASEAPI_INVALID here rather than COS_ARGUMENTBAD, so the missing
	// transport is checked before the argument.
	EXPECT_EQ(printer.setPrinterConfig(nullptr, nullptr, nullptr), COS_BASEAPI_INVALID);
	EXPECT_EQ(printer.getPrinterConfig(nullptr, nullptr, nullptr, 0), COS_NOT_SUPPORTED);
}

} /* namespace */
