/* Every lock-module and loader device API without a transport answers
 * BASEAPI_INVALID for what would send, before anything else happens. */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "COSAPI/DeviceAPI/DevAPI_EWalletLoader.h"
#include "COSAPI/DeviceAPI/DevAPI_HIDLockCommonLoader.h"
#include "COSAPI/DeviceAPI/DevAPI_HIDLockFPLoader.h"
#include "COSAPI/DeviceAPI/DevAPI_HIDLockFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_Serial7361Loader.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialFP2Loader.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialFPLoader.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialLock2FPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialLock2Loader.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialLockFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialM630Loader.h"
#include "COSAPI/DeviceAPI/DevAPI_USBDownloadTool.h"
#include "COSAPI/DeviceAPI/DevAPI_USBLockModule.h"
#include "COSAPI/DeviceAPI/DevAPI_USBZediBootLoader.h"

namespace {

// One class per row. The flags choose which other sending methods must also refuse.
struct Row {
	const char *name;
	std::function<std::unique_ptr<DevAPI>()> make;
	bool updates;    /* updateCOS is its own */
	bool downloads;  /* downloadCOS is its own */
	bool switches;   /* toLoader is its own */
};

// Builds T with a null transport; a new instance is made for each row.
template<class T>
std::function<std::unique_ptr<DevAPI>()> without()
{
	return [] { return std::make_unique<T>(nullptr); };
}

// Each flag is set only where the class has that method of its own, so inherited methods are not
// checked.
const Row kRows[] = {
	{ "SerialLock", without<DevAPI_SerialLockFPModule>(), false, false, true },
	{ "SerialLock2", without<DevAPI_SerialLock2FPModule>(), false, false, true },
	{ "USBLock", without<DevAPI_USBLockModule>(), false, false, true },
	{ "HIDLock", without<DevAPI_HIDLockFPModule>(), false, false, true },
	{ "HIDLockCommonLoader", without<DevAPI_HIDLockCommonLoader>(), true, false, false },
	{ "SerialFP2Loader", without<DevAPI_SerialFP2Loader>(), true, false, false },
	{ "SerialLock2Loader", without<DevAPI_SerialLock2Loader>(), true, false, false },
	{ "EWalletLoader", without<DevAPI_EWalletLoader>(), true, false, false },
	{ "HIDLockFPLoader", without<DevAPI_HIDLockFPLoader>(), true, false, false },
	{ "SerialFPLoader", without<DevAPI_SerialFPLoader>(), true, true, false },
	{ "SerialM630Loader", without<DevAPI_SerialM630Loader>(), false, true, false },
	{ "Serial7361Loader", without<DevAPI_Serial7361Loader>(), false, true, false },
	{ "USBZediBootLoader", without<DevAPI_USBZediBootLoader>(), false, true, false },
	{ "USBDownloadTool", without<DevAPI_USBDownloadTool>(), false, false, false },
};

TEST(NullTransport, EveryClassRefusesToSend)
{
	// Sixteen bytes that begin 84 D6 with the rest zero. The update and download calls below are
	// given only its first 7 bytes.
	const unsigned char image[16] = { 0x84, 0xD6, 0, 0, 0, 0, 0 };
	unsigned char out[8];
	size_t outLength = sizeof(out);
	for (const Row &row : kRows) {
		SCOPED_TRACE(row.name);
		auto api = row.make();
		// Null handle and context: the refusal must come before either is used.
		EXPECT_EQ(api->sendCommand(nullptr, nullptr, image, sizeof(image), out, &outLength),
			  COS_BASEAPI_INVALID);
		// Every class rejects a null output for getSupportedDevInfo.
		EXPECT_EQ(api->getSupportedDevInfo(nullptr), COS_ARGUMENTBAD);
		if (row.updates) {
			EXPECT_EQ(api->updateCOS(nullptr, nullptr, image, size_t{ 7 },
						 COSAPI_ProgressCallback{}, nullptr, 1),
				  COS_BASEAPI_INVALID);
		}
		if (row.downloads) {
			EXPECT_EQ(api->downloadCOS(nullptr, nullptr, image, size_t{ 7 },
						   COSAPI_ProgressCallback{}, nullptr),
				  COS_BASEAPI_INVALID);
		}
		if (row.switches) {
			// Only the four lock modules have a toLoader of their own to check.
			EXPECT_EQ(api->toLoader(nullptr, nullptr, 0ul, 0ul, 1), COS_BASEAPI_INVALID);
		}
	}
}

} /* namespace */
