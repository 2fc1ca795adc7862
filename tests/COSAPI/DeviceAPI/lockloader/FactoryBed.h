/* A connection as COSAPI_Connect builds it, on a simulated device: the
 * factory makes the bundle of the device type's catalogue row, the
 * simulator sits under the real dispatcher as a user device kind, and the
 * library functions drive it. */
#ifndef TESTS_COSAPI_DEVICEAPI_LOCKLOADER_FACTORYBED_H
#define TESTS_COSAPI_DEVICEAPI_LOCKLOADER_FACTORYBED_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/Factory/COSFactory.h"
#include "COSAPI/Factory/COSInstance.h"
#include "COSAPI/DeviceAPI/loader/LoaderTestSupport.h"
#include "sim/fpmodule/FpSimDevice.h"
#include "sim/fpmodule/FpSimEndpoint.h"
#include "support/FakeClock.h"

namespace lockloadertest {

using namespace loadertest;

struct FactoryBed {
	/* source: an FpSimEndpoint or an FpModuleSim. */
	template<class Source>
	FactoryBed(Source &source, _COSAPI_COSTYPE costype) : device(source)
	{
		std::memset(&context, 0, sizeof(context));
		std::memset(&cosContext, 0, sizeof(cosContext));
		built = COSFactory::getCOSInstance(device.handle(), costype, &instance);
		context.deviceHandle = device.handle();
		context.instance = instance;
		context.costype = costype;
	}
	~FactoryBed() { COSFactory::releaseCOSInstance(instance); }

	FactoryBed(const FactoryBed &) = delete;
	FactoryBed &operator=(const FactoryBed &) = delete;

	bool ready() const { return built == COS_OK && instance && device.handle(); }
	DevAPI *dev() const { return instance ? instance->devAPI() : nullptr; }
	template<class T>
	T *devAs() const
	{
		return dynamic_cast<T *>(dev());
	}

	cosapi::test::FakeClock clock;
	cosapi::sim::FpSimDevice device;
	COSInstance *instance = nullptr;
	COSRet built = COS_UNKOWN;
	_COSAPIContext context;
	_cosDeviceContext cosContext;
};

/* Remembers the time-out of every transport call on its way to the module. */
class TimeoutRecorder : public cosapi::sim::FpSimEndpoint
{
public:
	explicit TimeoutRecorder(cosapi::sim::FpSimEndpoint &inner) : inner_(inner) {}
	DeviceIoRet sendCmd(const _deviceContext *ctx, const uint8_t *in, size_t inLength,
			    uint8_t *out, size_t *outLength) override
	{
		if (ctx)
			timeouts.push_back(ctx->hasTimeout ? ctx->timeout : 0);
		return inner_.sendCmd(ctx, in, inLength, out, outLength);
	}
	std::vector<uint64_t> timeouts;

private:
	cosapi::sim::FpSimEndpoint &inner_;
};

/* The library refuses a null image; an empty one is a place without bytes. */
inline const uint8_t *imageData(const Bytes &image)
{
	static const uint8_t kNone = 0;
	return image.empty() ? &kNone : image.data();
}

/* Every byte of a synthetic image depends on its place and a seed. */
inline Bytes syntheticImage(size_t length, uint32_t seed)
{
	Bytes out(length);
	uint32_t x = seed * 2654435761u + 1;
	for (size_t i = 0; i < length; ++i) {
		x ^= x << 13;
		x ^= x >> 17;
		x ^= x << 5;
		out[i] = static_cast<uint8_t>(x);
	}
	return out;
}

} /* namespace lockloadertest */

#endif
