/* A match-on-chip module behind the HID report framing for the device-API
 * tests: the module simulator with its device-command model answers the
 * module frames the HID key device side joins, plugged in under the real
 * dispatcher, with the real HID adapter. Every transport call's context is
 * recorded on the way. */
#ifndef TESTS_COSAPI_DEVICEAPI_HID_HIDMODULEFIXTURE_H
#define TESTS_COSAPI_DEVICEAPI_HID_HIDMODULEFIXTURE_H

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/DeviceAPI/DevAPI_HIDMOCFPModule.h"
#include "COSAPI/DeviceAPI/WBFModuleFixture.h"
#include "sim/hidkey/HidFpModuleBridge.h"
#include "sim/hidkey/HidKeySim.h"

namespace hiddevtest {

using namespace devapitest;
using cosapi::sim::FpSimEndpoint;
using cosapi::sim::HidFpModuleBridge;
using cosapi::sim::HidKeySim;

/* One transport call as the dispatcher handed it over. */
struct Call {
	uint32_t mode;
	bool hasTimeout;
	uint64_t timeoutMs;
};

class RecordingEndpoint : public FpSimEndpoint
{
public:
	explicit RecordingEndpoint(FpSimEndpoint &inner) : inner_(inner) {}
	DeviceIoRet sendCmd(const _deviceContext *ctx, const uint8_t *in, size_t inLength,
			    uint8_t *out, size_t *outLength) override
	{
		if (ctx) {
			std::lock_guard<std::mutex> lock(mutex_);
			calls_.push_back(Call{ ctx->mode, ctx->hasTimeout != 0, ctx->timeout });
		}
		return inner_.sendCmd(ctx, in, inLength, out, outLength);
	}
	std::vector<Call> calls() const
	{
		std::lock_guard<std::mutex> lock(mutex_);
		return calls_;
	}

private:
	FpSimEndpoint &inner_;
	mutable std::mutex mutex_;
	std::vector<Call> calls_;
};

inline const unsigned char *pathOf(const char *text)
{
	return reinterpret_cast<const unsigned char *>(text);
}

class HIDModule : public ::testing::Test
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

	void start()
	{
		const char path[] = "hid&vid_1234&fpmodule";
		ASSERT_EQ(api.initdevice(handle(), nullptr, pathOf(path), sizeof(path) - 1), COS_OK);
	}
	void arm(const Bytes &key)
	{
		ASSERT_EQ(api.setCommCryptKey(handle(), nullptr, key.data(), key.size()), COS_OK);
		ASSERT_EQ(adapter.getActiveCryptParam(), &adapter.getChannelCryptParam());
	}

	std::vector<uint8_t> commandsSince(size_t mark) const
	{
		return devapitest::commandsSince(module, mark);
	}
	size_t mark() const { return module.requests().size(); }
	FpRequest lastRequest() const { return lastRequestOf(module); }

	cosapi::test::FakeClock clock;
	HidKeySim hid;
	FpModuleSim module{ FpModuleSim::Link::Serial };
	FpDeviceModel model{ module };
	HidFpModuleBridge bridge{ hid, module };
	RecordingEndpoint endpoint{ hid };
	FpSimDevice device{ endpoint };
	BaseAPIEx_HIDKey adapter;
	DevAPI_HIDMOCFPModule api{ &adapter, kCosType };
};

} /* namespace hiddevtest */

#endif
