/* Shared pieces of the boot-loader tests: byte helpers, a progress
 * recorder, and a loader simulator plugged in under the real dispatcher
 * with a real WBF adapter on top. */
#ifndef TESTS_COSAPI_DEVICEAPI_LOADER_LOADERTESTSUPPORT_H
#define TESTS_COSAPI_DEVICEAPI_LOADER_LOADERTESTSUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "COSAPI/COSAPIType.h"
#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "sim/fploader/FpLoaderSim.h"
#include "sim/fpmodule/FpSimCodec.h"
#include "sim/fpmodule/FpSimDevice.h"
#include "support/FakeClock.h"
#include "support/HexBytes.h"

namespace loadertest {

using cosapi::sim::Bytes;
using cosapi::sim::FpLoaderSim;
using cosapi::sim::FpSimCodec;
using cosapi::sim::LoaderFault;

using cosapi::test::hex;

/* Bytes -> hexadecimal text, upper or lower case. */
inline std::string digits(const Bytes &bytes, bool upper = true)
{
	const char *set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
	std::string s;
	for (uint8_t b : bytes) {
		s.push_back(set[b >> 4]);
		s.push_back(set[b & 15]);
	}
	return s;
}

inline Bytes cat(Bytes a, const Bytes &b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

inline Bytes textBytes(const std::string &text)
{
	return Bytes(text.begin(), text.end());
}

/* Typed nulls for the variadic operations. */
constexpr COSAPI_ProgressCallback kNoCallback = nullptr;
constexpr void *kNoUser = nullptr;

/* Collects what the progress callback reports. */
struct ProgressLog {
	std::vector<unsigned long> reports;
	int calls = 0;

	static void callback(void *user, unsigned long progress)
	{
		auto *log = static_cast<ProgressLog *>(user);
		log->reports.push_back(progress);
		++log->calls;
	}
};

/* A loader on the far side of a real adapter and dispatcher. */
struct LoaderBench {
	LoaderBench(FpLoaderSim::Kind kind, uint64_t writeSleepMs)
		: sim(kind), device(sim), adapter(writeSleepMs)
	{
	}

	void *handle() const { return device.handle(); }

	size_t writes() const
	{
		size_t n = 0;
		for (const auto &t : sim.transfers())
			n += t.mode == 1;
		return n;
	}

	/* The payloads of every write, tag removed. */
	std::vector<Bytes> payloads() const
	{
		std::vector<Bytes> out;
		for (const auto &r : sim.requests())
			out.push_back(r.payload);
		return out;
	}

	cosapi::test::FakeClock clock;
	FpLoaderSim sim;
	cosapi::sim::FpSimDevice device;
	BaseAPIEx_WBFKey adapter;
	_cosDeviceContext context{};
};

} /* namespace loadertest */

#endif
