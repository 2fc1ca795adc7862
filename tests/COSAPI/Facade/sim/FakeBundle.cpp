#include "FakeBundle.h"

#include <algorithm>
#include <cstdarg>
#include <new>

#include "PureOperations.h"

namespace facade_test {

// Counts exact matches only, so count("+dev") does not also count "+device".
size_t EventLog::count(const std::string &event) const
{
	return static_cast<size_t>(std::count(events_.begin(), events_.end(), event));
}

// Keeps log order and skips empty entries; with '+' it returns the construction events, and with
// '-' the destruction events.
std::vector<std::string> EventLog::withPrefix(char prefix) const
{
	std::vector<std::string> out;
	for (const std::string &event : events_) {
		if (!event.empty() && event[0] == prefix)
			out.push_back(event);
	}
	return out;
}

const char *slotName(Slot slot)
{
	// The order must follow the Slot enumeration, because the slot value is used directly as the
	// index. For example, slotName(kFP) gives "fp" only while kFP is 2. The slot must be below
	// kSlotCount.
	static const char *const names[kSlotCount] = { "adapter", "ewallet", "fp",   "auth",
						       "dev",     "skf",     "disk", "test",
						       "reader",  "nrtb",    "tax",  "printer",
						       "txna",    "spi" };
	return names[slot];
}

// The adapter's life is bracketed in the same log as the APIs built on it, so tests can check that
// APIs go before the adapter.
FakeAdapter::FakeAdapter(EventLog *log) : log_(log)
{
	log_->add("+adapter");
}

FakeAdapter::~FakeAdapter()
{
	log_->add("-adapter");
}

namespace {

/* An interface object that only logs its life. */
template<class Base>
class Logged : public Base
{
public:
	// The adapter argument is ignored. It is accepted only so that makeAPI can build every Impl
	// with the same leading parameter.
	Logged(FakeAdapter *, EventLog *log, const char *name) : log_(log), name_(name)
	{
		log_->add(std::string("+") + name_);
	}
	~Logged() override { log_->add(std::string("-") + name_); }

private:
	EventLog *log_;
	std::string name_;
};

class FakeCore : public CommonCore
{
public:
	// cfg_ binds to the process-wide config. Settings made before the core is created are seen
	// here, and pointers stored into it, such as adapter, fp, auth and dev, stay reachable from
	// the test after the core is gone.
	explicit FakeCore(_COSAPI_COSTYPE costype) : CommonCore(costype), cfg_(fakeCore())
	{
		cfg_.log.add("+core");
	}
	~FakeCore() override { cfg_.log.add("-core"); }

	// Getter for the base adapter. It is logged even when it fails, and only the kAdapter failure
	// point applies here, because the offered mask does not gate it.
	COSRet getUserBaseAPI(BaseAPIEx **out) override
	{
		cfg_.log.add("getUserBaseAPI");
		if (!out)
			return COS_ARGUMENTBAD;
		if (cfg_.failAt == kAdapter)
			return fail();
		// The pointer is kept in cfg_.adapter as well as *out, so a test can reach the adapter the
		// facade received.
		auto *adapter = new FakeAdapter(&cfg_.log);
		cfg_.adapter = adapter;
		*out = adapter;
		return COS_OK;
	}

	COSRet getEWalletAPI(EWalletAPI **out) override
	{
		return build<Logged<EWalletAPI>>(kEWallet, out, &cfg_.log, slotName(kEWallet));
	}
	COSRet getFPAPI(FPAPI **out) override
	{
		// Whatever build left in *out is stored as the fake, so tests can read its recorded calls
		// after the facade has used it.
		COSRet ret = build<FakeFPAPI>(kFP, out, &cfg_.log);
		cfg_.fp = out ? static_cast<FakeFPAPI *>(*out) : nullptr;
		return ret;
	}
	COSRet getAuthAPI(AuthAPI **out) override
	{
		COSRet ret = build<FakeAuthAPI>(kAuth, out, &cfg_.log);
		cfg_.auth = out ? static_cast<FakeAuthAPI *>(*out) : nullptr;
		return ret;
	}
	COSRet getDevAPI(DevAPI **out) override
	{
		// With minimalDev the device API reports no supported info. cfg_.dev is left untouched on
		// this path.
		if (cfg_.minimalDev)
			return build<MinimalDevAPI>(kDev, out, &cfg_.log);
		COSRet ret = build<FakeDevAPI>(kDev, out, &cfg_.log);
		auto *dev = out ? static_cast<FakeDevAPI *>(*out) : nullptr;
		if (dev) {
			// The scripted results are copied into the device when it is created. Changing the
			// config afterwards does not affect a device that already exists.
			dev->initResult = cfg_.initResult;
			dev->uninit = cfg_.uninit;
			dev->uninitResult = cfg_.uninitResult;
		}
		cfg_.dev = dev;
		return ret;
	}
	COSRet getSKFAPI(SKFAPI **out) override
	{
		return build<Logged<NullSKFAPI>>(kSKF, out, &cfg_.log, slotName(kSKF));
	}
	COSRet getDiskAPI(DiskAPI **out) override
	{
		return build<Logged<DiskAPI>>(kDisk, out, &cfg_.log, slotName(kDisk));
	}
	COSRet getTestAPI(TestAPI **out) override
	{
		return build<Logged<TestAPI>>(kTest, out, &cfg_.log, slotName(kTest));
	}
	COSRet getReaderAPI(ReaderAPI **out) override
	{
		return build<Logged<NullReaderAPI>>(kReader, out, &cfg_.log, slotName(kReader));
	}
	COSRet getNRTBAPI(NRTBAPI **out) override
	{
		return build<Logged<NRTBAPI>>(kNRTB, out, &cfg_.log, slotName(kNRTB));
	}
	COSRet getTaxAPI(TaxAPI **out) override
	{
		return build<Logged<TaxAPI>>(kTax, out, &cfg_.log, slotName(kTax));
	}
	COSRet getPrinterAPI(PrinterAPI **out) override
	{
		return build<Logged<PrinterAPI>>(kPrinter, out, &cfg_.log, slotName(kPrinter));
	}
	COSRet getTXNAAPI(TXNAAPI **out) override
	{
		return build<Logged<NullTXNAAPI>>(kTXNA, out, &cfg_.log, slotName(kTXNA));
	}
	COSRet getSPIAPI(SPIAPI **out) override
	{
		return build<Logged<NullSPIAPI>>(kSPI, out, &cfg_.log, slotName(kSPI));
	}

private:
	// Shared failure path. It throws std::bad_alloc when throwBadAlloc is set, so the facade's
	// handling of exceptions escaping a getter is exercised; otherwise it returns the scripted
	// failWith code.
	COSRet fail()
	{
		if (cfg_.throwBadAlloc)
			throw std::bad_alloc();
		return cfg_.failWith;
	}

	// Common getter logic, with checks in a fixed order. First it logs "get:<slot>". Then a
	// matching failAt fails the call. Then a slot whose bit is clear in offered gets the null API;
	// for example, if kFP is 2, offered needs bit 0x4. Only after that is the real Impl built. The
	// extra arguments are copied by value into makeAPI.
	template<class Impl, class Api, class... Args>
	COSRet build(Slot slot, Api **out, Args... args)
	{
		cfg_.log.add(std::string("get:") + slotName(slot));
		if (cfg_.failAt == slot)
			return fail();
		if (!(cfg_.offered & (1u << slot)))
			return getNullAPI(out);
		return makeAPI<FakeAdapter, Impl>(out, args...);
	}

	FakeCoreConfig &cfg_;
};

} /* namespace */

// Function-local static created on first use. Every FakeCore and FakeDevAPI::uninitdevice write
// into this one object.
FakeCoreConfig &fakeCore()
{
	static FakeCoreConfig config;
	return config;
}

void resetFakeCore()
{
	// Replaces every field, the event log and stored pointers included, with default values, so
	// one test's script and history do not leak into the next.
	fakeCore() = FakeCoreConfig();
}

// The CoreArgs are ignored; the fake core depends only on costype and the shared config.
CommonCore *makeFakeCore(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new FakeCore(costype);
}

// Installs the maker for this costype for the object's lifetime.
ScopedCoreRow::ScopedCoreRow(_COSAPI_COSTYPE costype, CoreMaker make) : costype_(costype)
{
	cosapi::seam::setCoreRow(costype, make);
}

ScopedCoreRow::~ScopedCoreRow()
{
	// Clears the row on scope exit by writing nullptr; it does not put back any maker that was
	// there before.
	cosapi::seam::setCoreRow(costype_, nullptr);
}

/* ---- device API ---- */

FakeDevAPI::FakeDevAPI(FakeAdapter *adapter, EventLog *log) : adapter_(adapter), log_(log)
{
	log_->add("+dev");
}

FakeDevAPI::~FakeDevAPI()
{
	log_->add("-dev");
}

COSRet FakeDevAPI::getSupportedDevInfo(uint32_t *mask)
{
	// Reports every bit as supported, so the facade forwards any info request to getDeviceInfo
	// instead of rejecting it.
	if (mask)
		*mask = 0xFFFFFFFFu;
	return COS_OK;
}

COSRet FakeDevAPI::getDeviceInfo(void *handle, void *context, uint32_t flags,
				 _COSAPI_DevInfo *info)
{
	return rec.record("getDeviceInfo", handle, context, flags, info);
}

COSRet FakeDevAPI::formatDevice(void *handle, void *context, unsigned char mode,
				const unsigned char *data, size_t length)
{
	return rec.record("formatDevice", handle, context, mode, data, length);
}

COSRet FakeDevAPI::signWithSM2(void *handle, void *context, const unsigned char *data,
			       size_t length, unsigned char *signature, size_t *signatureLength)
{
	return rec.record("signWithSM2", handle, context, data, length, signature,
			  signatureLength);
}

COSRet FakeDevAPI::initdevice(void *handle, void *context, const unsigned char *path,
			      size_t length)
{
	log_->add("initdevice");
	// The context struct is copied by value rather than keeping the pointer, so the test can
	// inspect it after the caller's storage is gone. A null context is recorded separately.
	initContextNull = context == nullptr;
	if (context)
		initContext = *static_cast<const _cosDeviceContext *>(context);
	// path is read as a NUL-terminated string; length goes only into the recorded arguments.
	initPath.assign(reinterpret_cast<const char *>(path));
	rec.calls.push_back(Call{ "initdevice", handle, context, argsOf(path, length) });
	return initResult;
}

COSRet FakeDevAPI::uninitdevice(void *handle, void *context)
{
	log_->add("uninitdevice");
	// These values go into the shared config rather than the object, so they remain readable after
	// the facade destroys the device.
	fakeCore().uninitContextNull = context == nullptr;
	if (context)
		fakeCore().uninitContext = *static_cast<const _cosDeviceContext *>(context);
	rec.calls.push_back(Call{ "uninitdevice", handle, context, {} });
	// Uninit::Base closes through the base class and returns its result. CloseThenFail still
	// closes but reports uninitResult. FailKeepOpen, and any unknown value, returns uninitResult
	// without the base close.
	switch (uninit) {
	case Uninit::Base:
		return DevAPI::uninitdevice(handle, context);
	case Uninit::CloseThenFail:
		DevAPI::uninitdevice(handle, context);
		return uninitResult;
	case Uninit::FailKeepOpen:
	default:
		return uninitResult;
	}
}

COSRet FakeDevAPI::clearCOS(void *handle, void *context, ...)
{
	// The variadic arguments are neither read nor recorded; only the handle and context are
	// logged.
	return rec.record("clearCOS", handle, context);
}

COSRet FakeDevAPI::downloadCOS(void *handle, void *context, ...)
{
	va_list args;
	// The va_arg reads must follow the caller's argument order and types exactly: image, length,
	// callback, user. The callback is cast to void * only so it can be recorded with the other
	// arguments.
	va_start(args, context);
	auto image = va_arg(args, const unsigned char *);
	auto length = va_arg(args, size_t);
	auto callback = va_arg(args, COSAPI_ProgressCallback);
	auto user = va_arg(args, void *);
	va_end(args);
	return rec.record("downloadCOS", handle, context, image, length,
			  reinterpret_cast<void *>(callback), user);
}

COSRet FakeDevAPI::updateCOS(void *handle, void *context, ...)
{
	va_list args;
	va_start(args, context);
	auto image = va_arg(args, const unsigned char *);
	auto length = va_arg(args, size_t);
	auto callback = va_arg(args, COSAPI_ProgressCallback);
	auto user = va_arg(args, void *);
	// updateCOS takes the same four arguments as downloadCOS, plus a trailing int selector.
	auto selector = va_arg(args, int);
	va_end(args);
	return rec.record("updateCOS", handle, context, image, length,
			  reinterpret_cast<void *>(callback), user, selector);
}

COSRet FakeDevAPI::toLoader(void *handle, void *context, ...)
{
	va_list args;
	va_start(args, context);
	// Both leading values are read as unsigned long, so callers must pass that width for the reads
	// to line up.
	auto first = va_arg(args, unsigned long);
	auto second = va_arg(args, unsigned long);
	auto selector = va_arg(args, int);
	va_end(args);
	return rec.record("toLoader", handle, context, first, second, selector);
}

COSRet FakeDevAPI::getChallenge(void *handle, void *context, unsigned char *challenge,
				size_t *length)
{
	return rec.record("getChallenge", handle, context, challenge, length);
}

COSRet FakeDevAPI::writeSN(void *handle, void *context, ...)
{
	va_list args;
	va_start(args, context);
	// Only the serial pointer and its length are taken from the variable arguments.
	auto serial = va_arg(args, const unsigned char *);
	auto length = va_arg(args, size_t);
	va_end(args);
	return rec.record("writeSN", handle, context, serial, length);
}

COSRet FakeDevAPI::switchSerialParameter(void *handle, void *context, uint32_t baudRate,
					 unsigned char flowControl, unsigned char dataBits,
					 unsigned char parity, unsigned char stopBits)
{
	return rec.record("switchSerialParameter", handle, context, baudRate, flowControl,
			  dataBits, parity, stopBits);
}

COSRet FakeDevAPI::setCommCryptKey(void *handle, void *context, const unsigned char *key,
				   size_t length)
{
	return rec.record("setCommCryptKey", handle, context, key, length);
}

COSRet FakeDevAPI::importCommCryptKey(void *handle, void *context, const unsigned char *key,
				      size_t length)
{
	return rec.record("importCommCryptKey", handle, context, key, length);
}

COSRet FakeDevAPI::sendCommand(void *handle, void *context, ...)
{
	va_list args;
	va_start(args, context);
	// Request, request length, reply buffer and reply length pointer are read in that order; the
	// reply buffer is recorded, never written.
	auto request = va_arg(args, const unsigned char *);
	auto requestLength = va_arg(args, size_t);
	auto reply = va_arg(args, unsigned char *);
	auto replyLength = va_arg(args, size_t *);
	va_end(args);
	return rec.record("sendCommand", handle, context, request, requestLength, reply,
			  replyLength);
}

COSRet FakeDevAPI::sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type, ...)
{
	va_list args;
	// The variable arguments start after type, which is itself recorded as a fixed parameter.
	va_start(args, type);
	auto request = va_arg(args, const unsigned char *);
	auto requestLength = va_arg(args, size_t);
	auto reply = va_arg(args, unsigned char *);
	auto replyLength = va_arg(args, size_t *);
	va_end(args);
	return rec.record("sendCommandEx", handle, context, type, request, requestLength, reply,
			  replyLength);
}

COSRet FakeDevAPI::shuffle(void *handle, void *context)
{
	return rec.record("shuffle", handle, context);
}

COSRet FakeDevAPI::setUSBSelectiveSuspend(void *handle, void *context, uint64_t idleMs)
{
	return rec.record("setUSBSelectiveSuspend", handle, context, idleMs);
}

COSRet FakeDevAPI::setBaseAddress(void *handle, void *context, uint32_t address)
{
	return rec.record("setBaseAddress", handle, context, address);
}

COSRet FakeDevAPI::controlLED(void *handle, void *context, uint32_t first, uint32_t second)
{
	return rec.record("controlLED", handle, context, first, second);
}

MinimalDevAPI::MinimalDevAPI(FakeAdapter *, EventLog *log) : log_(log)
{
	log_->add("+dev");
}

MinimalDevAPI::~MinimalDevAPI()
{
	log_->add("-dev");
}

COSRet MinimalDevAPI::getSupportedDevInfo(uint32_t *mask)
{
	// A null mask is rejected here, unlike FakeDevAPI, which simply skips the write.
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = 0;
	return COS_OK;
}

COSRet MinimalDevAPI::getDeviceInfo(void *, void *, uint32_t flags, _COSAPI_DevInfo *)
{
	// Any nonzero flag is unsupported, so a request such as COSAPI_DEVINFO_COSTYPE (0x2) gets
	// COS_NOT_SUPPORTED, while an empty request succeeds.
	return flags ? COS_NOT_SUPPORTED : COS_OK;
}

/* ---- fingerprint API ---- */

FakeFPAPI::FakeFPAPI(FakeAdapter *, EventLog *log) : log_(log)
{
	log_->add("+fp");
}

FakeFPAPI::~FakeFPAPI()
{
	log_->add("-fp");
}

COSRet FakeFPAPI::enrollFP(void *h, void *c, const _COSAPI_EnrollFPMessage *message)
{
	return rec.record("enrollFP", h, c, message);
}

COSRet FakeFPAPI::getEnrollFPState(void *h, void *c, const _COSAPI_GetFPStatusParam *param,
				   _COSAPI_FPRecord *record)
{
	return rec.record("getEnrollFPState", h, c, param, record);
}

COSRet FakeFPAPI::verifyFP(void *h, void *c, const _COSAPI_VerifyFPMessage *message)
{
	return rec.record("verifyFP", h, c, message);
}

// Recorded as "verifyFP(index)" so tests can tell this overload apart from the message form.
COSRet FakeFPAPI::verifyFP(void *h, void *c, uint16_t index)
{
	return rec.record("verifyFP(index)", h, c, index);
}

COSRet FakeFPAPI::getVerifyFPState(void *h, void *c, const _COSAPI_GetFPStatusParam *param,
				   _COSAPI_VerifyFPResult *results, size_t *count)
{
	return rec.record("getVerifyFPState", h, c, param, results, count);
}

COSRet FakeFPAPI::abortFP(void *h, void *c)
{
	return rec.record("abortFP", h, c);
}

COSRet FakeFPAPI::calibrateFP(void *h, void *c)
{
	return rec.record("calibrateFP", h, c);
}

COSRet FakeFPAPI::getFPList(void *h, void *c, _COSAPI_FPRecord *records, size_t *count)
{
	return rec.record("getFPList", h, c, records, count);
}

COSRet FakeFPAPI::getFPListBios(void *h, void *c, _COSAPI_FPRecord *records, size_t *count)
{
	return rec.record("getFPListBios", h, c, records, count);
}

COSRet FakeFPAPI::deleteFP(void *h, void *c, const _COSAPI_FPRecord *records, size_t count)
{
	return rec.record("deleteFP", h, c, records, count);
}

COSRet FakeFPAPI::getEnrollFPData(void *h, void *c, unsigned char *data, size_t *length)
{
	return rec.record("getEnrollFPData", h, c, data, length);
}

COSRet FakeFPAPI::getEnrollFPModule(void *h, void *c, unsigned char *data, size_t *length)
{
	return rec.record("getEnrollFPModule", h, c, data, length);
}

COSRet FakeFPAPI::importFPData(void *h, void *c, const unsigned char *data, size_t length)
{
	return rec.record("importFPData", h, c, data, length);
}

COSRet FakeFPAPI::importFPModule(void *h, void *c, const unsigned char *data, size_t length)
{
	return rec.record("importFPModule", h, c, data, length);
}

COSRet FakeFPAPI::enrollImage(void *h, void *c)
{
	return rec.record("enrollImage", h, c);
}

COSRet FakeFPAPI::getSensorImage(void *h, void *c, unsigned char mode, unsigned char *image,
				 size_t *length)
{
	return rec.record("getSensorImage", h, c, mode, image, length);
}

COSRet FakeFPAPI::writeFPName(void *h, void *c, const _COSAPI_FPRecord *record, const char *name)
{
	return rec.record("writeFPName", h, c, record, name);
}

COSRet FakeFPAPI::readFPName(void *h, void *c, const _COSAPI_FPRecord *record, char *name,
			     size_t *length)
{
	return rec.record("readFPName", h, c, record, name, length);
}

COSRet FakeFPAPI::isFPRecordsEqual(void *h, void *c, const _COSAPI_FPRecord *a,
				   const _COSAPI_FPRecord *b)
{
	return rec.record("isFPRecordsEqual", h, c, a, b);
}

COSRet FakeFPAPI::getFPVerifyState(void *h, void *c, const _COSAPI_FPRecord *record,
				   unsigned char *state)
{
	return rec.record("getFPVerifyState", h, c, record, state);
}

COSRet FakeFPAPI::setFPSensorParam(void *h, void *c, const _COSAPI_FPSensorParam *param)
{
	return rec.record("setFPSensorParam", h, c, param);
}

COSRet FakeFPAPI::getFPSensorParam(void *h, void *c, _COSAPI_FPSensorParam *param)
{
	return rec.record("getFPSensorParam", h, c, param);
}

COSRet FakeFPAPI::get_cert_sizes(void *h, void *c, uint64_t *size1, uint64_t *size2,
				 uint64_t *size3)
{
	return rec.record("get_cert_sizes", h, c, size1, size2, size3);
}

COSRet FakeFPAPI::connect_secure(void *h, void *c, const _COSAPI_SDCP_Handshake_Host *host,
				 _COSAPI_SDCP_Handshake_Device **device)
{
	return rec.record("connect_secure", h, c, host, device);
}

COSRet FakeFPAPI::reconnect_secure(void *h, void *c, const _COSAPI_SDCP_Reconnect_Host *host,
				   _COSAPI_SDCP_Reconnect_Device **device)
{
	return rec.record("reconnect_secure", h, c, host, device);
}

COSRet FakeFPAPI::enroll_begin(void *h, void *c, _COSAPI_DATA_BLOB **nonce)
{
	return rec.record("enroll_begin", h, c, nonce);
}

COSRet FakeFPAPI::enroll_commit(void *h, void *c, const _COSAPI_DATA_BLOB *id)
{
	return rec.record("enroll_commit", h, c, id);
}

COSRet FakeFPAPI::enroll_discard(void *h, void *c)
{
	return rec.record("enroll_discard", h, c);
}

COSRet FakeFPAPI::identify_confirm(void *h, void *c, const _COSAPI_DATA_BLOB *nonce,
				   _COSAPI_DATA_BLOB **first, _COSAPI_DATA_BLOB **second)
{
	return rec.record("identify_confirm", h, c, nonce, first, second);
}

COSRet FakeFPAPI::get_secure_fp_list(void *h, void *c, _COSAPI_SDCP_SecureFingerType type,
				     _COSAPI_FPRecord *records, size_t *count)
{
	// The enum is recorded as an int so it can be compared like the other integer arguments.
	return rec.record("get_secure_fp_list", h, c, static_cast<int>(type), records, count);
}

COSRet FakeFPAPI::set_cert_protect(void *h, void *c, bool protect)
{
	// The bool is recorded as passed; the fake applies no certificate behaviour.
	return rec.record("set_cert_protect", h, c, protect);
}

/* ---- PIN API ---- */

FakeAuthAPI::FakeAuthAPI(FakeAdapter *, EventLog *log) : log_(log)
{
	// The PIN fake records each call with its PIN type, buffers and lengths unchanged, so tests
	// can check what the facade forwarded.
	log_->add("+auth");
}

FakeAuthAPI::~FakeAuthAPI()
{
	log_->add("-auth");
}

COSRet FakeAuthAPI::initPIN(void *h, void *c, unsigned char pinType, const unsigned char *pin,
			    size_t length)
{
	return rec.record("initPIN", h, c, pinType, pin, length);
}

COSRet FakeAuthAPI::verifyPIN(void *h, void *c, unsigned char pinType, const unsigned char *pin,
			      size_t length)
{
	return rec.record("verifyPIN", h, c, pinType, pin, length);
}

COSRet FakeAuthAPI::changePIN(void *h, void *c, unsigned char pinType,
			      const unsigned char *oldPin, size_t oldLength,
			      const unsigned char *newPin, size_t newLength)
{
	return rec.record("changePIN", h, c, pinType, oldPin, oldLength, newPin, newLength);
}

COSRet FakeAuthAPI::getRetryCount(void *h, void *c, unsigned char pinType, uint64_t *count)
{
	return rec.record("getRetryCount", h, c, pinType, count);
}

COSRet FakeAuthAPI::getPINInitState(void *h, void *c, unsigned char pinType,
				    unsigned char *state)
{
	return rec.record("getPINInitState", h, c, pinType, state);
}

COSRet FakeAuthAPI::clearPINState(void *h, void *c, unsigned char pinType)
{
	return rec.record("clearPINState", h, c, pinType);
}

COSRet FakeAuthAPI::getPINVerifyState(void *h, void *c, unsigned char pinType,
				      unsigned char *state)
{
	return rec.record("getPINVerifyState", h, c, pinType, state);
}

} /* namespace facade_test */
