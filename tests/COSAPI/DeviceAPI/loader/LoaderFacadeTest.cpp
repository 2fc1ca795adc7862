/* Both loaders behind the library's functions, as the driver reaches them:
 * a connection whose bundle holds the WBF adapter and the loader. */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFFPLoader.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFFPLoader2.h"
#include "COSAPI/Factory/COSInstance.h"
#include "LoaderTestSupport.h"

namespace {

using namespace loadertest;

/* The driver logs progress without a user pointer. */
std::vector<unsigned long> g_driverLog;

void driverCallback(void *user, unsigned long progress)
{
	EXPECT_EQ(user, nullptr);
	g_driverLog.push_back(progress);
}

/* A connection as the factory would build it for a loader device type. */
template<class Loader>
struct Connection {
	Connection(FpLoaderSim::Kind kind, uint64_t writeSleepMs, _COSAPI_COSTYPE costype)
		: sim(kind), device(sim)
	{
		auto adapter = std::make_unique<BaseAPIEx_WBFKey>(writeSleepMs);
		COSInstanceParts parts;
		parts.devAPI = std::make_unique<Loader>(adapter.get());
		parts.baseAPI = std::move(adapter);
		instance = std::make_unique<COSInstance>(std::move(parts));
		context.deviceHandle = device.handle();
		context.instance = instance.get();
		context.costype = costype;
	}

	cosapi::test::FakeClock clock;
	FpLoaderSim sim;
	cosapi::sim::FpSimDevice device;
	std::unique_ptr<COSInstance> instance;
	_COSAPIContext context{};
};

TEST(LoaderFacade, BlockLoaderUpdateRetriedOnTheSameConnection)
{
	Connection<DevAPI_WBFFPLoader2> c(FpLoaderSim::Kind::Blocks, 1, 185);
	ASSERT_NE(c.device.handle(), nullptr);
	Bytes image(5000);
	for (size_t i = 0; i < image.size(); ++i)
		image[i] = static_cast<uint8_t>(i * 7);

	/* The first attempt fails at the second block, the driver's repeat
	 * starts over and succeeds. */
	c.sim.faultAt(2, LoaderFault::withStatus(0x6581));
	g_driverLog.clear();
	EXPECT_EQ(COSAPI_FPModule_UpdateCOS(&c.context, nullptr, image.data(), image.size(),
					    &driverCallback, nullptr),
		  COS_DEV_STORAGE_ERROR);
	EXPECT_EQ(g_driverLog, (std::vector<unsigned long>{ 0, 81 }));

	g_driverLog.clear();
	ASSERT_EQ(COSAPI_FPModule_UpdateCOS(&c.context, nullptr, image.data(), image.size(),
					    &driverCallback, nullptr),
		  COS_OK);
	EXPECT_EQ(g_driverLog, (std::vector<unsigned long>{ 0, 81, 100 }));
	Bytes expected = image;
	expected.resize(8192, 0xFF);
	EXPECT_EQ(c.sim.image(), expected);
	EXPECT_EQ(c.sim.state(), FpLoaderSim::State::Finished);
}

TEST(LoaderFacade, BlockLoaderInformationEraseAndRaw)
{
	Connection<DevAPI_WBFFPLoader2> c(FpLoaderSim::Kind::Blocks, 1, 185);
	ASSERT_NE(c.device.handle(), nullptr);

	_COSAPI_DevInfo info;
	/* The library's own type bit is answered above the loader. */
	ASSERT_EQ(COSAPI_GetDeviceInfo(&c.context, nullptr, 0x2 | 0x8 | 0x10, &info), COS_OK);
	EXPECT_EQ(info.cosType, 185);
	EXPECT_EQ(Bytes(info.pbSerialNumber, info.pbSerialNumber + 10),
		  cat(textBytes("KV0123456"), { 0x00 }));
	EXPECT_EQ(info.featureWord, 0x12345678u);
	EXPECT_EQ(COSAPI_GetDeviceInfo(&c.context, nullptr, 0x800, &info), COS_NOT_SUPPORTED);

	ASSERT_EQ(COSAPI_FPModule_ClearCOS(&c.context, nullptr), COS_OK);
	EXPECT_TRUE(c.sim.erased());

	const Bytes apdu = hex("00 31 00 00 0000");
	Bytes out(16);
	size_t length = out.size();
	ASSERT_EQ(COSAPI_SendCommandEx(&c.context, nullptr, COSAPI_CMDSET_APDU, apdu.data(),
				       apdu.size(), out.data(), &length),
		  COS_OK);
	EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(length)), hex("78563412 9000"));

	EXPECT_EQ(COSAPI_FPModule_DownloadCOS(&c.context, nullptr, apdu.data(), apdu.size(),
					      nullptr, nullptr),
		  COS_NOT_SUPPORTED);
}

TEST(LoaderFacade, TextLoaderThroughTheLibrary)
{
	Connection<DevAPI_WBFFPLoader> c(FpLoaderSim::Kind::TextLines, 0, 103);
	ASSERT_NE(c.device.handle(), nullptr);

	const Bytes text = textBytes("0A0B\r\n0C0D0E\n");
	g_driverLog.clear();
	ASSERT_EQ(COSAPI_FPModule_UpdateCOS(&c.context, nullptr, text.data(), text.size(),
					    &driverCallback, nullptr),
		  COS_OK);
	EXPECT_EQ(c.sim.lines(), (std::vector<Bytes>{ hex("0A0B"), hex("0C0D0E") }));
	/* Lines at 0 and 6 of 13 bytes; the text ends with the image, so the
	 * report before looking for a third line is 100 already. */
	EXPECT_EQ(g_driverLog, (std::vector<unsigned long>{ 0, 46, 100, 100 }));
	EXPECT_TRUE(c.clock.sleeps().empty());

	_COSAPI_DevInfo info;
	EXPECT_EQ(COSAPI_GetDeviceInfo(&c.context, nullptr, 0x2, &info), COS_OK);
	EXPECT_EQ(info.cosType, 103);
	EXPECT_EQ(COSAPI_GetDeviceInfo(&c.context, nullptr, 0x8, &info), COS_NOT_SUPPORTED);
	EXPECT_EQ(COSAPI_FPModule_ClearCOS(&c.context, nullptr), COS_NOT_SUPPORTED);

	const Bytes frame = hex("EF01FFFF 00 00 0001 B1");
	size_t length = 0;
	ASSERT_EQ(COSAPI_SendCommand(&c.context, nullptr, frame.data(), frame.size(), nullptr,
				     &length),
		  COS_OK);
	EXPECT_EQ(length, 9u);
	EXPECT_EQ(COSAPI_SendCommandEx(&c.context, nullptr, COSAPI_CMDSET_APDU, frame.data(),
				       frame.size(), nullptr, &length),
		  COS_NOT_SUPPORTED);
}

} /* namespace */
