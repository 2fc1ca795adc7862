/* One session with one fingerprint module: connection, finger list, the
 * enrol and verify state machines and the abort protocol. */
#ifndef DEVICES_FINGERDEVICE_H
#define DEVICES_FINGERDEVICE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "COSAPI/COSAPIType.h"
#include "devices/DeviceSupport.h"
#include "devices/DriverSettings.h"
#include "devices/FingerDevFeature.h"
#include "devices/FingerDeviceApi.h"
#include "devices/NamedMutex.h"

typedef int (*FingerEnrollCallback)(int code, unsigned long progress,
				    const _COSAPI_FPRecord *record, void *user);
typedef int (*FingerVerifyCallback)(int code, unsigned char final,
				    const _COSAPI_VerifyFPResult *results, unsigned long count,
				    void *user);

/* The module found the finger already enrolled in the window. */
constexpr COSRet KV_FINGER_ALREADY_ENROLLED = 0x80000044u;

class FingerDevice : public std::enable_shared_from_this<FingerDevice>
{
public:
	FingerDevice(const _COSAPI_ENUM_ELEMENT &element, FingerDeviceApi &api,
		     DeviceSupport &support);
	~FingerDevice();
	FingerDevice(const FingerDevice &) = delete;
	FingerDevice &operator=(const FingerDevice &) = delete;

	/* The configured devices present, in selection order. */
	static COSRet enumDevice(FingerDeviceApi &api, DeviceSupport &support,
				 std::vector<_COSAPI_ENUM_ELEMENT> &out);
	static COSRet getDeviceContext(DeviceSupport &support, _cosDeviceContext *ctx);
	static COSRet checkDeviceSupported(const DriverSettings &settings,
					   const _COSAPI_DevInfo *info);
	static COSRet getFeature(const DriverSettings &settings, _COSAPI_COSTYPE cosType,
				 const _COSAPI_DevInfo *info, fingerDevFeature *feature);

	COSRet connect(bool &alreadyConnected, bool force);
	COSRet disconnect();
	COSRet calibrate();
	COSRet getFPList(_COSAPI_FPRecord **records, size_t *count);
	COSRet deleteFPList(const _COSAPI_FPRecord *records, size_t count);

	COSRet enroll(FingerEnrollCallback callback, void *user);
	COSRet verify(const _COSAPI_FPRecord *records, size_t count, size_t maxBadImage,
		      FingerVerifyCallback callback, void *user);
	/* Stops an enrolment or a verification in progress. */
	COSRet stopEnroll();

	bool isConnected() const { return m_connected; }
	const _COSAPI_DevInfo *getDevInfo() const { return &m_devInfo; }
	const fingerDevFeature *getDevFeature() const { return &m_feature; }
	const _COSAPI_ENUM_ELEMENT &getElement() const { return m_element; }
	bool isOPEnroll() const { return m_opEnroll; }
	uint64_t getEnrollProgress() const { return m_enrollProgress; }
	bool needSync() const { return m_needSync; }
	void setNeedSync(bool value) { m_needSync = value; }

	static COSRet newFPList(size_t n, _COSAPI_FPRecord **out);
	static COSRet freeFPList(_COSAPI_FPRecord *list, size_t n);
	static COSRet newFPRecord(_COSAPI_FPDataType kind, const unsigned char *bytes, size_t len,
				  _COSAPI_FPRecord **out);
	static COSRet newFPRecord(uint64_t index, _COSAPI_FPRecord **out);
	static COSRet freeFPRecord(_COSAPI_FPRecord *record);
	static COSRet copyFPRecord(const _COSAPI_FPRecord *src, _COSAPI_FPRecord *dst);
	static COSRet isFingerIdentical(const _COSAPI_FPRecord *a, const _COSAPI_FPRecord *b);
	static COSRet printFPRecords(const _COSAPI_FPRecord *records, size_t n);

	/* Enrolment progress after c accepted samples of n, split at t. */
	static uint64_t progressFor(uint64_t c, uint64_t n, uint64_t t);

private:
	class OperationLocks;

	COSRet startEnroll(FingerEnrollCallback callback, void *user);
	COSRet verify_before_enroll(const _COSAPI_FPRecord *records, size_t count,
				    FingerEnrollCallback callback, void *user);
	COSRet throwAwayEnroll(FingerEnrollCallback callback, void *user);
	COSRet getEnrollStatus(FingerEnrollCallback callback, void *user);
	COSRet pollEnroll(FingerEnrollCallback callback, void *user, _COSAPI_FPRecord *result,
			  uint64_t &sample, bool throwAway);
	COSRet getVerifyStatus(const _COSAPI_FPRecord *records, size_t count, size_t maxBadImage,
			       FingerVerifyCallback callback, void *user);
	COSRet loop_condition(bool &cont);
	/* Reads the device's index list into a list sized by its own count. */
	COSRet readDeviceList(uint32_t kind, _COSAPI_FPRecord **records, size_t *count);
	COSRet chooseFreeSlot(std::vector<uint64_t> &windowIndexes, uint64_t &freeIndex);
	COSRet sendEnrollStart(uint64_t slot);
	COSRet reconnectBounded(size_t &attempts);
	void startLedOffThread();
	void sleepMs(uint64_t ms);

	/* Replaces m_context (and m_connected) under the abort lock; the
	 * caller holds the operation lock. Returns the connection it replaced. */
	_COSAPIContext *swapContext(_COSAPIContext *context, bool connected);

	FingerDeviceApi &m_api;
	DeviceSupport &m_support;
	/* Taken in this order: operation, finger list, abort. A stop takes the
	 * abort lock alone and the operation lock only after releasing it.
	 * m_context changes only with the operation and abort locks both held,
	 * so either one is enough to use it: an operation and the LED-off
	 * thread use it under the operation lock, a stop sends its abort under
	 * the abort lock without waiting for the running operation. */
	std::unique_ptr<NamedMutex> m_opMutex;
	std::unique_ptr<NamedMutex> m_getListMutex;
	std::unique_ptr<NamedMutex> m_abortMutex;
	_COSAPI_ENUM_ELEMENT m_element{};
	_COSAPIContext *m_context = nullptr;
	_COSAPI_DevInfo m_devInfo{};
	fingerDevFeature m_feature{};
	uint64_t m_sampleCount = 0;
	uint64_t m_splitCount = 0;
	std::atomic<bool> m_connected{ false };
	std::atomic<bool> m_abort{ false };
	/* A stop that arrived while no poll loop could see m_abort. */
	std::atomic<bool> m_stopPending{ false };
	std::atomic<bool> m_waitGetList{ false };
	std::atomic<bool> m_captureStarted{ false };
	std::atomic<bool> m_opEnroll{ false };
	std::atomic<uint64_t> m_enrollProgress{ 0 };
	std::atomic<bool> m_opVerify{ false };
	std::atomic<bool> m_needSync{ true };
	std::atomic<bool> m_systemSleeping{ false };
	std::atomic<bool> m_screenLocked{ true };
};

#endif
