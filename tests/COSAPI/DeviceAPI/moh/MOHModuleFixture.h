/* A match-on-host or sensor-only module on the vendor-class USB channel:
 * the module simulator with its device-command model under the real
 * dispatcher, the real WBF adapter, and the firmware-defined values set to
 * the test module's (its SM2 key both wraps channel keys and authenticates
 * the module). The device API under test is built per test. */
#ifndef TESTS_COSAPI_DEVICEAPI_MOH_MOHMODULEFIXTURE_H
#define TESTS_COSAPI_DEVICEAPI_MOH_MOHMODULEFIXTURE_H

#include <gtest/gtest.h>

#include "COSAPI/DeviceAPI/DevAPI_WBFMOH160FPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOH96FPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOHFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOHG3FPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOSFPModule.h"
#include "COSAPI/DeviceAPI/WBFModuleFixture.h"

namespace mohtest
{

using namespace devapitest;

inline FPModuleDevSettings authSettingsFor(const FpDeviceModel &model)
{
	FPModuleDevSettings s = settingsFor(model);
	const Bytes &pub = model.keyPair().publicKey();
	std::copy(pub.begin(), pub.end(), s.moduleAuthPublicKey.begin());
	return s;
}

inline _COSAPI_DevInfo blankInfo()
{
	_COSAPI_DevInfo info;
	std::memset(&info, 0, sizeof(info));
	return info;
}

class MOHModule : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_NE(device.handle(), nullptr) << std::hex << device.status();
		model.setIdentity(channelModule());
		model.setLoaderArguments(testLoaderV1(), testLoaderV2());
		model.setEraseAuthorization(testEraseBlock());
		model.setSignDigests(true);
		FPModuleDevSettings::install(authSettingsFor(model));
	}
	void TearDown() override { FPModuleDevSettings::restoreDefaults(); }

	void *handle() const { return device.handle(); }
	size_t mark() const { return sim.requests().size(); }
	std::vector<uint8_t> commandsSince(size_t mark) const
	{
		return devapitest::commandsSince(sim, mark);
	}
	COSRet init(DevAPI &api)
	{
		return api.initdevice(handle(), nullptr,
				      reinterpret_cast<const unsigned char *>("p"), 1);
	}

	cosapi::test::FakeClock clock;
	FpModuleSim sim { FpModuleSim::Link::Usb };
	FpDeviceModel model { sim };
	FpSimDevice device { sim };
	BaseAPIEx_WBFKey adapter;
};

} /* namespace mohtest */

#endif
