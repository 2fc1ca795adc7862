/* A match-on-chip module on the vendor-class USB channel for the device-API
 * tests: the module simulator with its device-command model plugged in under
 * the real dispatcher, the real WBF adapter, and the firmware-defined values
 * set to the test module's (its own SM2 key pair, loader arguments and erase
 * block). */
#ifndef TESTS_COSAPI_DEVICEAPI_WBFMODULEFIXTURE_H
#define TESTS_COSAPI_DEVICEAPI_WBFMODULEFIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOCFPModule.h"
#include "COSAPI/DeviceAPI/FPModuleDevSettings.h"
#include "sim/fpmodule/FpDeviceModel.h"
#include "sim/fpmodule/FpModuleSim.h"
#include "sim/fpmodule/FpSimDevice.h"
#include "support/FakeClock.h"
#include "support/HexBytes.h"

namespace devapitest {

using Bytes = std::vector<unsigned char>;
using cosapi::sim::FpDeviceModel;
using cosapi::sim::FpModuleSim;
using cosapi::sim::FpReply;
using cosapi::sim::FpRequest;
using cosapi::sim::FpSimDevice;
using cosapi::sim::FpTransfer;

using cosapi::test::hex;

inline Bytes ascii(const std::string &text)
{
	return Bytes(text.begin(), text.end());
}

inline Bytes cat(Bytes a, const Bytes &b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

/* The test module's firmware-defined values (not the compiled-in ones). */
inline Bytes testLoaderV1() { return hex("11 22 33 44"); }
inline Bytes testLoaderV2() { return hex("55 66 77 88"); }
inline Bytes testEraseBlock()
{
	Bytes block(128);
	for (size_t i = 0; i < block.size(); ++i)
		block[i] = static_cast<unsigned char>(0xA5 ^ (i * 7));
	return block;
}

/* Family 1 (the module reports 00, the decoders read 01), version 0x000C,
 * model '2' (byte 6 of the serial's last 16 bytes): the secure channel and
 * the product id are both supported. */
inline FpDeviceModel::Identity channelModule()
{
	FpDeviceModel::Identity id;
	id.feature = hex("00 00 00 0C");
	id.recordCapacity = 0x64;
	id.firstRecordIndex = 0x02;
	id.serial = ascii("SN-0123456789ABCFPM-Z72-00000001");
	id.productBlock = cat(hex("12 34"), Bytes(62, 0xEE));
	id.firmwareVersion = ascii("KVFP-Z7 V1.12");
	id.chipId = hex("C0 C1 C2 C3 C4 C5 C6 C7 C8 C9 CA CB CC CD CE CF D0 D1 D2 D3");
	id.moduleValue = 0x07;
	return id;
}

/* Family 1, version 0x0001, model '2': no secure channel, customer id 3. */
inline FpDeviceModel::Identity legacyModule()
{
	FpDeviceModel::Identity id = channelModule();
	id.feature = hex("00 00 00 01");
	return id;
}

/* The 80-series block of the test modules. */
inline Bytes testMoh80EraseBlock()
{
	Bytes block(128);
	for (size_t i = 0; i < block.size(); ++i)
		block[i] = static_cast<unsigned char>(0x3C + i * 11);
	return block;
}

inline FPModuleDevSettings settingsFor(const FpDeviceModel &model)
{
	FPModuleDevSettings s;
	const Bytes &pub = model.keyPair().publicKey();
	std::copy(pub.begin(), pub.end(), s.modulePublicKey.begin());
	const Bytes v1 = testLoaderV1(), v2 = testLoaderV2(), erase = testEraseBlock();
	const Bytes moh80 = testMoh80EraseBlock();
	std::copy(v1.begin(), v1.end(), s.loaderArgumentV1.begin());
	std::copy(v2.begin(), v2.end(), s.loaderArgumentV2.begin());
	std::copy(erase.begin(), erase.end(), s.eraseAuthorization.begin());
	std::copy(moh80.begin(), moh80.end(), s.moh80EraseAuthorization.begin());
	return s;
}

constexpr _COSAPI_COSTYPE kCosType = 40;

/* Command bytes of the requests the module received since the mark, in order. */
inline std::vector<uint8_t> commandsSince(const FpModuleSim &sim, size_t mark)
{
	std::vector<uint8_t> out;
	const auto requests = sim.requests();
	for (size_t i = mark; i < requests.size(); ++i)
		out.push_back(requests[i].command);
	return out;
}

inline FpRequest lastRequestOf(const FpModuleSim &sim)
{
	const auto requests = sim.requests();
	return requests.empty() ? FpRequest() : requests.back();
}

class WBFModule : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_NE(device.handle(), nullptr) << std::hex << device.status();
		model.setIdentity(channelModule());
		model.setLoaderArguments(testLoaderV1(), testLoaderV2());
		model.setEraseAuthorization(testEraseBlock());
		FPModuleDevSettings::install(settingsFor(model));
	}
	void TearDown() override { FPModuleDevSettings::restoreDefaults(); }

	void *handle() const { return device.handle(); }

	/* Channel started (IV stored, decoder filled); the record is clean. */
	void start(DevAPI_WBFMOCFPModule &target)
	{
		ASSERT_EQ(target.initdevice(handle(), nullptr, reinterpret_cast<const unsigned char *>("p"),
					    1),
			  COS_OK);
	}
	void start() { start(api); }

	void arm(const Bytes &key)
	{
		ASSERT_EQ(api.setCommCryptKey(handle(), nullptr, key.data(), key.size()), COS_OK);
		ASSERT_EQ(adapter.getActiveCryptParam(), &adapter.getChannelCryptParam());
	}

	/* Command bytes of the requests since the mark, in order. */
	std::vector<uint8_t> commandsSince(size_t mark) const
	{
		return devapitest::commandsSince(sim, mark);
	}
	size_t mark() const { return sim.requests().size(); }
	FpRequest lastRequest() const { return lastRequestOf(sim); }

	cosapi::test::FakeClock clock;
	FpModuleSim sim{ FpModuleSim::Link::Usb };
	FpDeviceModel model{ sim };
	FpSimDevice device{ sim };
	BaseAPIEx_WBFKey adapter;
	DevAPI_WBFMOCFPModule api{ &adapter, kCosType };
};

} /* namespace devapitest */

#endif
