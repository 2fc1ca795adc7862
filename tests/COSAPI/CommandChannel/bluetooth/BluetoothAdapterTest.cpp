/* The Bluetooth adapter over the simulated device: what one exchange puts on
 * the wire for each command set, what comes back, and what it refuses
 * before anything is sent. */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../TestBytes.h"
#include "COSAPI/COSRet.h"
#include "COSAPI/CommandChannel/BaseAPIEx_Bluetooth.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModuleBin.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/ProtocalParam_Bluetooth.h"
#include "COSAPI/DeviceIo/DeviceIo.h"
#include "sim/bluetooth/BluetoothSim.h"
#include "sim/spikey/EndpointDeviceKind.h"

namespace {

using channeltest::Bytes;
using channeltest::hex;
using cosapi::sim::BluetoothSim;
using cosapi::sim::EndpointDeviceKind;

/* A code of its own, so that nothing else is registered under it. */
constexpr uint32_t kKind = 39 + 300;

class BluetoothAdapter : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_EQ(kind.status(), DEVIO_OK);
		DevEnumRecord record{};
		record.devType = kKind;
		std::strcpy(record.path, "bt-adapter:0");
		ASSERT_EQ(DeviceIo_Connect_Ex(&record, nullptr, &handle), DEVIO_OK);
	}
	void TearDown() override
	{
		if (handle) {
			EXPECT_EQ(DeviceIo_DisConnect_Ex(handle, nullptr), DEVIO_OK);
		}
	}

	Bytes responseOf(const CmdSet &set) const
	{
		return Bytes(set.getResponseData(), set.getResponseData() + set.getResponseLength());
	}

	BluetoothSim device;
	EndpointDeviceKind kind{ kKind, "bt-adapter:0", device };
	DevHandle *handle = nullptr;
	BaseAPIEx_Bluetooth adapter;
	ProtocalParam_Bluetooth param;
};

TEST_F(BluetoothAdapter, ModuleCommandGoesOutPlainAndItsStatusComesBack)
{
	/* The adapter's channel is never armed. */
	EXPECT_EQ(adapter.getCurrentCryptParam(), nullptr);
	const Bytes text = hex("4142");
	CmdSet_SModule request, reply;
	ASSERT_EQ(request.compose(0x50, text.data(), text.size()), COS_OK);
	device.answerNextConfigWith(0xE9);
	ASSERT_EQ(adapter.sendCommand(handle, nullptr, adapter.getCurrentCryptParam(), nullptr,
				      &param, &request, &reply),
		  COS_OK);
	ASSERT_EQ(device.requests().size(), 1u);
	EXPECT_EQ(device.requests().back(), hex("EF01FFFF 0000 0003 504142 BD4B"));
	EXPECT_EQ(reply.getStatus(), 0xE9);
	EXPECT_EQ(reply.getResponseLength(), 0u);
}

TEST_F(BluetoothAdapter, ReadyFrameGetsItsCrcAndTheReplyFrameComesBackWithoutIt)
{
	/* A ready frame with a command byte the device does not know: its
	 * answer is a status frame, handed back as received less its CRC. */
	const Bytes ready = hex("EF01FFFF 0000 0002 3301");
	CmdSet_SModuleBin request, reply;
	ASSERT_EQ(request.compose(ready.data(), ready.size()), COS_OK);
	ASSERT_EQ(reply.resetInData(), COS_OK);
	ASSERT_EQ(adapter.sendCommand(handle, nullptr, nullptr, nullptr, &param, &request, &reply),
		  COS_OK);
	/* CRC-16/KERMIT of 33 01, high byte first. */
	EXPECT_EQ(device.requests().back(), channeltest::cat(ready, hex("8D 43")));
	EXPECT_EQ(responseOf(reply), hex("EF01FFFF 0000 0001 FC"));
}

TEST_F(BluetoothAdapter, RawBytesEcho)
{
	const Bytes raw = hex("1B40 0D0A");
	CmdSet_BinStream request, reply;
	ASSERT_EQ(request.compose(raw.data(), raw.size()), COS_OK);
	ASSERT_EQ(reply.resetInData(), COS_OK);
	ASSERT_EQ(adapter.sendCommand(handle, nullptr, nullptr, nullptr, &param, &request, &reply),
		  COS_OK);
	EXPECT_EQ(device.requests().back(), raw);
	EXPECT_EQ(responseOf(reply), raw);
}

TEST_F(BluetoothAdapter, RefusalsSendNothing)
{
	/* Over the exchange buffer of 102,400 bytes. */
	const Bytes huge(102401, 0x20);
	CmdSet_BinStream big, reply;
	ASSERT_EQ(big.compose(huge.data(), huge.size()), COS_OK);
	EXPECT_EQ(adapter.sendCommand(handle, nullptr, nullptr, nullptr, &param, &big, &reply),
		  COS_BUFFER_TOO_SMALL);
	/* A body the 16-bit length field cannot hold. */
	const Bytes longText(65535, 0x41);
	CmdSet_SModule tooLong, moduleReply;
	ASSERT_EQ(tooLong.compose(0x50, longText.data(), longText.size()), COS_OK);
	EXPECT_EQ(adapter.sendCommand(handle, nullptr, nullptr, nullptr, &param, &tooLong,
				      &moduleReply),
		  COS_DATA_LEN_ERROR);
	/* A command set this framing does not carry. */
	CmdSet_UKeyEx apdu;
	ASSERT_EQ(apdu.compose(0x80, 0x8C, 0x00, 0x00, nullptr, 0), COS_OK);
	EXPECT_EQ(adapter.sendCommand(handle, nullptr, nullptr, nullptr, &param, &apdu, &reply),
		  COS_CMDSET_NOT_SUPPORT);
	EXPECT_EQ(adapter.sendOutput(handle, nullptr, nullptr, nullptr, &param, &big),
		  COS_NOT_SUPPORTED);
	EXPECT_EQ(adapter.sendInput(handle, nullptr, nullptr, nullptr, &param, &reply),
		  COS_NOT_SUPPORTED);
	EXPECT_TRUE(device.requests().empty());
}

} /* namespace */
