/* The Bluetooth transport: stub entry points that refuse and touch
 * nothing, its three kinds in the registry, and the encrypted data block
 * against vectors made with an independent AES-256-CBC implementation. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "COSAPI/DeviceIo/BtEWallet.h"
#include "COSAPI/DeviceIo/BtEWalletWire.h"
#include "COSAPI/DeviceIo/DeviceIo.h"
#include "support/HexBytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

using cosapi::test::hex;

// A 32-byte key and a 16-byte IV, the sizes the encrypt and decrypt entry points require.
const Bytes kKey = hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
const Bytes kIv = hex("f0e0d0c0b0a090807060504030201000");
const Bytes kPayload14 = hex("00112233445566778899aabbccdd");
// With the 2-byte length prefix, 14 bytes of payload fill exactly one 16-byte block. 15 bytes
// spill into a second block and take 15 bytes of padding.
const Bytes kPayload15 = hex("00112233445566778899aabbccddee");

TEST(BluetoothStubs, EveryEntryPointRefusesAndTouchesNothing)
{
	// paths, length, count, device, out and outLength are preset sentinels. The checks after the
	// loop show that no stub wrote to any of them.
	char paths[32];
	std::memset(paths, '#', sizeof(paths));
	size_t length = sizeof(paths), count = 77;
	// A non-null handle that points nowhere; the stubs are expected to refuse without using it.
	void *device = reinterpret_cast<void *>(0x1);
	unsigned char out[16];
	std::memset(out, 0xEE, sizeof(out));
	size_t outLength = sizeof(out);
	const unsigned char in[4] = { 1, 2, 3, 4 };
	_deviceContext ctx{};

	struct Case {
		const char *name;
		std::function<DeviceIoRet()> call;
	};
	// Each entry point is called once with real arguments and, where listed, once with all nulls.
	// Both must give NOT_SUPPORTED, so the refusal comes before any argument check.
	const Case cases[] = {
		{ "enum common",
		  [&] { return BtEWallet_EnumDevice_Common_Ex(&ctx, paths, &length, &count); } },
		{ "enum keyboard",
		  [&] { return BtEWallet_EnumDevice_Keyboard_Ex(nullptr, paths, &length, &count); } },
		{ "enum printer",
		  [&] { return BtEWallet_EnumDevice_Printer_Ex(nullptr, paths, &length, &count); } },
		{ "enum nulls",
		  [&] { return BtEWallet_EnumDevice_Common_Ex(nullptr, nullptr, nullptr, nullptr); } },
		{ "inner enum",
		  [&] {
			  // 60 is the printer's code in the registry table below.
			  return BtEWallet_Inner_EnumDevice_Ex("BR", 60, nullptr, paths, &length,
							       &count);
		  } },
		{ "connect", [&] { return BtEWallet_Connect_Ex("AA:BB:CC:DD:EE:FF", &ctx, &device); } },
		{ "connect printer",
		  [&] { return BtEWallet_Connect_Printer_Ex("AA:BB:CC:DD:EE:FF", nullptr, &device); } },
		{ "connect nulls", [&] { return BtEWallet_Connect_Ex(nullptr, nullptr, nullptr); } },
		{ "inner connect",
		  [&] { return BtEWallet_Inner_Connect_Ex("x", nullptr, &device, "a", "b", "c"); } },
		{ "disconnect", [&] { return BtEWallet_DisConnect_Ex(device, &ctx); } },
		{ "send",
		  [&] {
			  return BtEWallet_SendCmd_Ex(device, &ctx, in, sizeof(in), out, &outLength);
		  } },
		{ "send nulls",
		  [&] {
			  return BtEWallet_SendCmd_Ex(nullptr, nullptr, nullptr, 0, nullptr, nullptr);
		  } },
		{ "reset", [&] { return BtEWallet_Reset_Ex(device, nullptr, out, &outLength); } },
	};
	for (const Case &c : cases)
		EXPECT_EQ(c.call(), DEVIO_CALL_NOT_SUPPORTED) << c.name;

	// Not one byte of paths has changed.
	EXPECT_EQ(std::string(paths, sizeof(paths)), std::string(sizeof(paths), '#'));
	EXPECT_EQ(length, sizeof(paths));
	EXPECT_EQ(count, 77u);
	EXPECT_EQ(device, reinterpret_cast<void *>(0x1));
	EXPECT_EQ(Bytes(out, out + sizeof(out)), Bytes(sizeof(out), 0xEE));
	EXPECT_EQ(outLength, sizeof(out));
}

TEST(BluetoothStubs, TheThreeKindsAndTheirEntryPoints)
{
	struct Case {
		uint32_t code;
		const DevFuncList *list;
		DevEnumDeviceFunc enumerate;
		DevConnectFunc connect;
	};
	// Codes 15, 39 and 60 map to the common, keyboard and printer lists. Keyboard shares the
	// common connect, and only the printer has its own. All three share disconnect, send and
	// reset.
	const Case cases[] = {
		{ 15, &g_BluetoothCommon_FuncList, BtEWallet_EnumDevice_Common_Ex, BtEWallet_Connect_Ex },
		{ 39, &g_BluetoothKeyboard_FuncList, BtEWallet_EnumDevice_Keyboard_Ex, BtEWallet_Connect_Ex },
		{ 60, &g_BluetoothPrinter_FuncList, BtEWallet_EnumDevice_Printer_Ex,
		  BtEWallet_Connect_Printer_Ex },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(c.list->EnumDevice, c.enumerate) << c.code;
		EXPECT_EQ(c.list->Connect, c.connect) << c.code;
		EXPECT_EQ(c.list->DisConnect, BtEWallet_DisConnect_Ex) << c.code;
		EXPECT_EQ(c.list->SendCmd, BtEWallet_SendCmd_Ex) << c.code;
		EXPECT_EQ(c.list->Reset, BtEWallet_Reset_Ex) << c.code;

		/* Through the dispatcher: connecting always fails, with the
		 * transport's answer and no handle. */
		DevEnumRecord record{};
		record.devType = c.code;
		std::snprintf(record.path, sizeof(record.path), "AA:BB:CC:DD:EE:FF");
		// The handle is preset non-null, so the check after the call shows that the dispatcher
		// clears it on failure.
		DevHandle *handle = reinterpret_cast<DevHandle *>(0x1);
		EXPECT_EQ(DeviceIo_Connect_Ex(&record, nullptr, &handle), DEVIO_CALL_NOT_SUPPORTED)
			<< c.code;
		EXPECT_EQ(handle, nullptr);
	}
	/* The printer's LE service and characteristics. */
	EXPECT_STREQ(cosapi::btewallet::kPrinterService, "0000ff00-0000-1000-8000-00805f9b34fb");
	EXPECT_STREQ(cosapi::btewallet::kPrinterCharacteristic1,
		     "0000ff01-0000-1000-8000-00805f9b34fb");
	EXPECT_STREQ(cosapi::btewallet::kPrinterCharacteristic2,
		     "0000ff02-0000-1000-8000-00805f9b34fb");
}

TEST(BluetoothStubs, EnumerationListsNoBluetoothDevice)
{
	/* Enumeration skips the refusing kinds and goes on with the others. */
	size_t count = 0;
	// Null records asks only for the count.
	EXPECT_EQ(DeviceIo_EnumDevice_Ex(nullptr, nullptr, &count), DEVIO_OK);
	// One spare slot. count is then set to the capacity, and the call sets it back to the number
	// of records written.
	std::vector<DevEnumRecord> records(count + 1);
	count = records.size();
	ASSERT_EQ(DeviceIo_EnumDevice_Ex(nullptr, records.data(), &count), DEVIO_OK);
	for (size_t i = 0; i < count; ++i) {
		// No record carries any of the three Bluetooth codes.
		EXPECT_NE(records[i].devType, 15u);
		EXPECT_NE(records[i].devType, 39u);
		EXPECT_NE(records[i].devType, 60u);
	}
}

// On failure the result is emptied, so callers compare the code and an empty vector rather than
// leftover 0xEE bytes.
Bytes encrypt(const Bytes &payload, DeviceIoRet &rc, size_t capacity = 64)
{
	Bytes out(capacity, 0xEE);
	size_t length = out.size();
	rc = BtEWallet_Inner_SendData_Encrypt(kKey.data(), kKey.size(), kIv.data(), kIv.size(),
					      payload.data(), payload.size(), out.data(), &length);
	out.resize(rc == DEVIO_OK ? length : 0);
	return out;
}

Bytes decrypt(const Bytes &block, DeviceIoRet &rc, size_t capacity = 64)
{
	Bytes out(capacity, 0xEE);
	size_t length = out.size();
	rc = BtEWallet_Inner_ReceiveData_Decrypt(kKey.data(), kKey.size(), kIv.data(), kIv.size(),
						 block.data(), block.size(), out.data(), &length);
	out.resize(rc == DEVIO_OK ? length : 0);
	return out;
}

TEST(BluetoothBlock, EncryptsToTheKnownBlocks)
{
	struct Case {
		Bytes payload;
		const char *block;
	};
	// The frame is a 2-byte length, the payload, then padding bytes each equal to their count, up
	// to a whole block; a frame that already fills blocks gets none. For the 1-byte payload, 2 + 1
	// = 3, so 13 bytes of value 13 make one block.
	const Case cases[] = {
		/* 2 + 14 bytes: no padding. */
		{ kPayload14, "2493bb1c70439d76069f4dc0e56d738d" },
		/* 2 + 15 bytes: 15 padding bytes of value 15. */
		{ kPayload15, "ee2b0d4d2f00c80ae944323719abb2524419c1bdd2093ab033b15480a09d3869" },
		{ hex("4b"), "6232bcc040c899bf7d9253f8aad30476" },
	};
	for (const Case &c : cases) {
		DeviceIoRet rc = 0;
		EXPECT_EQ(encrypt(c.payload, rc), hex(c.block));
		EXPECT_EQ(rc, DEVIO_OK);
		EXPECT_EQ(decrypt(hex(c.block), rc), c.payload);
		EXPECT_EQ(rc, DEVIO_OK);
	}
}

TEST(BluetoothBlock, EncryptLengthsAndRefusals)
{
	size_t length = 0;
	// A null output asks for the block size: 2 + 15 + 15 = 32.
	EXPECT_EQ(BtEWallet_Inner_SendData_Encrypt(kKey.data(), 32, kIv.data(), 16, kPayload15.data(),
						   kPayload15.size(), nullptr, &length),
		  DEVIO_OK);
	EXPECT_EQ(length, 32u) << "a null output asks for the length";
	Bytes out(31, 0xEE);
	length = out.size();
	// One byte short is refused with the needed 32 written back, and out stays untouched.
	EXPECT_EQ(BtEWallet_Inner_SendData_Encrypt(kKey.data(), 32, kIv.data(), 16, kPayload15.data(),
						   kPayload15.size(), out.data(), &length),
		  DEVIO_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, 32u);
	EXPECT_EQ(out, Bytes(31, 0xEE));

	// 65536 is the first size the 2-byte length field cannot hold, so it is refused while 65535
	// passes.
	const Bytes big(0x10000, 0x5A);
	const Bytes largest(0xFFFF, 0x5A);
	// 0x10010 is 65552 bytes, exactly 2 + 65535 + 15, so the largest payload fits.
	out.assign(0x10010, 0);
	/* Each case changes one argument of a good call. */
	struct Case {
		const char *what;
		std::function<void(const unsigned char *&key, size_t &keyLength,
				   const unsigned char *&iv, size_t &ivLength,
				   const unsigned char *&payload, size_t &payloadLength,
				   size_t *&lengthOut)>
			change;
		DeviceIoRet expected;
	};
	// The baseline call is good. Each case alters one argument: a key of other than 32 bytes, a
	// short IV, nulls, an empty payload or an oversized one.
	const Case cases[] = {
		{ "key of 16", [](auto &, size_t &n, auto &, auto &, auto &, auto &, auto &) { n = 16; },
		  DEVIO_ARGUMENTBAD },
		{ "key of 33", [](auto &, size_t &n, auto &, auto &, auto &, auto &, auto &) { n = 33; },
		  DEVIO_ARGUMENTBAD },
		{ "null key",
		  [](const unsigned char *&k, auto &, auto &, auto &, auto &, auto &, auto &) {
			  k = nullptr;
		  },
		  DEVIO_ARGUMENTBAD },
		{ "null iv",
		  [](auto &, auto &, const unsigned char *&v, auto &, auto &, auto &, auto &) {
			  v = nullptr;
		  },
		  DEVIO_ARGUMENTBAD },
		{ "short iv", [](auto &, auto &, auto &, size_t &n, auto &, auto &, auto &) { n = 8; },
		  DEVIO_ARGUMENTBAD },
		{ "null payload",
		  [](auto &, auto &, auto &, auto &, const unsigned char *&p, auto &, auto &) {
			  p = nullptr;
		  },
		  DEVIO_ARGUMENTBAD },
		{ "empty payload", [](auto &, auto &, auto &, auto &, auto &, size_t &n, auto &) { n = 0; },
		  DEVIO_ARGUMENTBAD },
		{ "null length",
		  [](auto &, auto &, auto &, auto &, auto &, auto &, size_t *&l) { l = nullptr; },
		  DEVIO_ARGUMENTBAD },
		{ "65536 bytes",
		  [&](auto &, auto &, auto &, auto &, const unsigned char *&p, size_t &n, auto &) {
			  p = big.data();
			  n = big.size();
		  },
		  DEVIO_ARGUMENTBAD },
		{ "65535 bytes",
		  [&](auto &, auto &, auto &, auto &, const unsigned char *&p, size_t &n, auto &) {
			  p = largest.data();
			  n = largest.size();
		  },
		  DEVIO_OK },
	};
	for (const Case &c : cases) {
		// The baseline is a 14-byte payload under the standard key and IV, a call that succeeds.
		const unsigned char *key = kKey.data(), *iv = kIv.data(), *payload = kPayload14.data();
		size_t keyLength = kKey.size(), ivLength = kIv.size(), payloadLength = 14;
		size_t *lengthOut = &length;
		c.change(key, keyLength, iv, ivLength, payload, payloadLength, lengthOut);
		// length is reset before each call. The 65535-byte case is last, so its result is what the
		// check after the loop reads.
		length = out.size();
		EXPECT_EQ(BtEWallet_Inner_SendData_Encrypt(key, keyLength, iv, ivLength, payload,
							   payloadLength, out.data(), lengthOut),
			  c.expected)
			<< c.what;
	}
	EXPECT_EQ(length, 0x10010u) << "2 + 65535 bytes and 15 of padding";
}

TEST(BluetoothBlock, DecryptChecksTheFrame)
{
	struct Case {
		const char *what;
		const char *block;
		DeviceIoRet expected;
		Bytes payload;
	};
	// Four frames: padding whose last byte differs; a 16-byte block whose length field claims more
	// than 14 bytes; a 2 + 0 + 30 frame, two blocks that decode to an empty payload; and 15 bytes,
	// which is not a multiple of 16 and fails in the cipher itself rather than in the frame check.
	const Case cases[] = {
		{ "last padding byte differs",
		  "ee2b0d4d2f00c80ae944323719abb25268314f98825aeca5f0f8143ca3b8b046",
		  DEVIO_RECEIVE_DATA_INVALID, {} },
		{ "length beyond the block", "fdccfdc6020a5a4081af40b49c8250fb",
		  DEVIO_RECEIVE_DATA_INVALID, {} },
		{ "empty payload, 30 padding bytes",
		  "d9141ca6e490082ec7f7d32f0dbf27bb8c47c4766ff7940754cacb2ae6353a4d", DEVIO_OK, {} },
		{ "not whole blocks", "2493bb1c70439d76069f4dc0e56d73", DEVIO_CRYPTO_FAIL, {} },
	};
	for (const Case &c : cases) {
		DeviceIoRet rc = 0;
		// A failed decrypt yields an empty vector, so the empty expected payload matches both the
		// refusals and the valid empty frame.
		const Bytes payload = decrypt(hex(c.block), rc);
		EXPECT_EQ(rc, c.expected) << c.what;
		EXPECT_EQ(payload, c.payload) << c.what;
	}

	/* Buffer rules: the length always comes back. */
	const Bytes block = hex("ee2b0d4d2f00c80ae944323719abb2524419c1bdd2093ab033b15480a09d3869");
	size_t length = 0;
	EXPECT_EQ(BtEWallet_Inner_ReceiveData_Decrypt(kKey.data(), 32, kIv.data(), 16, block.data(),
						      block.size(), nullptr, &length),
		  DEVIO_OK);
	EXPECT_EQ(length, 15u);
	// 14 bytes is one short: refused, 15 written back, out untouched.
	Bytes out(14, 0xEE);
	length = out.size();
	EXPECT_EQ(BtEWallet_Inner_ReceiveData_Decrypt(kKey.data(), 32, kIv.data(), 16, block.data(),
						      block.size(), out.data(), &length),
		  DEVIO_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, 15u);
	EXPECT_EQ(out, Bytes(14, 0xEE));

	// A 31-byte key and a null key are both refused.
	for (const auto &bad : { std::make_pair(kKey.data(), size_t(31)),
				 std::make_pair(static_cast<const uint8_t *>(nullptr), size_t(32)) }) {
		EXPECT_EQ(BtEWallet_Inner_ReceiveData_Decrypt(bad.first, bad.second, kIv.data(), 16,
							      block.data(), block.size(), out.data(),
							      &length),
			  DEVIO_ARGUMENTBAD);
	}
	EXPECT_EQ(BtEWallet_Inner_ReceiveData_Decrypt(kKey.data(), 32, kIv.data(), 15, block.data(),
						      block.size(), out.data(), &length),
		  DEVIO_ARGUMENTBAD);
	EXPECT_EQ(BtEWallet_Inner_ReceiveData_Decrypt(kKey.data(), 32, kIv.data(), 16, nullptr,
						      block.size(), out.data(), &length),
		  DEVIO_ARGUMENTBAD);
	EXPECT_EQ(BtEWallet_Inner_ReceiveData_Decrypt(kKey.data(), 32, kIv.data(), 16, block.data(), 0,
						      out.data(), &length),
		  DEVIO_ARGUMENTBAD);
	EXPECT_EQ(BtEWallet_Inner_ReceiveData_Decrypt(kKey.data(), 32, kIv.data(), 16, block.data(),
						      block.size(), out.data(), nullptr),
		  DEVIO_ARGUMENTBAD);
}

/* Random blocks and bit flips of good ones: a clear verdict, never more
 * payload than the block held (ASan watches the reads). */
TEST(BluetoothBlock, FuzzedBlocks)
{
	std::mt19937 random(7331);
	DeviceIoRet rc = 0;
	// 21 bytes + 2 = 23, so 9 bytes of padding make two blocks, 32 bytes.
	const Bytes good = encrypt(hex("0102030405060708090a0b0c0d0e0f101112131415"), rc);
	ASSERT_EQ(rc, DEVIO_OK);
	for (int round = 0; round < 3000; ++round) {
		Bytes block;
		if (round % 2) {
			// Random blocks are always 16 to 64 bytes in whole blocks, so the cipher never fails
			// on length, and only OK or a frame refusal may come back.
			block.resize(16 * (1 + random() % 4));
			for (uint8_t &b : block)
				b = static_cast<uint8_t>(random());
		} else {
			block = good;
			// Flips one bit at a random byte of the good block.
			block[random() % block.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
		}
		// 128 bytes is more than any block here, so BUFFER_TOO_SMALL cannot occur and the check
		// below covers every other code.
		const Bytes payload = decrypt(block, rc, 128);
		ASSERT_TRUE(rc == DEVIO_OK || rc == DEVIO_RECEIVE_DATA_INVALID) << std::hex << rc;
		if (rc == DEVIO_OK) {
			// An accepted payload plus its 2-byte length prefix never exceeds the block that
			// carried it.
			ASSERT_LE(payload.size() + 2, block.size());
		}
	}
}

} /* namespace */
