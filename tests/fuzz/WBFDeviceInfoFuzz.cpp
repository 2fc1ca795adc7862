/* Device information of the vendor-class USB (WBF) devices, read from a
 * stand-in device: every command's reply is a transfer of the fuzz input,
 * through the adapter, the framing and the device API's decoding. Input: a
 * selector byte (which device API), four request-flag bytes (big-endian),
 * then the transfers, each a length byte and its bytes. */
#include <cstring>
#include <memory>

#include "COSAPI/API/DevAPI.h"
#include "COSAPI/COSDeviceContext.h"
#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFFPLoader.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFFPLoader2.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOCFPModulePure.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOHFPModulePure.h"
#include "FakeUsbTransport.h"
#include "FuzzInput.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	DevHandle *device = FakeUsbTransport::device();
	require(device != nullptr);

	Splitter split(data, size);
	const uint8_t selector = split.byte();
	uint32_t flags = 0;
	for (int i = 0; i < 4; ++i)
		flags = flags << 8 | split.byte();
	const FakeUsbTransport::Feed feed(split);

	BaseAPIEx_WBFKey adapter;
	std::unique_ptr<DevAPI> api;
	switch (selector % 4) {
	case 0:
		api = std::make_unique<DevAPI_WBFMOCFPModulePure>(&adapter);
		break;
	case 1:
		api = std::make_unique<DevAPI_WBFMOHFPModulePure>(&adapter);
		break;
	case 2:
		api = std::make_unique<DevAPI_WBFFPLoader>(&adapter);
		break;
	default:
		api = std::make_unique<DevAPI_WBFFPLoader2>(&adapter);
		break;
	}
	_cosDeviceContext context{};
	_COSAPI_DevInfo info;
	std::memset(&info, 0, sizeof info);
	if (api->getDeviceInfo(device, &context, flags, &info) == COS_OK)
		require(std::memchr(info.firmwareVersion, 0, sizeof info.firmwareVersion) != nullptr);
	return 0;
}
