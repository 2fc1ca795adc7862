/* One fingerprint module behind each of the four module adapters, for the
 * self-test and TXNA API tests: the module simulator answers (no device
 * model unless a test adds one), plugged in under the real dispatcher with
 * the real adapter of the transport: the vendor-class USB link, the HID
 * report framing, a SCSI disk found on a fake sysfs, and the serial link. */
#ifndef TESTS_COSAPI_DEVICEAPI_MODULEAPI_MODULERIGS_H
#define TESTS_COSAPI_DEVICEAPI_MODULEAPI_MODULERIGS_H

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "COSAPI/COSFeature_FPModule.h"
#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/CommandChannel/BaseAPIEx_HalboModule.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/DevAPI_HIDMOCFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_HalboModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialMOCFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOCFPModule.h"
#include "COSAPI/DeviceAPI/TXNAAPI_HIDMOCFPModule.h"
#include "COSAPI/DeviceAPI/TXNAAPI_WBFMOH160FPModule.h"
#include "COSAPI/DeviceAPI/TestAPI_HIDFPModule.h"
#include "COSAPI/DeviceAPI/TestAPI_HalboModule.h"
#include "COSAPI/DeviceAPI/TestAPI_SerialFPModule.h"
#include "COSAPI/DeviceAPI/TestAPI_WBFFPModule.h"
#include "COSAPI/DeviceAPI/WBFModuleFixture.h"
#include "COSAPI/DeviceIo/massstorage/ScsiTestBed.h"
#include "sim/fpmodule/FpModuleSim.h"
#include "sim/fpmodule/FpSimDevice.h"
#include "sim/hidkey/HidFpModuleBridge.h"
#include "sim/hidkey/HidKeySim.h"
#include "sim/scsi/ScsiFpModule.h"
#include "support/FakeClock.h"

namespace moduleapitest {

using devapitest::Bytes;
using devapitest::cat;
using cosapi::sim::FpModuleSim;
using cosapi::sim::FpReply;
using cosapi::sim::FpRequest;
using cosapi::sim::FpTransfer;

/* Selects which of the four Rig subclasses makeRig builds; transportName turns it into the
   test-parameter suffix. */
enum class Transport { Wbf, Hid, Halbo, Serial };

/* Device types the feature decoders read as a USB and a serial module. */
constexpr _COSAPI_COSTYPE kUsbCosType = 40;
constexpr _COSAPI_COSTYPE kSerialCosType = 20;

/* Every value other than Wbf, Hid and Halbo falls to the default branch, which names Serial. */
inline std::string transportName(Transport t)
{
	switch (t) {
	case Transport::Wbf: return "Wbf";
	case Transport::Hid: return "Hid";
	case Transport::Halbo: return "Halbo";
	default: return "Serial";
	}
}

/* Owns the module simulator, and through subclasses the simulated device, its handle and one
   adapter of the transport. Each API object the rig makes points at the rig's own adapter, so that
   object must not outlive the rig. handle() is null when a subclass could not connect, which
   ModuleTest::SetUp checks. */
class Rig
{
public:
	virtual ~Rig() = default;

	virtual void *handle() const = 0;
	FpModuleSim &sim() { return sim_; }

	/* null: the object gets no adapter. */
	virtual std::unique_ptr<TestAPI> testAPI(bool withAdapter = true) = 0;
	/* Only the HID and vendor-class USB modules have one. */
	virtual std::unique_ptr<TXNAAPI> txnaAPI(bool withAdapter = true)
	{
		(void)withAdapter;
		/* The default for Halbo and Serial: no TXNA API object at all. */
		return nullptr;
	}
	virtual void attachFeature(COSFeature_FPModule *feature) = 0;
	/* The match-on-chip device API of the transport, and its start. */
	virtual std::unique_ptr<DevAPI> deviceAPI() = 0;
	/* Starts the device API with a null context. The path's bytes go without the terminating zero,
	   so "p" is one byte long. */
	COSRet start(DevAPI &api)
	{
		const std::string path = devicePath();
		return api.initdevice(handle(), nullptr,
				      reinterpret_cast<const unsigned char *>(path.c_str()), path.size());
	}
	/* Module and adapter agree on key and IV; the adapter's channel is armed. */
	void arm(const Bytes &key, const Bytes &iv)
	{
		/* The module's key is set first; if the adapter then refused the key, the ASSERT would
		   return before setActive, leaving the adapter unarmed while the module is keyed. */
		sim_.setChannelKey(key, iv);
		CmdCryptParam &record = channel();
		ASSERT_EQ(record.setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC, key.data(),
					    key.size(), iv.data(), iv.size()),
			  COS_OK);
		setActive(&record);
	}

	/* The number of requests the module has seen so far. Passing it later to requestsSince gives
	   only the requests sent in between; a mark larger than the current count would index past the
	   end. */
	size_t mark() const { return sim_.requests().size(); }
	std::vector<FpRequest> requestsSince(size_t mark) const
	{
		const auto all = sim_.requests();
		return std::vector<FpRequest>(all.begin() + static_cast<std::ptrdiff_t>(mark), all.end());
	}

protected:
	/* The link picks the framing the simulator speaks: USB for the WBF rig, serial for the other
	   three. */
	explicit Rig(FpModuleSim::Link link) : sim_(link) {}
	virtual CmdCryptParam &channel() = 0;
	/* A placeholder path; only the HID rig overrides it. */
	virtual std::string devicePath() const { return "p"; }
	virtual void setActive(CmdCryptParam *key) = 0;

	FpModuleSim sim_;
};

class WbfRig : public Rig
{
public:
	/* sim_ belongs to the base class, so it is built before device_ is given it. */
	WbfRig() : Rig(FpModuleSim::Link::Usb), device_(sim_) {}
	void *handle() const override { return device_.handle(); }
	std::unique_ptr<TestAPI> testAPI(bool withAdapter) override
	{
		return std::make_unique<TestAPI_WBFFPModule>(withAdapter ? &adapter_ : nullptr);
	}
	std::unique_ptr<TXNAAPI> txnaAPI(bool withAdapter) override
	{
		return std::make_unique<TXNAAPI_WBFMOH160FPModule>(withAdapter ? &adapter_ : nullptr);
	}
	void attachFeature(COSFeature_FPModule *feature) override { adapter_.setFeature(feature); }
	std::unique_ptr<DevAPI> deviceAPI() override
	{
		return std::make_unique<DevAPI_WBFMOCFPModule>(&adapter_, kUsbCosType);
	}

protected:
	CmdCryptParam &channel() override { return adapter_.getChannelCryptParam(); }
	void setActive(CmdCryptParam *key) override { adapter_.setActiveCryptParam(key); }

private:
	cosapi::sim::FpSimDevice device_;
	BaseAPIEx_WBFKey adapter_;
};

class HidRig : public Rig
{
public:
	/* Members are built in declaration order. hid_ therefore exists before bridge_ ties it to sim_
	   and before device_ opens on it. */
	HidRig() : Rig(FpModuleSim::Link::Serial), bridge_(hid_, sim_), device_(hid_) {}
	void *handle() const override { return device_.handle(); }
	std::unique_ptr<TestAPI> testAPI(bool withAdapter) override
	{
		return std::make_unique<TestAPI_HIDFPModule>(withAdapter ? &adapter_ : nullptr);
	}
	std::unique_ptr<TXNAAPI> txnaAPI(bool withAdapter) override
	{
		return std::make_unique<TXNAAPI_HIDMOCFPModule>(withAdapter ? &adapter_ : nullptr);
	}
	/* The module record, not the key feature record. */
	void attachFeature(COSFeature_FPModule *feature) override
	{
		/* The HID adapter keeps a separate key feature; tests set the module record through this
		   method. */
		adapter_.setModuleFeature(feature);
	}
	std::unique_ptr<DevAPI> deviceAPI() override
	{
		return std::make_unique<DevAPI_HIDMOCFPModule>(&adapter_, kUsbCosType);
	}

protected:
	CmdCryptParam &channel() override { return adapter_.getChannelCryptParam(); }
	void setActive(CmdCryptParam *key) override { adapter_.setActiveCryptParam(key); }
	std::string devicePath() const override { return "hid&vid_1234&fpmodule"; }

private:
	cosapi::sim::HidKeySim hid_;
	cosapi::sim::HidFpModuleBridge bridge_;
	cosapi::sim::FpSimDevice device_;
	BaseAPIEx_HIDKey adapter_;
};

/* The mass-storage device kind of the Halbo module. */
constexpr uint32_t kHalboDevType = 34;

class HalboRig : public Rig
{
public:
	/* Builds a fake SCSI disk with a space-padded 8-character vendor and lists it on the fake
	   sysfs. It has the disk answer from sim_, then enumerates and connects as the Halbo kind. If
	   enumeration fails, or finds anything other than exactly one path, the constructor returns
	   with handle_ still null. */
	HalboRig() : Rig(FpModuleSim::Link::Serial), disk_("Krvn", "M431"), scsi_(disk_)
	{
		cosapi::sim::ScsiSysfsDevice entry;
		entry.vendor = "Krvn    ";
		entry.device = &disk_;
		bed_.tree.add(entry);
		scsi_.answerWith(sim_);
		const auto found = cosapi::test::ScsiTestBed::enumerate(MassStorage_EnumDevice_HalboM431_Ex);
		if (found.result != DEVIO_OK || found.paths.size() != 1)
			return;
		DevEnumRecord record{};
		record.devType = kHalboDevType;
		/* %s with the buffer's size truncates a long path and always ends it with a zero. */
		std::snprintf(record.path, sizeof(record.path), "%s", found.paths[0].c_str());
		if (DeviceIo_Connect_Ex(&record, nullptr, &handle_) != DEVIO_OK)
			handle_ = nullptr;
	}
	/* The destructor body runs before the adapter and the disk are destroyed, so the connection is
	   closed while they still exist. */
	~HalboRig() override
	{
		if (handle_)
			DeviceIo_DisConnect_Ex(handle_, nullptr);
	}
	void *handle() const override { return handle_; }
	std::unique_ptr<TestAPI> testAPI(bool withAdapter) override
	{
		return std::make_unique<TestAPI_HalboModule>(withAdapter ? &adapter_ : nullptr);
	}
	void attachFeature(COSFeature_FPModule *feature) override { adapter_.setFeature(feature); }
	std::unique_ptr<DevAPI> deviceAPI() override
	{
		return std::make_unique<DevAPI_HalboModule>(&adapter_, kUsbCosType);
	}

protected:
	CmdCryptParam &channel() override { return adapter_.getChannelCryptParam(); }
	void setActive(CmdCryptParam *key) override { adapter_.setActiveCryptParam(key); }

private:
	cosapi::test::ScsiTestBed bed_;
	cosapi::sim::ScsiDeviceSim disk_;
	cosapi::sim::ScsiFpModule scsi_;
	DevHandle *handle_ = nullptr;
	BaseAPIEx_HalboModule adapter_;
};

class SerialRig : public Rig
{
public:
	SerialRig() : Rig(FpModuleSim::Link::Serial), device_(sim_) {}
	void *handle() const override { return device_.handle(); }
	std::unique_ptr<TestAPI> testAPI(bool withAdapter) override
	{
		return std::make_unique<TestAPI_SerialFPModule>(withAdapter ? &adapter_ : nullptr);
	}
	void attachFeature(COSFeature_FPModule *feature) override { adapter_.setFeature(feature); }
	std::unique_ptr<DevAPI> deviceAPI() override
	{
		/* The serial module alone is started with the serial device type; the other three rigs
		   pass the USB one. */
		return std::make_unique<DevAPI_SerialMOCFPModule>(&adapter_, kSerialCosType);
	}

protected:
	CmdCryptParam &channel() override { return adapter_.getChannelCryptParam(); }
	void setActive(CmdCryptParam *key) override { adapter_.setActiveCryptParam(key); }

private:
	cosapi::sim::FpSimDevice device_;
	BaseAPIEx_SerialFPModule adapter_;
};

inline std::unique_ptr<Rig> makeRig(Transport t)
{
	switch (t) {
	case Transport::Wbf: return std::make_unique<WbfRig>();
	case Transport::Hid: return std::make_unique<HidRig>();
	case Transport::Halbo: return std::make_unique<HalboRig>();
	default: return std::make_unique<SerialRig>();
	}
}

/* A module on one transport; the clock is fake so pauses cost nothing. */
class ModuleTest : public ::testing::TestWithParam<Transport>
{
protected:
	/* A null handle stops the test here, before its body runs. */
	void SetUp() override
	{
		rig = makeRig(GetParam());
		ASSERT_NE(rig->handle(), nullptr);
	}

	FpModuleSim &sim() { return rig->sim(); }
	void *handle() { return rig->handle(); }

	/* Declared before rig, so the fake clock is in place while the rig is built and lasts until
	   after it is destroyed. */
	cosapi::test::FakeClock clock;
	std::unique_ptr<Rig> rig;
};

inline std::string paramName(const ::testing::TestParamInfo<Transport> &info)
{
	return transportName(info.param);
}

/* Counts up from first, wrapping modulo 256: filled(3, 0xFE) gives FE FF 00. */
inline Bytes filled(size_t n, unsigned char first)
{
	Bytes b(n);
	for (size_t i = 0; i < n; ++i)
		b[i] = static_cast<unsigned char>(first + i);
	return b;
}

} /* namespace moduleapitest */

#endif
