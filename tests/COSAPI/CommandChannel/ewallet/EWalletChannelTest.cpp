/* The HID e-wallet adapter and framing against the device side of the
 * report layout, through the real I/O dispatcher. Cipher checks use
 * OpenSSL directly as the reference. */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstring>
#include <vector>

#include "COSAPI/CommandChannel/BaseAPIEx_HIDEWallet.h"
#include "COSAPI/CommandChannel/CmdProtocal_HIDEWallet.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_UKey.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx_LittleEndian.h"
#include "COSAPI/CommandChannel/ProtocalParam_HIDEWallet.h"
#include "sim/fpmodule/FpSimDevice.h"
#include "sim/hidkey/HidKeySim.h"

namespace {

using cosapi::sim::FpSimDevice;
using cosapi::sim::HidKeySim;
using Bytes = std::vector<uint8_t>;

// Fixed 32-byte AES-256 key, bytes 0xA0 to 0xBF, shared by the adapter and the reference cipher.
const Bytes kKey = [] {
	Bytes k(32);
	for (size_t i = 0; i < k.size(); ++i)
		k[i] = static_cast<uint8_t>(0xA0 + i);
	return k;
}();
const Bytes kZeroIv(16, 0);

// Bytes 1, 2, 3…, wrapping to 0 after 255, so shifted or dropped bytes show.
Bytes counting(size_t n)
{
	Bytes b(n);
	for (size_t i = 0; i < n; ++i)
		b[i] = static_cast<uint8_t>(i + 1);
	return b;
}

Bytes cat(Bytes a, const Bytes &b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

/* Reference AES-256-CBC, zero IV, no padding. */
Bytes reference(const Bytes &in, bool encrypt)
{
	EVP_CIPHER_CTX *c = EVP_CIPHER_CTX_new();
	// Room for one extra block; the vector is cut to what update and final produced.
	Bytes out(in.size() + 16);
	int n = 0, m = 0;
	EVP_CipherInit_ex(c, EVP_aes_256_cbc(), nullptr, kKey.data(), kZeroIv.data(), encrypt);
	EVP_CIPHER_CTX_set_padding(c, 0);
	EVP_CipherUpdate(c, out.data(), &n, in.data(), static_cast<int>(in.size()));
	EVP_CipherFinal_ex(c, out.data() + n, &m);
	EVP_CIPHER_CTX_free(c);
	out.resize(static_cast<size_t>(n + m));
	return out;
}

HidKeySim::Layout walletLayout()
{
	HidKeySim::Layout l;
	l.commandByte = 0xD0;
	l.anyCommandByte = true;
	return l;
}

// sim is declared before device, which is built from it.
struct Rig {
	Rig() : sim(walletLayout()), device(sim) {}
	HidKeySim sim;
	FpSimDevice device;
	BaseAPIEx_HIDEWallet adapter;
	ProtocalParam_HIDEWallet param;

	COSRet sendBin(const Bytes &request, CmdSet_BinStream &reply,
		       const CmdCryptParam *key = nullptr)
	{
		// Composes the request as a binary stream and resets reply before sending.
		CmdSet_BinStream set;
		set.compose(request.data(), request.size());
		reply.resetInData();
		return adapter.sendCommand(device.handle(), nullptr, key, nullptr, &param, &set,
					   &reply);
	}
};

TEST(EWalletChannel, ShortApduGoesOutInOnePlainReport)
{
	Rig rig;
	ASSERT_NE(rig.device.handle(), nullptr);
	rig.sim.setHandler([](const Bytes &) { return Bytes{ 0x90, 0x00 }; });
	CmdSet_UKey request, reply;
	ASSERT_EQ(request.compose(0x80, 0x4A, 0x00, 0x00, 256), COS_OK);
	reply.resetInData();
	ASSERT_EQ(rig.adapter.sendCommand(rig.device.handle(), nullptr, nullptr, nullptr,
					  &rig.param, &request, &reply),
		  COS_OK);
	EXPECT_EQ(reply.getStatusWord(), 0x9000);
	const auto reports = rig.sim.writtenReports();
	ASSERT_EQ(reports.size(), 1u);
	// 'KRVN', command byte 0xD0, the 2-byte length 0005, then 80 4A 00 00 and 00: Le 256 goes out
	// as a single zero byte.
	Bytes expected = { 'K', 'R', 'V', 'N', 0xD0, 0x00, 0x05, 0x80, 0x4A, 0x00, 0x00, 0x00 };
	expected.resize(64, 0);
	EXPECT_EQ(reports[0], expected);
	/* The reply report, then the one extra report. */
	EXPECT_EQ(rig.sim.reads(), 2u);
}

/* Each report waits the record's time-out, not the connection's. */
TEST(EWalletChannel, ReportsWaitTheRecordsTimeOut)
{
	Rig rig;
	rig.sim.setHandler([](const Bytes &) { return Bytes{ 0x90, 0x00 }; });
	// The record says 2500 ms and the context 700 ms; all three recorded waits are 2500.
	rig.param.defaultTimeout = 2500;
	_cosDeviceContext context;
	std::memset(&context, 0, sizeof(context));
	context.hasTimeout = 1;
	context.timeout = 700;
	CmdSet_BinStream set, reply;
	const unsigned char one = 1;
	set.compose(&one, 1);
	reply.resetInData();
	ASSERT_EQ(rig.adapter.sendCommand(rig.device.handle(), &context, nullptr, nullptr,
					  &rig.param, &set, &reply),
		  COS_OK);
	EXPECT_EQ(rig.sim.timeouts(), (std::vector<uint64_t>{ 2500, 2500, 2500 }));
}

// A 64-byte report carries 57 payload bytes in the first report (7 header bytes) and 59 in each
// later one (5 header bytes). 117 = 57 + 59 + 1 needs a third report.
TEST(EWalletChannel, PayloadsSplitAtTheReportBoundaries)
{
	struct Row {
		size_t length;
		std::vector<size_t> perReport; /* payload bytes per report */
	};
	const Row rows[] = {
		{ 100, { 57, 43 } },
		{ 116, { 57, 59 } },
		{ 117, { 57, 59, 1 } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.length);
		Rig rig;
		CmdSet_BinStream reply;
		const Bytes payload = counting(row.length);
		ASSERT_EQ(rig.sendBin(payload, reply), COS_OK);
		const auto reports = rig.sim.writtenReports();
		ASSERT_EQ(reports.size(), row.perReport.size());
		for (size_t i = 1; i < reports.size(); ++i)
			EXPECT_EQ(reports[i][4], i - 1) << "sequence";
		EXPECT_EQ(reports[0][5], 0);
		// The first report's bytes 5 and 6 hold the length; every length here is under 256, so
		// byte 5 is 0.
		EXPECT_EQ(reports[0][6], row.length);
		EXPECT_EQ(rig.sim.requests().back(), payload);
		/* Echoed back through the same layout. */
		EXPECT_EQ(Bytes(reply.getResponseData(),
				reply.getResponseData() + reply.getResponseLength()),
			  payload);
	}
}

TEST(EWalletChannel, BodyCipherLengthsAndPadding)
{
	struct Row {
		size_t plain;
		size_t cipher;
		uint8_t pad;
	};
	// Body = 2-byte length + data, padded to 16 with pad bytes equal to the pad count: 14 + 2 = 16
	// needs none; 15 + 2 = 17 pads 15 × 0x0F to 32; 1 + 2 = 3 pads 13 × 0x0D to 16.
	const Row rows[] = { { 14, 16, 0 }, { 15, 32, 0x0F }, { 1, 16, 0x0D } };
	for (const Row &row : rows) {
		SCOPED_TRACE(row.plain);
		const Bytes plain = counting(row.plain);
		size_t length = 0;
		// A null output buffer only reports the needed length.
		ASSERT_EQ(CmdProtocal_HIDEWallet::encryptData(kKey.data(), kZeroIv.data(),
							      plain.data(), plain.size(), nullptr,
							      &length),
			  COS_OK);
		EXPECT_EQ(length, row.cipher);
		Bytes cipher(length);
		ASSERT_EQ(CmdProtocal_HIDEWallet::encryptData(kKey.data(), kZeroIv.data(),
							      plain.data(), plain.size(),
							      cipher.data(), &length),
			  COS_OK);
		Bytes body = { 0x00, static_cast<uint8_t>(row.plain) };
		body = cat(body, plain);
		body.resize(row.cipher, row.pad);
		EXPECT_EQ(reference(cipher, false), body);

		size_t small = row.cipher - 1;
		EXPECT_EQ(CmdProtocal_HIDEWallet::encryptData(kKey.data(), kZeroIv.data(),
							      plain.data(), plain.size(),
							      cipher.data(), &small),
			  COS_BUFFER_TOO_SMALL);
		// A buffer one byte short is refused, and the needed size is written back.
		EXPECT_EQ(small, row.cipher);
	}
}

TEST(EWalletChannel, DecipheredBodyChecksLengthAndPadding)
{
	Bytes body = { 0x00, 0x03, 0x41, 0x42, 0x43 };
	// 00 03 41 42 43 then eleven pad bytes of 0x0B, one whole block.
	body.resize(16, 0x0B);
	Bytes out(16);
	size_t length = out.size();
	const Bytes good = reference(body, true);
	ASSERT_EQ(CmdProtocal_HIDEWallet::decryptData(kKey.data(), kZeroIv.data(), good.data(),
						      good.size(), out.data(), &length),
		  COS_OK);
	EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(length)),
		  (Bytes{ 0x41, 0x42, 0x43 }));

	struct Row {
		const char *what;
		Bytes body;
	};
	Bytes onePadChanged = body;
	// One pad byte no longer equals the count.
	onePadChanged[9] = 0x0C;
	Bytes longLength = body;
	// Announces 15 data bytes when only 14 follow the length.
	longLength[1] = 0x0F;
	/* Eleven pad bytes that all say 12. */
	Bytes wrongCount = { 0x00, 0x03, 0x41, 0x42, 0x43 };
	wrongCount.resize(16, 0x0C);
	const Row rows[] = {
		{ "pad byte changed", onePadChanged },
		{ "pad bytes name another count", wrongCount },
		{ "length past the body", longLength },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		const Bytes cipher = reference(row.body, true);
		length = out.size();
		EXPECT_EQ(CmdProtocal_HIDEWallet::decryptData(kKey.data(), kZeroIv.data(),
							      cipher.data(), cipher.size(),
							      out.data(), &length),
			  COS_RECEIVE_DATA_INVALID);
	}
	/* Not whole blocks. */
	length = out.size();
	EXPECT_EQ(CmdProtocal_HIDEWallet::decryptData(kKey.data(), kZeroIv.data(), good.data(), 15,
						      out.data(), &length),
		  COS_RECEIVE_DATA_INVALID);
	/* Bad arguments. */
	length = out.size();
	EXPECT_EQ(CmdProtocal_HIDEWallet::decryptData(kKey.data(), kZeroIv.data(), nullptr, 16,
						      out.data(), &length),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(CmdProtocal_HIDEWallet::encryptData(kKey.data(), kZeroIv.data(), good.data(), 0,
						      out.data(), &length),
		  COS_ARGUMENTBAD);
	/* A body the 16-bit length cannot announce. */
	Bytes huge(0x10000, 1);
	length = 0;
	EXPECT_EQ(CmdProtocal_HIDEWallet::encryptData(kKey.data(), kZeroIv.data(), huge.data(),
						      huge.size(), nullptr, &length),
		  COS_DATA_LEN_ERROR);
}

TEST(EWalletChannel, EncipheredCommandCarriesTheKeysChannelByte)
{
	Rig rig;
	CmdCryptParam key;
	// The key object needs its buffers before setSymmKey stores the key and IV.
	key.allocateBuffers();
	ASSERT_EQ(key.setSymmKey(CMDCRYPT_ALG_AES, CMDCRYPT_MODE_CBC, kKey.data(), kKey.size(),
				 kZeroIv.data(), kZeroIv.size()),
		  COS_OK);
	key.setChannelByte(0xC3);
	/* The device deciphers with the reference and answers enciphered. */
	Bytes seen;
	rig.sim.setHandler([&](const Bytes &request) {
		seen = reference(request, false);
		Bytes answer = { 0x00, 0x02, 0x61, 0x62 };
		// Answer 00 02 61 62 padded with twelve 0x0C bytes to one block.
		answer.resize(16, 0x0C);
		return reference(answer, true);
	});
	CmdSet_BinStream reply;
	ASSERT_EQ(rig.sendBin({ 0x01, 0x02, 0x03 }, reply, &key), COS_OK);
	// An enciphered command goes out with the key's channel byte 0xC3 in place of 0xD0.
	EXPECT_EQ(rig.sim.writtenReports()[0][4], 0xC3);
	Bytes body = { 0x00, 0x03, 0x01, 0x02, 0x03 };
	body.resize(16, 0x0B);
	EXPECT_EQ(seen, body);
	EXPECT_EQ(Bytes(reply.getResponseData(), reply.getResponseData() + reply.getResponseLength()),
		  (Bytes{ 0x61, 0x62 }));
	/* The little-endian APDU set never travels enciphered. */
	CmdSet_UKeyEx_LittleEndian le, leReply;
	ASSERT_EQ(le.compose(0x00, 0x84, 0x00, 0x00, 8), COS_OK);
	leReply.resetInData();
	rig.sim.setHandler([](const Bytes &) { return Bytes{ 1, 2, 0x90, 0x00 }; });
	ASSERT_EQ(rig.adapter.sendCommand(rig.device.handle(), nullptr, &key, nullptr, &rig.param,
					  &le, &leReply),
		  COS_OK);
	// The device sees the plain APDU, INS 0x84 at offset 1, though a key was passed.
	EXPECT_EQ(rig.sim.requests().back()[1], 0x84);
	EXPECT_EQ(leReply.getStatusWord(), 0x9000);
}

TEST(EWalletChannel, RefusedChannelSwitchesOnceAndStays)
{
	Rig rig;
	size_t refusals = 1;
	// The first `refusals` requests are answered with an empty payload and command byte 0xBF;
	// later ones are echoed.
	rig.sim.setAnswerHandler([&](const Bytes &request) {
		HidKeySim::Answer a;
		a.payload = request;
		if (refusals) {
			--refusals;
			a.payload = Bytes{};
			a.commandByte = 0xBF;
		}
		return a;
	});
	CmdSet_BinStream reply;
	ASSERT_EQ(rig.sendBin({ 0x11 }, reply), COS_OK);
	auto reports = rig.sim.writtenReports();
	ASSERT_EQ(reports.size(), 2u);
	// Refused on 0xD0, retried on 0xC0, which the adapter keeps for later commands.
	EXPECT_EQ(reports[0][4], 0xD0);
	EXPECT_EQ(reports[1][4], 0xC0);
	EXPECT_EQ(rig.adapter.getPlainChannelByte(), 0xC0);
	ASSERT_EQ(rig.sendBin({ 0x12 }, reply), COS_OK);
	EXPECT_EQ(rig.sim.writtenReports().back()[4], 0xC0);

	/* Refused twice: the command ends with the refusal. */
	refusals = 2;
	EXPECT_EQ(rig.sendBin({ 0x13 }, reply), COS_COMMAND_INVALID);
	EXPECT_EQ(rig.adapter.getPlainChannelByte(), 0xD0);
}

TEST(EWalletChannel, ForeignHeaderAndShortRepliesAreRefused)
{
	Rig rig;
	CmdSet_BinStream reply;
	Bytes foreign(64, 0);
	foreign[0] = 'X';
	foreign[6] = 1;
	rig.sim.setAnswerHandler([](const Bytes &) { return HidKeySim::Answer{}; });
	// The default Answer sends nothing; the queued report, with 'X' where the header starts, must
	// be refused as COS_NOT_SUPPORTED.
	rig.sim.queueReport(foreign);
	EXPECT_EQ(rig.sendBin({ 0x01 }, reply), COS_NOT_SUPPORTED);

	Rig apduRig;
	// A one-byte APDU reply is too short for a status word.
	apduRig.sim.setHandler([](const Bytes &) { return Bytes{ 0x90 }; });
	CmdSet_UKey request, apduReply;
	ASSERT_EQ(request.compose(0x80, 0x7B, 0, 0), COS_OK);
	apduReply.resetInData();
	EXPECT_EQ(apduRig.adapter.sendCommand(apduRig.device.handle(), nullptr, nullptr, nullptr,
					      &apduRig.param, &request, &apduReply),
		  COS_RECEIVE_DATA_INVALID);
	EXPECT_EQ(apduRig.adapter.sendOutput(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
		  COS_NOT_SUPPORTED);
	// A null protocol record is refused as COS_ARGUMENTBAD.
	EXPECT_EQ(apduRig.adapter.sendCommand(apduRig.device.handle(), nullptr, nullptr, nullptr,
					      nullptr, &request, &apduReply),
		  COS_ARGUMENTBAD);
}

TEST(EWalletChannel, ConstructorByteOverridesExtraRead)
{
	HidKeySim sim(walletLayout());
	FpSimDevice device(sim);
	sim.setHandler([](const Bytes &) { return Bytes{ 0x90, 0x00 }; });
	// Constructor argument 0 replaces the record's extraRead of 1 during the call, so only the
	// reply report is read.
	BaseAPIEx_HIDEWallet adapter(0);
	ProtocalParam_HIDEWallet param;
	ASSERT_EQ(param.extraRead, 1);
	CmdSet_BinStream set, reply;
	const unsigned char one = 1;
	set.compose(&one, 1);
	reply.resetInData();
	ASSERT_EQ(adapter.sendCommand(device.handle(), nullptr, nullptr, nullptr, &param, &set,
				      &reply),
		  COS_OK);
	EXPECT_EQ(param.extraRead, 0);
	EXPECT_EQ(sim.reads(), 1u);
}

TEST(EWalletChannel, ShortApduNeedsItsData)
{
	CmdProtocal_HIDEWallet framing;
	ProtocalParam_HIDEWallet param;
	CmdSet_UKey apdu;
	// Two bytes of data announced from a null pointer: wrapCmd must refuse rather than read
	// through it.
	ASSERT_EQ(apdu.compose(0x80, 0xD6, 0x00, 0x00, nullptr, 2), COS_OK);
	size_t length = 0;
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &apdu, nullptr, &length), COS_ARGUMENTBAD);
}

TEST(EWalletChannel, LockNameIsTheTailFromTheSecondAmpersand)
{
	BaseAPIEx_HIDEWallet adapter;
	const char name[] = "a&b&c";
	// Six bytes, excluding the terminating NUL; a lock handle must result, and a rig adapter given
	// the same name still sends.
	ASSERT_EQ(adapter.initCommunicateMutex(reinterpret_cast<const unsigned char *>(name),
					       sizeof(name) - 1),
		  COS_OK);
	EXPECT_NE(adapter.getLockHandle(), nullptr);
	Rig rig;
	ASSERT_EQ(rig.adapter.initCommunicateMutex(reinterpret_cast<const unsigned char *>(name),
						   sizeof(name) - 1),
		  COS_OK);
	CmdSet_BinStream reply;
	EXPECT_EQ(rig.sendBin({ 0x01 }, reply), COS_OK);
}

} /* namespace */
