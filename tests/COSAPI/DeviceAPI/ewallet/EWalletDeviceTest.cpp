/* The HID e-wallets through COSAPI_*: every device type of the family
 * connects to a simulated e-wallet on an emulated HID device, opens the
 * enciphered channel with a caller's key, passes raw commands through it
 * and closes it again. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/CommandChannel/BaseAPIEx_HIDEWallet.h"
#include "COSAPI/DeviceAPI/DevAPI_HIDEWallet.h"
#include "COSAPI/DeviceAPI/EWalletSettings.h"
#include "COSAPI/DeviceIo/UsbDeviceIds.h"
#include "COSAPI/Factory/COSInstance.h"
#include "sim/ewallet/EWalletSim.h"
#include "sim/hidkey/HidKeyUsbEndpoint.h"
#include "sim/usb/UsbDeviceDesc.h"
#include "sim/usb/UsbTestbed.h"

namespace {

using cosapi::sim::EWalletSim;
using cosapi::sim::HidKeyUsbEndpoint;
using cosapi::sim::UsbDeviceDesc;
using cosapi::sim::UsbTestbed;
using Bytes = std::vector<uint8_t>;

// Each e-wallet device type with the USB product number its emulated device carries.
struct Row {
	_COSAPI_COSTYPE costype;
	uint16_t product;
};
const Row kRows[] = { { 0, 0x0102 }, { 1, 0x0101 } };

// A 32-byte channel key of bytes 30 through 4F, easy to spot in the key block the simulator
// records.
Bytes channelKey()
{
	Bytes k(32);
	for (size_t i = 0; i < k.size(); ++i)
		k[i] = static_cast<uint8_t>(0x30 + i);
	return k;
}

// The device number goes in as four hex digits, e.g. address 5 gives 0001:0005:00, matching the
// number SetUp gave the device.
_COSAPI_ENUM_ELEMENT element(_COSAPI_COSTYPE costype, uint8_t address)
{
	_COSAPI_ENUM_ELEMENT e;
	std::memset(&e, 0, sizeof(e));
	e.costype = costype;
	std::snprintf(e.path, sizeof(e.path), "0001:%04x:00", address);
	return e;
}

/* One simulated e-wallet per device type, the maker key installed. */
class EWalletDevice : public testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE(bed.redirected()) << "run under umockdev-wrapper";
		EWalletSettings settings;
		const Bytes maker = sim.makerModulus();
		// The sizes must match before the copy, or std::copy would write past
		// settings.makerModulus.
		ASSERT_EQ(maker.size(), settings.makerModulus.size());
		std::copy(maker.begin(), maker.end(), settings.makerModulus.begin());
		// The settings apply to the whole process, which puts the simulator's maker modulus in the
		// settings the library reads; TearDown restores the defaults for later tests.
		EWalletSettings::install(settings);
		uint8_t address = 5;
		// Both devices, numbered 5 and 6 in kRows order, share one endpoint, so one simulator
		// answers for every device type and keeps one command log.
		for (const Row &row : kRows)
			bed.addDevice(UsbDeviceDesc::hidClass(COSAPI_USB_VID_MAKER, row.product,
							      address++),
				      &endpoint);
	}
	void TearDown() override { EWalletSettings::restoreDefaults(); }

	_COSAPIContext *connect(_COSAPI_COSTYPE costype)
	{
		// Repeats SetUp's numbering by walking kRows up to the matching type: costype 0 gets 5 and
		// costype 1 gets 6.
		uint8_t address = 5;
		for (const Row &row : kRows) {
			if (row.costype == costype)
				break;
			++address;
		}
		const _COSAPI_ENUM_ELEMENT e = element(costype, address);
		_COSAPIContext *connection = nullptr;
		EXPECT_EQ(COSAPI_Connect(&e, nullptr, &connection), COS_OK);
		return connection;
	}

	Bytes send(_COSAPIContext *c, const Bytes &command, COSRet expect = COS_OK)
	{
		Bytes out(256);
		size_t length = out.size();
		EXPECT_EQ(COSAPI_SendCommand(c, nullptr, command.data(), command.size(), out.data(),
					     &length),
			  expect);
		// On failure the result is empty, so a caller comparing replies sees no stale bytes.
		out.resize(expect == COS_OK ? length : 0);
		return out;
	}

	EWalletSim sim;
	HidKeyUsbEndpoint endpoint{ sim.hid() };
	UsbTestbed bed;
};

TEST_F(EWalletDevice, EveryDeviceTypeOpensTheChannelAndSendsEnciphered)
{
	const Bytes key = channelKey();
	for (const Row &row : kRows) {
		SCOPED_TRACE(testing::Message() << "device type " << row.costype);
		_COSAPIContext *c = connect(row.costype);
		ASSERT_NE(c, nullptr);
		/* Connecting set up the adapter's inter-process lock. */
		const auto *adapter =
			dynamic_cast<const BaseAPIEx_HIDEWallet *>(c->instance->baseAPI());
		ASSERT_NE(adapter, nullptr);
		EXPECT_NE(adapter->getLockHandle(), nullptr);
		uint32_t mask = 1;
		_COSAPI_DevInfo info{};
		// Even all bits set gets NOT_SUPPORTED: this family offers no device information.
		EXPECT_EQ(COSAPI_GetDeviceInfo(c, nullptr, 0xFFFFFFFF, &info), COS_NOT_SUPPORTED);
		(void)mask;

		/* Plain first. */
		EXPECT_EQ(send(c, { 0x00, 0xB0, 0x00 }), (Bytes{ 0x00, 0xB0, 0x00 }));
		// Before any key is set, commands go out plain.
		EXPECT_FALSE(sim.commands().back().enciphered);

		ASSERT_EQ(COSAPI_SetCommCryptKey(c, nullptr, key.data(), key.size()), COS_OK);
		EXPECT_TRUE(sim.channelOpen());
		EXPECT_EQ(sim.channelKey(), key);
		/* Install reply byte 00: channel byte C0. */
		EXPECT_EQ(sim.channelByte(), 0xC0);
		// The expected key block: 00, the key length 20 hex (32), the key itself, then BB padding
		// up to 128 bytes.
		Bytes block = { 0x00, 0x20 };
		block.insert(block.end(), key.begin(), key.end());
		block.resize(128, 0xBB);
		EXPECT_EQ(sim.lastKeyBlock(), block);

		// Appending 90 00 to what the simulator received shows the reply made it back through the
		// channel.
		sim.setRawHandler([](const Bytes &r) {
			Bytes out = r;
			out.push_back(0x90);
			out.push_back(0x00);
			return out;
		});
		EXPECT_EQ(send(c, { 0x01, 0x02 }), (Bytes{ 0x01, 0x02, 0x90, 0x00 }));
		EXPECT_TRUE(sim.commands().back().enciphered);
		EXPECT_EQ(sim.commands().back().channelByte, 0xC0);
		// Restores echoing, so the next device type's plain check gets its command back unchanged.
		sim.setRawHandler([](const Bytes &r) { return r; });

		/* Disconnecting closes the channel on the device first. */
		EXPECT_EQ(COSAPI_DisConnect(c, nullptr), COS_OK);
		EXPECT_FALSE(sim.channelOpen());
		EXPECT_EQ(sim.apduInstructions().back(), 0x7B);
	}
	// The HID simulator's violation count must stay 0 after both device types.
	EXPECT_EQ(sim.hid().violations(), 0u);
}

TEST_F(EWalletDevice, ClosingWithoutAKeyGoesBackToPlain)
{
	_COSAPIContext *c = connect(0);
	ASSERT_NE(c, nullptr);
	const Bytes key = channelKey();
	// Reply byte 10 instead of 00 gives channel byte D0.
	sim.setInstallReplyByte(0x10);
	ASSERT_EQ(COSAPI_SetCommCryptKey(c, nullptr, key.data(), key.size()), COS_OK);
	EXPECT_EQ(sim.channelByte(), 0xD0);
	send(c, { 0x05 });
	EXPECT_TRUE(sim.commands().back().enciphered);

	// Closing without a key must cost exactly one more instruction, 7B.
	const size_t before = sim.apduInstructions().size();
	ASSERT_EQ(COSAPI_SetCommCryptKey(c, nullptr, nullptr, 0), COS_OK);
	EXPECT_EQ(sim.apduInstructions().size(), before + 1);
	EXPECT_EQ(sim.apduInstructions().back(), 0x7B);
	// The close goes out as the 5-byte command 80 7B 00 00 00.
	EXPECT_EQ(sim.hid().requests().back(), (Bytes{ 0x80, 0x7B, 0x00, 0x00, 0x00 }));
	send(c, { 0x06 });
	EXPECT_FALSE(sim.commands().back().enciphered);

	/* A key pointer with length 0 closes too. */
	ASSERT_EQ(COSAPI_SetCommCryptKey(c, nullptr, key.data(), key.size()), COS_OK);
	const size_t beforeEmpty = sim.apduInstructions().size();
	ASSERT_EQ(COSAPI_SetCommCryptKey(c, nullptr, key.data(), 0), COS_OK);
	EXPECT_EQ(sim.apduInstructions().size(), beforeEmpty + 1);
	EXPECT_EQ(sim.apduInstructions().back(), 0x7B);
	EXPECT_FALSE(sim.channelOpen());

	/* No channel: disconnect sends nothing. */
	const size_t atClose = sim.apduInstructions().size();
	// With the channel already closed, disconnecting adds no instruction.
	EXPECT_EQ(COSAPI_DisConnect(c, nullptr), COS_OK);
	EXPECT_EQ(sim.apduInstructions().size(), atClose);
}

TEST_F(EWalletDevice, ReportsOnTheOtherPlainChannelAndTheExtraRead)
{
	_COSAPIContext *c = connect(0);
	ASSERT_NE(c, nullptr);
	/* One reply report, then the extra one. */
	const size_t reads = sim.hid().reads();
	EXPECT_EQ(send(c, { 0x01, 0x02, 0x03 }), (Bytes{ 0x01, 0x02, 0x03 }));
	// Two HID reads for one command: the reply report and the extra one.
	EXPECT_EQ(sim.hid().reads() - reads, 2u);
	/* The refusal report (BF at byte 4) sends the command again on the
	 * other plain channel. */
	sim.setPlainChannel(sim.commands().back().channelByte == 0xC0 ? 0xD0 : 0xC0);
	// The command still comes back, after being sent again on the channel the simulator accepts.
	EXPECT_EQ(send(c, { 0x04 }), (Bytes{ 0x04 }));
	EXPECT_EQ(COSAPI_DisConnect(c, nullptr), COS_OK);
}

TEST_F(EWalletDevice, ABadSignatureStopsBeforeTheKeyIsSent)
{
	_COSAPIContext *c = connect(1);
	ASSERT_NE(c, nullptr);
	sim.corruptSignature(true);
	const Bytes key = channelKey();
	EXPECT_EQ(COSAPI_SetCommCryptKey(c, nullptr, key.data(), key.size()), COS_CRYPTO_FAIL);
	// Only 4A and 4E go out; no key install, 7A, follows the bad signature.
	EXPECT_EQ(sim.apduInstructions(), (std::vector<uint8_t>{ 0x4A, 0x4E }));
	EXPECT_FALSE(sim.channelOpen());
	send(c, { 0x07 });
	EXPECT_FALSE(sim.commands().back().enciphered);
	EXPECT_EQ(COSAPI_DisConnect(c, nullptr), COS_OK);
}

TEST_F(EWalletDevice, StatusWordsAndOversizedKeysAreRefused)
{
	_COSAPIContext *c = connect(0);
	ASSERT_NE(c, nullptr);
	// 129 bytes are refused on the host, before any instruction reaches the device.
	const Bytes tooLong(129, 0x11);
	EXPECT_EQ(COSAPI_SetCommCryptKey(c, nullptr, tooLong.data(), tooLong.size()),
		  COS_DATA_LEN_ERROR);
	EXPECT_TRUE(sim.apduInstructions().empty());

	// The device refuses the key install, 7A, with 6A 80; the host reports COS_IN_DATA_INVALID and
	// opens no channel.
	sim.failInstruction(0x7A, 0x6A80);
	const Bytes key = channelKey();
	EXPECT_EQ(COSAPI_SetCommCryptKey(c, nullptr, key.data(), key.size()), COS_IN_DATA_INVALID);
	EXPECT_FALSE(sim.channelOpen());
	send(c, { 0x08 });
	EXPECT_FALSE(sim.commands().back().enciphered);

	/* 90 00 without the byte that names the channel. */
	sim.failInstruction(0, 0x9000);
	// With the failure moved to instruction 0, 7A is accepted again, so this error comes from the
	// reply lacking its channel byte.
	sim.installWithoutReplyData();
	EXPECT_EQ(COSAPI_SetCommCryptKey(c, nullptr, key.data(), key.size()),
		  COS_RECEIVE_DATA_INVALID);
	send(c, { 0x09 });
	EXPECT_FALSE(sim.commands().back().enciphered);

	/* A refused close keeps the channel, on the host and at disconnect. */
	ASSERT_EQ(COSAPI_SetCommCryptKey(c, nullptr, key.data(), key.size()), COS_OK);
	// Refusing the close with 69 85 leaves the channel open on both sides.
	sim.failInstruction(0x7B, 0x6985);
	EXPECT_EQ(COSAPI_SetCommCryptKey(c, nullptr, nullptr, 0), COS_DEV_STATE_INVALID);
	send(c, { 0x0A });
	EXPECT_TRUE(sim.commands().back().enciphered);
	DevAPI *devAPI = c->instance->devAPI();
	// Uninit meets the same refusal and keeps the channel, so the next command still goes
	// enciphered.
	EXPECT_EQ(devAPI->uninitdevice(c->deviceHandle, nullptr), COS_DEV_STATE_INVALID);
	send(c, { 0x0B });
	EXPECT_TRUE(sim.commands().back().enciphered);
	sim.failInstruction(0, 0x9000);
	// With the refusal lifted, the channel closes.
	ASSERT_EQ(COSAPI_SetCommCryptKey(c, nullptr, nullptr, 0), COS_OK);

	/* A reply longer than the caller's buffer keeps the length. */
	sim.failInstruction(0, 0x9000);
	// 2 bytes of room against the 4 the echo returns.
	Bytes out(2);
	size_t length = out.size();
	const Bytes command = { 1, 2, 3, 4 };
	EXPECT_EQ(COSAPI_SendCommand(c, nullptr, command.data(), command.size(), out.data(),
				     &length),
		  COS_BUFFER_TOO_SMALL);
	// The length stays at its input of 2 instead of becoming the 4 needed.
	EXPECT_EQ(length, 2u);
	length = 0;
	// A null output buffer still succeeds, and the length becomes 4, the size of the reply.
	EXPECT_EQ(COSAPI_SendCommand(c, nullptr, command.data(), command.size(), nullptr, &length),
		  COS_OK);
	EXPECT_EQ(length, 4u);
	EXPECT_EQ(COSAPI_DisConnect(c, nullptr), COS_OK);
}

TEST(EWalletDeviceApi, MissingTransportAndArguments)
{
	// With a null transport the channel calls are refused as COS_BASEAPI_INVALID, while
	// getSupportedDevInfo still answers.
	DevAPI_HIDEWallet api(nullptr);
	const unsigned char path[] = "p";
	EXPECT_EQ(api.initdevice(nullptr, nullptr, path, 1), COS_BASEAPI_INVALID);
	EXPECT_EQ(api.setCommCryptKey(nullptr, nullptr, path, 1), COS_BASEAPI_INVALID);
	EXPECT_EQ(api.uninitdevice(nullptr, nullptr), COS_BASEAPI_INVALID);
	size_t length = 4;
	unsigned char out[4];
	EXPECT_EQ(api.sendCommand(nullptr, nullptr, path, size_t(1), out, &length),
		  COS_BASEAPI_INVALID);
	uint32_t mask = 7;
	// The mask 7 is overwritten with 0, not masked.
	EXPECT_EQ(api.getSupportedDevInfo(&mask), COS_OK);
	EXPECT_EQ(mask, 0u);
	EXPECT_EQ(api.getSupportedDevInfo(nullptr), COS_ARGUMENTBAD);
	BaseAPIEx_HIDEWallet adapter;
	DevAPI_HIDEWallet withAdapter(&adapter);
	/* No device information at all, not even for no bits. */
	_COSAPI_DevInfo info{};
	EXPECT_EQ(withAdapter.getDeviceInfo(nullptr, nullptr, 0, &info), COS_NOT_SUPPORTED);
	// With a transport, a null command or a null length pointer is still COS_BASEAPI_INVALID.
	EXPECT_EQ(withAdapter.sendCommand(nullptr, nullptr, nullptr, size_t(1), out, &length),
		  COS_BASEAPI_INVALID);
	EXPECT_EQ(withAdapter.sendCommand(nullptr, nullptr, path, size_t(1), out,
					  static_cast<size_t *>(nullptr)),
		  COS_BASEAPI_INVALID);
}

} /* namespace */
