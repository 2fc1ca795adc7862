/* Device information of the match-on-host and sensor-only families: what
 * each reports on its own (record capacity, first index, the pair of module
 * values), which requests reach the module, and how replies are checked. */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

#include "MOHModuleFixture.h"

namespace
{

using namespace mohtest;

struct Family {
	const char *name;
	std::function<std::unique_ptr<DevAPI>(BaseAPIEx_WBFKey *)> make;
	uint32_t mask;
	uint32_t valueA;
	uint32_t valueB;
	bool chipId;
};

const std::vector<Family> &families()
{
	static const std::vector<Family> rows = {
		{ "MOH",
		  [](BaseAPIEx_WBFKey *t) {
			  return std::make_unique<DevAPI_WBFMOHFPModule>(t, kCosType);
		  },
		  0x169818, 16, 15, false },
		{ "MOH96",
		  [](BaseAPIEx_WBFKey *t) {
			  return std::make_unique<DevAPI_WBFMOH96FPModule>(t, kCosType);
		  },
		  0x169818, 12, 12, false },
		{ "MOH160",
		  [](BaseAPIEx_WBFKey *t) {
			  return std::make_unique<DevAPI_WBFMOH160FPModule>(t, kCosType);
		  },
		  0x169818, 10, 8, false },
		{ "MOHG3 16,20",
		  [](BaseAPIEx_WBFKey *t) {
			  return std::make_unique<DevAPI_WBFMOHG3FPModule>(t, kCosType, 16ul, 20ul);
		  },
		  0x369818, 20, 16, true },
		{ "MOS",
		  [](BaseAPIEx_WBFKey *t) {
			  return std::make_unique<DevAPI_WBFMOSFPModule>(t, kCosType);
		  },
		  0x169818, 6, 6, false },
		{ "MOH pure",
		  [](BaseAPIEx_WBFKey *t) {
			  return std::make_unique<DevAPI_WBFMOHFPModulePure>(t);
		  },
		  0x169818, 16, 15, false },
		{ "MOH96 pure",
		  [](BaseAPIEx_WBFKey *t) {
			  return std::make_unique<DevAPI_WBFMOH96FPModulePure>(t);
		  },
		  0x169818, 12, 12, false },
		{ "MOH160 pure",
		  [](BaseAPIEx_WBFKey *t) {
			  return std::make_unique<DevAPI_WBFMOH160FPModulePure>(t);
		  },
		  0x169818, 10, 8, false },
		{ "MOHG3 pure 7,9",
		  [](BaseAPIEx_WBFKey *t) {
			  return std::make_unique<DevAPI_WBFMOHG3FPModulePure>(t, 7ul, 9ul);
		  },
		  0x369818, 9, 7, true },
		{ "MOS pure",
		  [](BaseAPIEx_WBFKey *t) {
			  return std::make_unique<DevAPI_WBFMOSFPModulePure>(t, kCosType);
		  },
		  0x169818, 6, 6, false },
	};
	return rows;
}

class MOHDeviceInfo : public MOHModule
{
};

TEST_F(MOHDeviceInfo, EachFamilyReportsItsOwnNumbers)
{
	const Bytes serial = ascii("SN-0123456789ABCFPM-Z72-00000001");
	for (const Family &f : families()) {
		SCOPED_TRACE(f.name);
		std::unique_ptr<DevAPI> api = f.make(&adapter);
		uint32_t mask = 0;
		ASSERT_EQ(api->getSupportedDevInfo(&mask), COS_OK);
		EXPECT_EQ(mask, f.mask);
		EXPECT_EQ(api->getSupportedDevInfo(nullptr), COS_ARGUMENTBAD);

		/* The module says 0x64 and 0x02; the host's numbers win, but
		 * the command must still be sent and answered. */
		size_t m = mark();
		_COSAPI_DevInfo info = blankInfo();
		ASSERT_EQ(api->getDeviceInfo(handle(), nullptr, 0x1818, &info), COS_OK);
		EXPECT_EQ(commandsSince(m), (std::vector<uint8_t> { 0xA1 }));
		EXPECT_EQ(info.recordCapacity, 1000u);
		EXPECT_EQ(info.firstRecordIndex, 0u);
		EXPECT_EQ(Bytes(info.pbSerialNumber, info.pbSerialNumber + 32), serial);
		const unsigned char *word =
			reinterpret_cast<const unsigned char *>(&info.featureWord);
		EXPECT_EQ(Bytes(word, word + 4), hex("01 00 00 0C"));

		/* Capacity alone: 0xA1 goes, only the capacity is written. */
		m = mark();
		info = blankInfo();
		info.firstRecordIndex = 77;
		ASSERT_EQ(api->getDeviceInfo(handle(), nullptr, 0x800, &info), COS_OK);
		EXPECT_EQ(commandsSince(m), (std::vector<uint8_t> { 0xA1 }));
		EXPECT_EQ(info.recordCapacity, 1000u);
		EXPECT_EQ(info.firstRecordIndex, 77u);
		EXPECT_EQ(info.pbSerialNumber[0], 0);

		/* Either bit of the pair writes both fields, without I/O. */
		for (uint32_t bit : { 0x20000u, 0x100000u, 0x120000u }) {
			m = mark();
			info = blankInfo();
			ASSERT_EQ(api->getDeviceInfo(handle(), nullptr, bit, &info), COS_OK);
			EXPECT_EQ(commandsSince(m), std::vector<uint8_t> {});
			EXPECT_EQ(info.moduleValueA, f.valueA);
			EXPECT_EQ(info.moduleValueB, f.valueB);
		}

		m = mark();
		info = blankInfo();
		EXPECT_EQ(api->getDeviceInfo(handle(), nullptr, 0, &info), COS_OK);
		EXPECT_EQ(api->getDeviceInfo(handle(), nullptr, 0x4, &info), COS_NOT_SUPPORTED);
		EXPECT_EQ(api->getDeviceInfo(handle(), nullptr, 0x8, nullptr), COS_ARGUMENTBAD);
		EXPECT_EQ(commandsSince(m), std::vector<uint8_t> {});
	}
}

TEST_F(MOHDeviceInfo, OnlyG3AnswersTheChipIdAndTheDriversConnectRequest)
{
	const Bytes chip = hex("C0 C1 C2 C3 C4 C5 C6 C7 C8 C9 CA CB CC CD CE CF D0 D1 D2 D3");
	for (const Family &f : families()) {
		SCOPED_TRACE(f.name);
		std::unique_ptr<DevAPI> api = f.make(&adapter);
		const size_t m = mark();
		_COSAPI_DevInfo info = blankInfo();
		/* What the framework driver asks for at connection. */
		const COSRet ret = api->getDeviceInfo(handle(), nullptr, 0x361800, &info);
		if (!f.chipId) {
			EXPECT_EQ(ret, COS_NOT_SUPPORTED);
			EXPECT_EQ(api->getDeviceInfo(handle(), nullptr, 0x200000, &info),
				  COS_NOT_SUPPORTED);
			EXPECT_EQ(commandsSince(m), std::vector<uint8_t> {});
			continue;
		}
		ASSERT_EQ(ret, COS_OK);
		/* No decoder yet: the product id is the customer id, no 0xA7. */
		EXPECT_EQ(commandsSince(m), (std::vector<uint8_t> { 0xA1, 0xFC }));
		EXPECT_EQ(info.recordCapacity, 1000u);
		EXPECT_EQ(info.productId, 0xFFFFu);
		EXPECT_EQ(Bytes(info.chipId, info.chipId + 20), chip);
		EXPECT_EQ(Bytes(info.chipId + 20, info.chipId + 32), Bytes(12, 0xFF));

		sim.script(0xFC, { FpReply::ok(Bytes(33, 0x11)) });
		EXPECT_EQ(api->getDeviceInfo(handle(), nullptr, 0x200000, &info),
			  COS_RECEIVE_DATA_INVALID);
	}
}

TEST_F(MOHDeviceInfo, ProductIdPerFamily)
{
	/* Before initdevice the decoder is empty: MOH reports the customer id
	 * without I/O, MOH96 asks the module anyway. */
	DevAPI_WBFMOHFPModule moh(&adapter, kCosType);
	DevAPI_WBFMOH96FPModulePure moh96(&adapter);
	_COSAPI_DevInfo info = blankInfo();
	size_t m = mark();
	ASSERT_EQ(moh.getDeviceInfo(handle(), nullptr, 0x40000, &info), COS_OK);
	EXPECT_EQ(info.productId, 0xFFFFu);
	EXPECT_EQ(commandsSince(m), std::vector<uint8_t> {});
	m = mark();
	ASSERT_EQ(moh96.getDeviceInfo(handle(), nullptr, 0x40000, &info), COS_OK);
	EXPECT_EQ(info.productId, 0x1234u);
	EXPECT_EQ(commandsSince(m), (std::vector<uint8_t> { 0xA7 }));

	/* After initdevice the module's flag decides. */
	ASSERT_EQ(init(moh), COS_OK);
	m = mark();
	info = blankInfo();
	ASSERT_EQ(moh.getDeviceInfo(handle(), nullptr, 0x40000, &info), COS_OK);
	EXPECT_EQ(info.productId, 0x1234u);
	EXPECT_EQ(commandsSince(m), (std::vector<uint8_t> { 0xA7 }));

	sim.script(0xA7, { FpReply::ok(Bytes(63, 0x12)) });
	EXPECT_EQ(moh96.getDeviceInfo(handle(), nullptr, 0x40000, &info), COS_RECEIVE_DATA_INVALID);

	/* A module without product-id support: its customer id, no command. */
	model.setIdentity(legacyModule());
	DevAPI_WBFMOH160FPModule legacy(&adapter, kCosType);
	ASSERT_EQ(init(legacy), COS_OK);
	m = mark();
	ASSERT_EQ(legacy.getDeviceInfo(handle(), nullptr, 0x40000, &info), COS_OK);
	EXPECT_EQ(info.productId, 3u);
	EXPECT_EQ(commandsSince(m), std::vector<uint8_t> {});
}

TEST_F(MOHDeviceInfo, TheCallersContextGoesUnchanged)
{
	DevAPI_WBFMOHG3FPModule api(&adapter, kCosType, 1, 1);
	_cosDeviceContext ctx;
	std::memset(&ctx, 0, sizeof(ctx));
	ctx.hasTimeout = 1;
	ctx.timeout = 128;
	_COSAPI_DevInfo info = blankInfo();
	size_t first = sim.transfers().size();
	ASSERT_EQ(api.getDeviceInfo(handle(), &ctx, 0x208008, &info), COS_OK);
	auto transfers = sim.transfers();
	ASSERT_EQ(transfers.size() - first, 6u);
	for (size_t i = first; i < transfers.size(); ++i) {
		EXPECT_TRUE(transfers[i].hasTimeout);
		EXPECT_EQ(transfers[i].timeoutMs, 128u);
	}

	/* No context: no time-out of this class's own either. */
	first = transfers.size();
	ASSERT_EQ(api.getDeviceInfo(handle(), nullptr, 0x8, &info), COS_OK);
	transfers = sim.transfers();
	ASSERT_EQ(transfers.size() - first, 2u);
	for (size_t i = first; i < transfers.size(); ++i)
		EXPECT_FALSE(transfers[i].hasTimeout);
}

TEST_F(MOHDeviceInfo, ReplyChecks)
{
	DevAPI_WBFMOHG3FPModulePure api(&adapter, 1, 1);
	_COSAPI_DevInfo info = blankInfo();

	/* 37 bytes of 0xA1: nothing of it is stored, not even the fixed numbers. */
	sim.script(0xA1, { FpReply::ok(Bytes(37, 0x41)) });
	EXPECT_EQ(api.getDeviceInfo(handle(), nullptr, 0x1808, &info), COS_RECEIVE_DATA_INVALID);
	EXPECT_EQ(info.recordCapacity, 0u);
	EXPECT_EQ(info.pbSerialNumber[0], 0);

	/* Feature byte 0xFF reads 0x00, no carry. */
	FpDeviceModel::Identity id = channelModule();
	id.feature = hex("FF 7F 00 0C");
	id.infoTail = hex("99 99");
	model.setIdentity(id);
	ASSERT_EQ(api.getDeviceInfo(handle(), nullptr, 0x10, &info), COS_OK);
	const unsigned char *word = reinterpret_cast<const unsigned char *>(&info.featureWord);
	EXPECT_EQ(Bytes(word, word + 4), hex("00 7F 00 0C"));

	/* Firmware text: empty is fine, 128 bytes is not. */
	sim.script(0xA9, { FpReply::ok({}), FpReply::ok(Bytes(128, 'v')) });
	std::memset(info.firmwareVersion, 'x', sizeof(info.firmwareVersion));
	ASSERT_EQ(api.getDeviceInfo(handle(), nullptr, 0x8000, &info), COS_OK);
	EXPECT_EQ(info.firmwareVersion[0], '\0');
	EXPECT_EQ(api.getDeviceInfo(handle(), nullptr, 0x8000, &info), COS_RECEIVE_DATA_INVALID);

	/* A refused command keeps the fields asked before it. */
	sim.script(0xA9, { FpReply::withStatus(0xFC) });
	info = blankInfo();
	EXPECT_EQ(api.getDeviceInfo(handle(), nullptr, 0x8808, &info), COS_COMMAND_INVALID);
	EXPECT_EQ(info.recordCapacity, 1000u);
}

/* Random replies to every information command: a result code, never a
 * crash or an overrun (ASan watches the copies). Replies a failed request
 * left unused answer a later one: more mixing, same seed. */
TEST_F(MOHDeviceInfo, RandomRepliesGiveResultCodes)
{
	DevAPI_WBFMOHG3FPModule api(&adapter, kCosType, 3, 4);
	ASSERT_EQ(init(api), COS_OK);
	std::mt19937 rng(4102);
	const uint8_t commands[] = { 0xA1, 0xA7, 0xA9, 0xFC };
	for (int i = 0; i < 200; ++i) {
		for (uint8_t c : commands) {
			Bytes data(rng() % 140);
			for (auto &b : data)
				b = static_cast<unsigned char>(rng());
			const uint8_t status = rng() % 4 ? 0x00 : static_cast<uint8_t>(rng());
			sim.script(c, { FpReply::withStatus(status, data) });
		}
		_COSAPI_DevInfo info = blankInfo();
		const COSRet ret = api.getDeviceInfo(handle(), nullptr, 0x369818, &info);
		if (ret == COS_OK) {
			EXPECT_EQ(info.recordCapacity, 1000u);
			EXPECT_EQ(info.moduleValueA, 4u);
			EXPECT_EQ(info.moduleValueB, 3u);
		} else {
			EXPECT_NE(ret & 0x80000000u, 0u);
		}
	}
}

} /* namespace */
