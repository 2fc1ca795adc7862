/* Scripted device library and configuration for the device-side state
 * machines: every COSAPI_* call the session makes is answered from a
 * script and recorded. */
#ifndef TESTS_DRIVER_FAKEFINGERAPI_H
#define TESTS_DRIVER_FAKEFINGERAPI_H

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceIo/CommUtility/Seams.h"
#include "devices/DeviceSupport.h"
#include "devices/FingerDeviceApi.h"

class FakeFingerApi : public FingerDeviceApi
{
public:
	/* What the device reports at connection. */
	_COSAPI_DevInfo info{};
	bool chipIdSupported = true;
	std::vector<uint64_t> slots;
	std::vector<_COSAPI_ENUM_ELEMENT> elements;

	/* Scripts; an empty script answers with the fallback. */
	std::deque<COSRet> connectResults;
	std::deque<COSRet> infoResults;
	std::deque<COSRet> enrollStates;
	COSRet enrollFallback = COS_DEV_FP_COMMON_ERROR;
	std::deque<COSRet> verifyStates;
	COSRet verifyFallback = COS_DEV_FP_COMMON_ERROR;
	uint64_t matchIndex = 0;
	/* A match names this many candidates, from matchIndex on. */
	size_t matchCount = 1;
	/* Data records listed beyond the index records (a module whose two
	 * lists disagree). */
	size_t extraDataRecords = 0;
	/* Runs inside the start commands (same thread as the operation). */
	std::function<void()> onEnrollStart;
	std::function<void()> onVerifyState;
	/* Runs when the finger list is read (same thread as the operation). */
	std::function<void()> onList;
	/* Runs inside the LED command (on the LED thread), as a transfer that
	 * takes its time. */
	std::function<void()> onControlLED;
	/* Run on the calling thread, before the command takes effect: the
	 * connection being made, a device information read (with its flags),
	 * an abort command on its way. */
	std::function<void()> onConnect;
	std::function<void(uint32_t)> onDeviceInfo;
	std::function<void()> onAbort;

	FakeFingerApi()
	{
		info.recordCapacity = 10;
		info.firstRecordIndex = 0;
		info.moduleValueA = 6;
		info.moduleValueB = 6;
		info.productId = 0x1234;
		memset(info.chipId, 0xC1, sizeof(info.chipId));
		memset(info.pbSerialNumber, 0x5E, sizeof(info.pbSerialNumber));
	}

	COSRet enumDevice(_COSAPI_ENUM_ELEMENT *out, size_t *count) override
	{
		std::lock_guard<std::mutex> lock(m_);
		size_t n = std::min(*count, elements.size());
		std::copy(elements.begin(), elements.begin() + n, out);
		*count = n;
		return COS_OK;
	}
	COSRet connect(const _COSAPI_ENUM_ELEMENT &element, _cosDeviceContext &ctx,
		       _COSAPIContext **context) override
	{
		if (onConnect)
			onConnect();
		std::lock_guard<std::mutex> lock(m_);
		++connects;
		lastContext = ctx;
		connectedPaths.emplace_back(element.path);
		COSRet ret = pop(connectResults, COS_OK);
		*context = nullptr;
		if (ret == COS_OK) {
			/* Each connection its own, never reused once closed. */
			contexts_.push_back(std::make_unique<_COSAPIContext>());
			*context = contexts_.back().get();
			live_.insert(*context);
			maxOpen = std::max(maxOpen.load(), ++open);
		}
		return ret;
	}
	COSRet disconnect(_COSAPIContext *context) override
	{
		std::lock_guard<std::mutex> lock(m_);
		++disconnects;
		if (context && ledSending > 0)
			++closedWhileInUse;
		if (context && live_.erase(context))
			--open;
		else if (context)
			++closedWhileInUse;
		return COS_OK;
	}
	COSRet getDeviceInfo(_COSAPIContext *context, uint32_t flags, _COSAPI_DevInfo *out) override
	{
		if (onDeviceInfo)
			onDeviceInfo(flags);
		std::lock_guard<std::mutex> lock(m_);
		checkLive(context);
		infoFlags.push_back(flags);
		if ((flags & COSAPI_DEVINFO_CHIPID) && !chipIdSupported)
			return COS_NOT_SUPPORTED;
		COSRet ret = pop(infoResults, COS_OK);
		if (ret == COS_OK) {
			*out = info;
			if (!(flags & COSAPI_DEVINFO_CHIPID))
				memset(out->chipId, 0, sizeof(out->chipId));
		}
		return ret;
	}
	COSRet setUSBSelectiveSuspend(_COSAPIContext *, uint64_t idleMs) override
	{
		std::lock_guard<std::mutex> lock(m_);
		suspendIdleMs.push_back(idleMs);
		return COS_OK;
	}
	COSRet controlLED(_COSAPIContext *context, uint32_t first, uint32_t second) override
	{
		ledValues = { first, second };
		++ledOff;
		if (context && open.load() == 0)
			++closedWhileInUse;
		++ledSending;
		if (onControlLED)
			onControlLED();
		--ledSending;
		return COS_OK;
	}
	COSRet enrollFP(_COSAPIContext *, const _COSAPI_EnrollFPMessage *message) override
	{
		{
			std::lock_guard<std::mutex> lock(m_);
			enrollTargets.push_back(message->target.index);
			enrollSampleCounts.push_back(message->count);
		}
		if (onEnrollStart)
			onEnrollStart();
		return enrollStartResult;
	}
	COSRet getEnrollFPState(_COSAPIContext *, _COSAPI_FPRecord *record) override
	{
		std::lock_guard<std::mutex> lock(m_);
		++enrollPolls;
		COSRet state = pop(enrollStates, enrollFallback);
		if (state == COS_OK && record) {
			record->kind = COSAPI_FPDATA_INDEX;
			record->index = enrollTargets.empty() ? 0 : enrollTargets.back();
			/* The module now holds the finger in that slot. */
			if (std::find(slots.begin(), slots.end(), record->index) == slots.end()) {
				slots.push_back(record->index);
				std::sort(slots.begin(), slots.end());
			}
		}
		return state;
	}
	COSRet verifyFP(_COSAPIContext *, const _COSAPI_VerifyFPMessage *message) override
	{
		std::lock_guard<std::mutex> lock(m_);
		++verifyStarts;
		verifyCandidates = message->kind == COSAPI_VERIFY_LIST ? message->list.count : 0;
		return verifyStartResult;
	}
	COSRet getVerifyFPState(_COSAPIContext *, _COSAPI_VerifyFPResult *results,
				size_t *count) override
	{
		if (onVerifyState)
			onVerifyState();
		std::lock_guard<std::mutex> lock(m_);
		++verifyPolls;
		COSRet state = pop(verifyStates, verifyFallback);
		if (state == COS_OK) {
			size_t n = std::min(matchCount, *count);
			for (size_t i = 0; i < n; ++i)
				COSAPI_InitFPRecord_Index(&results[i].record, matchIndex + i);
			*count = n;
		}
		return state;
	}
	COSRet abortFP(_COSAPIContext *context) override
	{
		++aborts;
		if (onAbort)
			onAbort();
		std::lock_guard<std::mutex> lock(m_);
		checkLive(context);
		return COS_OK;
	}
	COSRet calibrateFP(_COSAPIContext *) override { return COS_OK; }
	COSRet getFPList(_COSAPIContext *, _COSAPI_FPRecord *records, size_t *count) override
	{
		if (onList)
			onList();
		std::lock_guard<std::mutex> lock(m_);
		if (!records) {
			*count = slots.size() + extraDataRecords;
			return COS_OK;
		}
		/* Each record in the kind preset by the caller: a slot index, or
		 * the template that slot holds. */
		const bool data = *count > 0 && records[0].kind == COSAPI_FPDATA_DATA;
		const size_t listed = slots.size() + (data ? extraDataRecords : 0);
		if (*count < listed)
			return COS_BUFFER_TOO_SMALL;
		for (size_t i = 0; i < listed; ++i) {
			const uint64_t slot = i < slots.size() ? slots[i] : 0xEE;
			if (data) {
				const unsigned char bytes[] = { 't', static_cast<unsigned char>(slot) };
				COSAPI_InitFPRecord_Data(&records[i], bytes, sizeof(bytes));
			} else {
				COSAPI_InitFPRecord_Index(&records[i], slot);
			}
		}
		*count = listed;
		return COS_OK;
	}
	COSRet deleteFP(_COSAPIContext *, const _COSAPI_FPRecord *records, size_t count) override
	{
		std::lock_guard<std::mutex> lock(m_);
		for (size_t i = 0; i < count; ++i)
			slots.erase(std::remove(slots.begin(), slots.end(), records[i].index),
				    slots.end());
		return COS_OK;
	}

	COSRet enrollStartResult = COS_OK;
	COSRet verifyStartResult = COS_OK;
	std::atomic<int> connects{ 0 };
	std::atomic<int> disconnects{ 0 };
	std::atomic<int> open{ 0 };
	/* The most connections open at once. */
	std::atomic<int> maxOpen{ 0 };
	std::atomic<int> aborts{ 0 };
	std::atomic<int> ledOff{ 0 };
	std::atomic<int> ledSending{ 0 };
	/* A connection closed while a command ran on it, or used once closed. */
	std::atomic<int> closedWhileInUse{ 0 };
	std::atomic<int> verifyStarts{ 0 };
	std::atomic<int> verifyPolls{ 0 };
	std::atomic<int> enrollPolls{ 0 };
	size_t verifyCandidates = 0;
	std::vector<uint64_t> enrollTargets;
	std::vector<uint64_t> enrollSampleCounts;
	std::vector<uint32_t> infoFlags;
	_cosDeviceContext lastContext{};
	std::vector<std::string> connectedPaths;
	std::vector<uint64_t> suspendIdleMs;
	std::vector<uint32_t> ledValues;

private:
	static COSRet pop(std::deque<COSRet> &script, COSRet fallback)
	{
		if (script.empty())
			return fallback;
		COSRet value = script.front();
		script.pop_front();
		return value;
	}
	/* A command on a connection already closed. */
	void checkLive(_COSAPIContext *context)
	{
		if (context && !live_.count(context))
			++closedWhileInUse;
	}
	std::mutex m_;
	std::vector<std::unique_ptr<_COSAPIContext>> contexts_;
	std::set<_COSAPIContext *> live_;
};

class FakeSupport : public DeviceSupport
{
public:
	DriverSettings config;
	std::deque<COSRet> firmwareResults;

	FakeSupport()
	{
		config.hardwareType = DriverSettings::Usb;
		config.deviceName = "kvtest";
		config.fullName = "KV test module";
		CosTypeOptions options;
		options.cosType = 7;
		config.cosTypes.push_back(options);
	}
	CosTypeOptions &options() { return config.cosTypes[0]; }

	COSRet settings(DriverSettings &out) override
	{
		out = config;
		return COS_OK;
	}
	COSRet tryUpdateFirmware(_COSAPI_ENUM_ELEMENT &, _cosDeviceContext &) override
	{
		if (firmwareResults.empty())
			return COS_OK;
		COSRet ret = firmwareResults.front();
		firmwareResults.pop_front();
		return ret;
	}
	COSRet calibrateResult = COS_OK;
	COSRet smartCalibrate(FingerDevice &) override { return calibrateResult; }
	/* The firmware-enrolled finger of biosUid, when set. */
	int biosUid = -1;
	uint64_t biosSlot = 0;
	COSRet biosFingerRecords(int uid, FingerDevice &, _COSAPI_FPRecord **records,
				 size_t *count) override
	{
		if (!config.biosFingerMode || uid != biosUid)
			return COS_NOT_SUPPORTED;
		COSRet ret = COSAPI_NewFPRecord(1, records);
		if (ret == COS_OK)
			ret = COSAPI_InitFPRecord_Index(*records, biosSlot);
		*count = 1;
		return ret;
	}
};

/* Drops the driver's debug log while installed; the tests read results,
 * not log lines. */
class QuietSyslog : public cosapi::seam::SyslogApi
{
public:
	QuietSyslog() : previous_(cosapi::seam::setSyslogApi(this)) {}
	~QuietSyslog() override { cosapi::seam::setSyslogApi(previous_); }
	void openlog(const char *, int, int) override {}
	void syslog(int, const char *, const char *, int, const char *, const char *) override {}
	void closelog() override {}

private:
	cosapi::seam::SyslogApi *previous_;
};

inline _COSAPI_ENUM_ELEMENT makeElement(_COSAPI_COSTYPE cosType, const char *path)
{
	_COSAPI_ENUM_ELEMENT element{};
	element.costype = cosType;
	strncpy(element.path, path, sizeof(element.path) - 1);
	return element;
}

#endif
