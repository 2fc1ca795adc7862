/* A Halbo module for the device-API tests: a disk found by the kind's
 * enumerator on a fake sysfs and opened through the dispatcher; the module
 * behind its two vendor commands is the module simulator with its
 * device-command model. */
#ifndef TESTS_COSAPI_DEVICEAPI_HALBO_HALBOMODULEFIXTURE_H
#define TESTS_COSAPI_DEVICEAPI_HALBO_HALBOMODULEFIXTURE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "COSAPI/CommandChannel/BaseAPIEx_HalboModule.h"
#include "COSAPI/DeviceAPI/DevAPI_HalboModule.h"
#include "COSAPI/DeviceAPI/WBFModuleFixture.h"
#include "COSAPI/DeviceIo/massstorage/ScsiTestBed.h"
#include "sim/scsi/ScsiFpModule.h"

namespace halbodevtest {

using namespace devapitest;
using cosapi::sim::ScsiCommand;
using cosapi::sim::ScsiDeviceSim;
using cosapi::sim::ScsiFpAnswer;
using cosapi::sim::ScsiFpModule;
using cosapi::sim::ScsiFpRequest;
using cosapi::sim::ScsiSysfsDevice;
using cosapi::test::ScsiTestBed;

/* The mass-storage device kind of the Halbo module. */
constexpr uint32_t kHalboDevType = 34;

class HalboModule : public ::testing::Test
{
protected:
	HalboModule() : disk("Krvn", "M431"), scsi(disk)
	{
		ScsiSysfsDevice entry;
		entry.vendor = "Krvn    ";
		entry.device = &disk;
		bed.tree.add(entry);
		scsi.answerWith(sim);
	}

	void SetUp() override
	{
		const auto found = ScsiTestBed::enumerate(MassStorage_EnumDevice_HalboM431_Ex);
		ASSERT_EQ(found.result, DEVIO_OK);
		ASSERT_EQ(found.paths.size(), 1u);
		DevEnumRecord record{};
		record.devType = kHalboDevType;
		std::snprintf(record.path, sizeof(record.path), "%s", found.paths[0].c_str());
		ASSERT_EQ(DeviceIo_Connect_Ex(&record, nullptr, &handle_), DEVIO_OK);
		model.setIdentity(channelModule());
		model.setLoaderArguments(testLoaderV1(), testLoaderV2());
		model.setEraseAuthorization(testEraseBlock());
		FPModuleDevSettings::install(settingsFor(model));
	}

	void TearDown() override
	{
		FPModuleDevSettings::restoreDefaults();
		if (handle_) {
			EXPECT_EQ(DeviceIo_DisConnect_Ex(handle_, nullptr), DEVIO_OK);
		}
	}

	void *handle() const { return handle_; }

	void start()
	{
		const char path[] = "/dev/sdb";
		ASSERT_EQ(api.initdevice(handle(), nullptr, reinterpret_cast<const unsigned char *>(path),
					 sizeof(path) - 1),
			  COS_OK);
	}
	void arm(const Bytes &key)
	{
		ASSERT_EQ(api.setCommCryptKey(handle(), nullptr, key.data(), key.size()), COS_OK);
		ASSERT_EQ(adapter.getActiveCryptParam(), &adapter.getChannelCryptParam());
	}

	/* Command bytes the module saw since the mark, in order. */
	std::vector<uint8_t> commandsSince(size_t mark) const
	{
		return devapitest::commandsSince(sim, mark);
	}
	size_t mark() const { return sim.requests().size(); }
	FpRequest lastRequest() const { return lastRequestOf(sim); }

	cosapi::test::FakeClock clock;
	ScsiTestBed bed;
	ScsiDeviceSim disk;
	ScsiFpModule scsi;
	FpModuleSim sim{ FpModuleSim::Link::Serial };
	FpDeviceModel model{ sim };
	BaseAPIEx_HalboModule adapter;
	DevAPI_HalboModule api{ &adapter, kCosType };

private:
	DevHandle *handle_ = nullptr;
};

} /* namespace halbodevtest */

#endif
