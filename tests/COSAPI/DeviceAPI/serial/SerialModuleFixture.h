/* A fingerprint module on the serial channel for the serial device-API
 * tests: the module simulator (serial link) with its device-command model
 * plugged in under the real dispatcher, the real serial adapter, and the
 * firmware-defined values set to the test module's. The helpers of the WBF
 * device-API tests (identities, byte builders) are shared. */
#ifndef TESTS_COSAPI_DEVICEAPI_SERIAL_SERIALMODULEFIXTURE_H
#define TESTS_COSAPI_DEVICEAPI_SERIAL_SERIALMODULEFIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialMOCFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialMOH80FPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialMOHFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialMOHG3FPModule.h"
#include "COSAPI/DeviceAPI/WBFModuleFixture.h"

namespace serialdevtest {

using namespace devapitest;

/* A serial device type: the decoders give serial customers their own id. */
constexpr _COSAPI_COSTYPE kSerialCosType = 20;

enum class Family { Moc, Moh, Moh80, MohG3 };

inline const char *familyName(Family f)
{
	switch (f) {
	case Family::Moc: return "Moc";
	case Family::Moh: return "Moh";
	case Family::Moh80: return "Moh80";
	default: return "MohG3";
	}
}

/* The full class of a family; G3 built with the catalogue's 25 and 25 unless told. */
inline std::unique_ptr<DevAPI> makeFull(Family f, BaseAPIEx_SerialFPModule *adapter,
					unsigned long g3First = 25, unsigned long g3Second = 25)
{
	switch (f) {
	case Family::Moc: return std::make_unique<DevAPI_SerialMOCFPModule>(adapter, kSerialCosType);
	case Family::Moh: return std::make_unique<DevAPI_SerialMOHFPModule>(adapter, kSerialCosType);
	case Family::Moh80:
		return std::make_unique<DevAPI_SerialMOH80FPModule>(adapter, kSerialCosType);
	default:
		return std::make_unique<DevAPI_SerialMOHG3FPModule>(adapter, kSerialCosType, g3First,
								    g3Second);
	}
}

class SerialModule : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_NE(device.handle(), nullptr) << std::hex << device.status();
		model.setIdentity(channelModule());
		model.setLoaderArguments(testLoaderV1(), testLoaderV2());
		model.setEraseAuthorization(testEraseBlock());
		FPModuleDevSettings::install(settingsFor(model));
		std::memset(&context, 0, sizeof(context));
		context.hasTimeout = 1;
		context.timeout = 1234;
	}
	void TearDown() override { FPModuleDevSettings::restoreDefaults(); }

	void *handle() const { return device.handle(); }
	void *ctx() { return &context; }

	COSRet init(DevAPI &api)
	{
		return api.initdevice(handle(), ctx(), reinterpret_cast<const unsigned char *>("p"), 1);
	}

	std::vector<uint8_t> commandsSince(size_t mark) const
	{
		return devapitest::commandsSince(sim, mark);
	}
	size_t mark() const { return sim.requests().size(); }
	FpRequest lastRequest() const { return lastRequestOf(sim); }

	/* Device-API calls for the tests' tables of commands; each call keeps
	 * its own copy of its arguments. */
	using Call = std::function<COSRet(DevAPI &)>;
	Call infoCall(uint32_t flags)
	{
		return [this, flags](DevAPI &api) {
			_COSAPI_DevInfo out;
			std::memset(&out, 0, sizeof(out));
			return api.getDeviceInfo(handle(), ctx(), flags, &out);
		};
	}
	Call formatCall()
	{
		return [this](DevAPI &api) { return api.formatDevice(handle(), ctx(), 0, nullptr, 0); };
	}
	/* The signature's length query. */
	Call signCall(Bytes message)
	{
		return [this, message](DevAPI &api) {
			size_t length = 0;
			return api.signWithSM2(handle(), ctx(), message.data(), message.size(), nullptr,
					       &length);
		};
	}
	Call importCall(Bytes blob)
	{
		return [this, blob](DevAPI &api) {
			return api.importCommCryptKey(handle(), ctx(), blob.data(), blob.size());
		};
	}
	Call clearCall()
	{
		return [this](DevAPI &api) { return api.clearCOS(handle(), ctx()); };
	}
	Call writeSNCall(Bytes sn)
	{
		return [this, sn](DevAPI &api) { return api.writeSN(handle(), ctx(), sn.data(), sn.size()); };
	}
	Call startCall()
	{
		return [this](DevAPI &api) { return init(api); };
	}
	Call loaderCall()
	{
		return [this](DevAPI &api) { return api.toLoader(handle(), ctx(), 0ul, 0ul, 1); };
	}

	cosapi::test::FakeClock clock;
	FpModuleSim sim{ FpModuleSim::Link::Serial };
	FpDeviceModel model{ sim };
	FpSimDevice device{ sim };
	BaseAPIEx_SerialFPModule adapter;
	_cosDeviceContext context;
};

} /* namespace serialdevtest */

#endif
