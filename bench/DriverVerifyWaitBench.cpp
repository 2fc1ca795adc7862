/* CPU the process spends while a verification waits for a finger: the
 * module answers "no finger" for two seconds of wall time, then "no match".
 * Reported as the share of one core (target: under 1 %). */
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <memory>

#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceIo/CommUtility/Seams.h"
#include "devices/DeviceSupport.h"
#include "devices/FingerDevice.h"
#include "devices/FingerDeviceApi.h"

namespace {

// Returns the given clock's reading in seconds by adding the nanosecond field, scaled by 1e9, to
// the seconds field. The benchmark reads CLOCK_MONOTONIC for wall time and
// CLOCK_PROCESS_CPUTIME_ID for the CPU this process has used.
double nowSeconds(clockid_t id)
{
	timespec ts{};
	clock_gettime(id, &ts);
	return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Module double whose verification state depends only on `until`. Every other call succeeds at
// once or reports an empty list, so the measured CPU is the driver's own polling.
class WaitingModule : public FingerDeviceApi
{
public:
	// Monotonic deadline in seconds, re-armed before each verify. While the clock is below it,
	// polls see no finger.
	double until = 0;
	// The one context that connect hands out, so every later call gets the same pointer.
	_COSAPIContext context{};

	COSRet enumDevice(_COSAPI_ENUM_ELEMENT *, size_t *count) override
	{
		*count = 0;
		return COS_OK;
	}
	COSRet connect(const _COSAPI_ENUM_ELEMENT &, _cosDeviceContext &,
		       _COSAPIContext **out) override
	{
		*out = &context;
		return COS_OK;
	}
	COSRet disconnect(_COSAPIContext *) override { return COS_OK; }
	// Zeroes the whole info first, so fields not set here read as zero. It then reports 10 record
	// slots and 6 for both module values.
	COSRet getDeviceInfo(_COSAPIContext *, uint32_t, _COSAPI_DevInfo *info) override
	{
		*info = _COSAPI_DevInfo{};
		info->recordCapacity = 10;
		info->moduleValueA = info->moduleValueB = 6;
		return COS_OK;
	}
	COSRet setUSBSelectiveSuspend(_COSAPIContext *, uint64_t) override { return COS_OK; }
	COSRet controlLED(_COSAPIContext *, uint32_t, uint32_t) override { return COS_OK; }
	COSRet enrollFP(_COSAPIContext *, const _COSAPI_EnrollFPMessage *) override { return COS_OK; }
	COSRet getEnrollFPState(_COSAPIContext *, _COSAPI_FPRecord *) override
	{
		return COS_DEV_FP_COMMON_ERROR;
	}
	COSRet verifyFP(_COSAPIContext *, const _COSAPI_VerifyFPMessage *) override { return COS_OK; }
	COSRet getVerifyFPState(_COSAPIContext *, _COSAPI_VerifyFPResult *, size_t *) override
	{
		// Polled by the verification. It returns NO_FINGER until the deadline and COMMON_ERROR
		// afterwards, which ends the wait with a failure.
		return nowSeconds(CLOCK_MONOTONIC) < until ? COS_DEV_FP_NO_FINGER
							   : COS_DEV_FP_COMMON_ERROR;
	}
	COSRet abortFP(_COSAPIContext *) override { return COS_OK; }
	COSRet calibrateFP(_COSAPIContext *) override { return COS_OK; }
	COSRet getFPList(_COSAPIContext *, _COSAPI_FPRecord *, size_t *count) override
	{
		*count = 0;
		return COS_OK;
	}
	COSRet deleteFP(_COSAPIContext *, const _COSAPI_FPRecord *, size_t) override
	{
		return COS_OK;
	}
};

// Support double offering one USB cos type, 7, which matches element.costype in the benchmark.
class OneType : public DeviceSupport
{
public:
	COSRet settings(DriverSettings &out) override
	{
		out = DriverSettings{};
		out.hardwareType = DriverSettings::Usb;
		CosTypeOptions options;
		options.cosType = 7;
		out.cosTypes.push_back(options);
		return COS_OK;
	}
	COSRet tryUpdateFirmware(_COSAPI_ENUM_ELEMENT &, _cosDeviceContext &) override
	{
		return COS_OK;
	}
	COSRet smartCalibrate(FingerDevice &) override { return COS_OK; }
	COSRet biosFingerRecords(int, FingerDevice &, _COSAPI_FPRecord **, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}
};

// Verify callback that discards every result and returns 0.
int ignoreVerify(int, unsigned char, const _COSAPI_VerifyFPResult *, unsigned long, void *)
{
	return 0;
}

void BM_VerifyWaitingForFinger(benchmark::State &state)
{
	WaitingModule module;
	OneType support;
	_COSAPI_ENUM_ELEMENT element{};
	element.costype = 7;
	// module and support are declared before device, so as locals they are destroyed after it and
	// outlive every call the device makes on them.
	auto device = std::make_shared<FingerDevice>(element, module, support);
	bool already = false;
	device->connect(already, true);
	_COSAPI_FPRecord *record = nullptr;
	// The one record passed to every verify. It is released by freeFPRecord after the loop.
	FingerDevice::newFPRecord(uint64_t{ 1 }, &record);
	double cpu = 0;
	double wall = 0;
	for (auto _ : state) {
		// The deadline is re-armed inside the loop, so each iteration waits about two seconds and
		// not just the first.
		module.until = nowSeconds(CLOCK_MONOTONIC) + 2.0;
		double cpu0 = nowSeconds(CLOCK_PROCESS_CPUTIME_ID);
		double wall0 = nowSeconds(CLOCK_MONOTONIC);
		device->verify(record, 1, 3, ignoreVerify, nullptr);
		// CPU and wall time are summed over all iterations, so the share below is an average over
		// the whole wait.
		cpu += nowSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
		wall += nowSeconds(CLOCK_MONOTONIC) - wall0;
	}
	// Example: 0.02 s of CPU over 4.0 s of wall time gives 0.5 %. The guard reports 0 instead of
	// dividing by zero.
	state.counters["cpu_share_percent"] = wall > 0 ? 100.0 * cpu / wall : 0;
	FingerDevice::freeFPRecord(record);
}
// Two iterations are fixed because each one lasts about two seconds of wall time.
BENCHMARK(BM_VerifyWaitingForFinger)->Iterations(2)->Unit(benchmark::kMillisecond);

} /* namespace */
