/* Fake adapter, API objects and Core for the factory and the library
 * functions: they log their construction, destruction and every call, so a
 * test sees what was built, in which order it went, and what arguments
 * reached which operation. */
#ifndef TESTS_COSAPI_FACADE_SIM_FAKEBUNDLE_H
#define TESTS_COSAPI_FACADE_SIM_FAKEBUNDLE_H

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "COSAPI/BaseAPIEx.h"
#include "COSAPI/Factory/COSCoreCatalogueSeam.h"
#include "COSAPI/Factory/CommonCore.h"

namespace facade_test {

/* What the fakes did, in order: "+dev" built, "-dev" destroyed, "get:dev"
 * asked for, and so on. */
class EventLog
{
public:
	void add(const std::string &event) { events_.push_back(event); }
	const std::vector<std::string> &events() const { return events_; }
	void clear() { events_.clear(); }
	size_t count(const std::string &event) const;
	/* The events that start with prefix, in order. */
	std::vector<std::string> withPrefix(char prefix) const;

private:
	std::vector<std::string> events_;
};

/* One operation call as an API object received it. */
struct Call {
	std::string op;
	void *handle;
	void *context;
	std::vector<uint64_t> args;
};

template<class T>
uint64_t asArg(T value)
{
	if constexpr (std::is_null_pointer_v<T>)
		return 0;
	else if constexpr (std::is_pointer_v<T>)
		return reinterpret_cast<uintptr_t>(value);
	else
		return static_cast<uint64_t>(value);
}

template<class... A>
std::vector<uint64_t> argsOf(A... values)
{
	return { asArg(values)... };
}

/* The calls an object received and the result it answers with. */
struct Recorder {
	std::vector<Call> calls;
	COSRet result = COS_OK;

	template<class... A>
	COSRet record(const char *op, void *handle, void *context, A... values)
	{
		calls.push_back(Call{ op, handle, context, argsOf(values...) });
		return result;
	}
};

/* The bundle's members in slot order: the adapter, then the thirteen API
 * getters of CommonCore. */
enum Slot {
	kAdapter,
	kEWallet,
	kFP,
	kAuth,
	kDev,
	kSKF,
	kDisk,
	kTest,
	kReader,
	kNRTB,
	kTax,
	kPrinter,
	kTXNA,
	kSPI,
	kSlotCount
};

const char *slotName(Slot slot);

class FakeAdapter : public BaseAPIEx
{
public:
	explicit FakeAdapter(EventLog *log);
	~FakeAdapter() override;

private:
	EventLog *log_;
};

/* How the fake device API ends a connection. */
enum class Uninit {
	Base,          /* the interface's own: closes the I/O handle */
	CloseThenFail, /* closes the I/O handle, then reports a failure */
	FailKeepOpen,  /* reports a failure and leaves the device open */
};

class FakeDevAPI;
class FakeFPAPI;
class FakeAuthAPI;

struct FakeCoreConfig {
	EventLog log;
	/* Bit per Slot: the getter builds an object (else null). */
	unsigned offered = (1u << kSlotCount) - 1;
	/* The slot whose getter fails (getUserBaseAPI for kAdapter). */
	int failAt = -1;
	COSRet failWith = COS_OK;
	bool throwBadAlloc = false;
	/* The device API overrides only the two operations it must. */
	bool minimalDev = false;
	COSRet initResult = COS_OK;
	Uninit uninit = Uninit::Base;
	COSRet uninitResult = COS_OK;
	/* What the last uninitdevice received (kept past the bundle). */
	_cosDeviceContext uninitContext{};
	bool uninitContextNull = true;
	/* The objects of the last bundle built, for inspection. */
	FakeDevAPI *dev = nullptr;
	FakeFPAPI *fp = nullptr;
	FakeAuthAPI *auth = nullptr;
	BaseAPIEx *adapter = nullptr;
};

/* The one configuration all fake Cores read; resetFakeCore() starts afresh. */
FakeCoreConfig &fakeCore();
void resetFakeCore();

/* A CoreMaker for the test seam: builds a FakeCore. */
CommonCore *makeFakeCore(_COSAPI_COSTYPE costype, const CoreArgs &args);

/* Installs a test catalogue row for the scope. */
class ScopedCoreRow
{
public:
	ScopedCoreRow(_COSAPI_COSTYPE costype, CoreMaker make = &makeFakeCore);
	~ScopedCoreRow();

private:
	_COSAPI_COSTYPE costype_;
};

class FakeDevAPI : public DevAPI
{
public:
	FakeDevAPI(FakeAdapter *adapter, EventLog *log);
	~FakeDevAPI() override;

	FakeAdapter *adapter() const { return adapter_; }
	Recorder rec;
	COSRet initResult = COS_OK;
	Uninit uninit = Uninit::Base;
	COSRet uninitResult = COS_OK;
	/* What initdevice received. */
	std::string initPath;
	_cosDeviceContext initContext{};
	bool initContextNull = false;

	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	COSRet formatDevice(void *handle, void *context, unsigned char mode,
			    const unsigned char *data, size_t length) override;
	COSRet signWithSM2(void *handle, void *context, const unsigned char *data, size_t length,
			   unsigned char *signature, size_t *signatureLength) override;
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;
	COSRet uninitdevice(void *handle, void *context) override;
	COSRet clearCOS(void *handle, void *context, ...) override;
	COSRet downloadCOS(void *handle, void *context, ...) override;
	COSRet updateCOS(void *handle, void *context, ...) override;
	COSRet toLoader(void *handle, void *context, ...) override;
	COSRet getChallenge(void *handle, void *context, unsigned char *challenge,
			    size_t *length) override;
	COSRet writeSN(void *handle, void *context, ...) override;
	COSRet switchSerialParameter(void *handle, void *context, uint32_t baudRate,
				     unsigned char flowControl, unsigned char dataBits,
				     unsigned char parity, unsigned char stopBits) override;
	COSRet setCommCryptKey(void *handle, void *context, const unsigned char *key,
			       size_t length) override;
	COSRet importCommCryptKey(void *handle, void *context, const unsigned char *key,
				  size_t length) override;
	COSRet sendCommand(void *handle, void *context, ...) override;
	COSRet sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type, ...) override;
	COSRet shuffle(void *handle, void *context) override;
	COSRet setUSBSelectiveSuspend(void *handle, void *context, uint64_t idleMs) override;
	COSRet setBaseAddress(void *handle, void *context, uint32_t address) override;
	COSRet controlLED(void *handle, void *context, uint32_t first, uint32_t second) override;

private:
	FakeAdapter *adapter_;
	EventLog *log_;
};

/* A device class that provides nothing but what every one must. */
class MinimalDevAPI : public DevAPI
{
public:
	MinimalDevAPI(FakeAdapter *adapter, EventLog *log);
	~MinimalDevAPI() override;

	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;

private:
	EventLog *log_;
};

class FakeFPAPI : public FPAPI
{
public:
	FakeFPAPI(FakeAdapter *adapter, EventLog *log);
	~FakeFPAPI() override;

	Recorder rec;

	COSRet enrollFP(void *handle, void *context, const _COSAPI_EnrollFPMessage *message) override;
	COSRet getEnrollFPState(void *handle, void *context, const _COSAPI_GetFPStatusParam *param,
				_COSAPI_FPRecord *record) override;
	COSRet verifyFP(void *handle, void *context, const _COSAPI_VerifyFPMessage *message) override;
	COSRet verifyFP(void *handle, void *context, uint16_t index) override;
	COSRet getVerifyFPState(void *handle, void *context, const _COSAPI_GetFPStatusParam *param,
				_COSAPI_VerifyFPResult *results, size_t *count) override;
	COSRet abortFP(void *handle, void *context) override;
	COSRet calibrateFP(void *handle, void *context) override;
	COSRet getFPList(void *handle, void *context, _COSAPI_FPRecord *records,
			 size_t *count) override;
	COSRet getFPListBios(void *handle, void *context, _COSAPI_FPRecord *records,
			     size_t *count) override;
	COSRet deleteFP(void *handle, void *context, const _COSAPI_FPRecord *records,
			size_t count) override;
	COSRet getEnrollFPData(void *handle, void *context, unsigned char *data,
			       size_t *length) override;
	COSRet getEnrollFPModule(void *handle, void *context, unsigned char *data,
				 size_t *length) override;
	COSRet importFPData(void *handle, void *context, const unsigned char *data,
			    size_t length) override;
	COSRet importFPModule(void *handle, void *context, const unsigned char *data,
			      size_t length) override;
	COSRet enrollImage(void *handle, void *context) override;
	COSRet getSensorImage(void *handle, void *context, unsigned char mode, unsigned char *image,
			      size_t *length) override;
	COSRet writeFPName(void *handle, void *context, const _COSAPI_FPRecord *record,
			   const char *name) override;
	COSRet readFPName(void *handle, void *context, const _COSAPI_FPRecord *record, char *name,
			  size_t *length) override;
	COSRet isFPRecordsEqual(void *handle, void *context, const _COSAPI_FPRecord *a,
				const _COSAPI_FPRecord *b) override;
	COSRet getFPVerifyState(void *handle, void *context, const _COSAPI_FPRecord *record,
				unsigned char *state) override;
	COSRet setFPSensorParam(void *handle, void *context,
				const _COSAPI_FPSensorParam *param) override;
	COSRet getFPSensorParam(void *handle, void *context, _COSAPI_FPSensorParam *param) override;
	COSRet get_cert_sizes(void *handle, void *context, uint64_t *size1, uint64_t *size2,
			      uint64_t *size3) override;
	COSRet connect_secure(void *handle, void *context, const _COSAPI_SDCP_Handshake_Host *host,
			      _COSAPI_SDCP_Handshake_Device **device) override;
	COSRet reconnect_secure(void *handle, void *context,
				const _COSAPI_SDCP_Reconnect_Host *host,
				_COSAPI_SDCP_Reconnect_Device **device) override;
	COSRet enroll_begin(void *handle, void *context, _COSAPI_DATA_BLOB **nonce) override;
	COSRet enroll_commit(void *handle, void *context, const _COSAPI_DATA_BLOB *id) override;
	COSRet enroll_discard(void *handle, void *context) override;
	COSRet identify_confirm(void *handle, void *context, const _COSAPI_DATA_BLOB *nonce,
				_COSAPI_DATA_BLOB **first, _COSAPI_DATA_BLOB **second) override;
	COSRet get_secure_fp_list(void *handle, void *context, _COSAPI_SDCP_SecureFingerType type,
				  _COSAPI_FPRecord *records, size_t *count) override;
	COSRet set_cert_protect(void *handle, void *context, bool protect) override;

private:
	EventLog *log_;
};

class FakeAuthAPI : public AuthAPI
{
public:
	FakeAuthAPI(FakeAdapter *adapter, EventLog *log);
	~FakeAuthAPI() override;

	Recorder rec;

	COSRet initPIN(void *handle, void *context, unsigned char pinType, const unsigned char *pin,
		       size_t length) override;
	COSRet verifyPIN(void *handle, void *context, unsigned char pinType,
			 const unsigned char *pin, size_t length) override;
	COSRet changePIN(void *handle, void *context, unsigned char pinType,
			 const unsigned char *oldPin, size_t oldLength,
			 const unsigned char *newPin, size_t newLength) override;
	COSRet getRetryCount(void *handle, void *context, unsigned char pinType,
			     uint64_t *count) override;
	COSRet getPINInitState(void *handle, void *context, unsigned char pinType,
			       unsigned char *state) override;
	COSRet clearPINState(void *handle, void *context, unsigned char pinType) override;
	COSRet getPINVerifyState(void *handle, void *context, unsigned char pinType,
				 unsigned char *state) override;

private:
	EventLog *log_;
};

} /* namespace facade_test */

#endif
