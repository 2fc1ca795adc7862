/* Connected SKF-style keys on their transports, for the key tests: the SPI
 * key behind its user device kind, the HID and vendor-class USB keys on
 * emulated USB, each answered by the key firmware model and connected
 * through a test Core. */
#ifndef TESTS_COSAPI_FINGERPRINTAPI_KEYS_KEYBEDS_H
#define TESTS_COSAPI_FINGERPRINTAPI_KEYS_KEYBEDS_H

#include <functional>
#include <memory>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SPIKey.h"
#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceIo/UsbDeviceIds.h"
#include "COSAPI/FingerprintAPI/Key/FPAPI_SKFKey.h"
#include "COSAPI/FingerprintAPI/Key/FPAPI_SKFSPIKey.h"
#include "COSAPI/FingerprintAPI/Key/FPAPI_SKFUKey.h"
#include "KeyRoad.h"
#include "KeyTestCore.h"
#include "sim/fpmodule/FpModuleSim.h"
#include "sim/fpmodule/FpUsbEndpoint.h"
#include "sim/hidkey/HidKeySim.h"
#include "sim/hidkey/HidKeyUsbEndpoint.h"
#include "sim/key/FpKeyModel.h"
#include "sim/spikey/EndpointDeviceKind.h"
#include "sim/spikey/SpiKeySim.h"
#include "sim/usb/UsbDeviceDesc.h"
#include "sim/usb/UsbTestbed.h"

namespace keyroad {

using KeyBytes = std::vector<unsigned char>;

struct MakeSpi {
	BaseAPIEx *operator()() const { return new BaseAPIEx_SPIKey(200); }
};
struct MakeHid {
	BaseAPIEx *operator()() const { return new BaseAPIEx_HIDKey(0); }
};
struct MakeWbf {
	BaseAPIEx *operator()() const { return new BaseAPIEx_WBFKey(); }
};
using SpiCore = KeyTestCore<BaseAPIEx_SPIKey, FPAPI_SKFSPIKey, MakeSpi>;
using HidCore = KeyTestCore<BaseAPIEx_HIDKey, FPAPI_SKFKey, MakeHid>;
using WbfCore = KeyTestCore<BaseAPIEx_WBFKey, FPAPI_SKFUKey, MakeWbf>;

/* A connected key on one transport. */
struct Bed {
	virtual ~Bed() = default;
	/* Each bed disconnects before its simulators go. */
	void disconnect()
	{
		/* Connection is skipped when a bed never connected, and it is nulled so a second call does
		   nothing; each derived destructor calls this before its own simulator members are
		   destroyed. */
		if (connection)
			COSAPI_DisConnect(connection, nullptr);
		connection = nullptr;
	}
	/* The firmware model that every simulator handler forwards APDUs to. As a base member, it is
	   built before, and destroyed after, the derived simulators whose handlers capture this. */
	cosapi::sim::FpKeyModel model{ cosapi::sim::FpKeyModel::Flavour::Skf };
	_COSAPIContext *connection = nullptr;
	/* This stays COS_UNKOWN when a USB bed returns early because the testbed did not redirect. */
	COSRet connectResult = COS_UNKOWN;
	bool emulatedUsb = false;
	std::unique_ptr<cosapi::sim::UsbTestbed> bed;
	/* The default reports zero violations. SpiBed and HidBed rebind it to their simulator's count
	   only after connecting, and WbfBed keeps the zero. */
	std::function<size_t()> violations = [] { return size_t(0); };
};

struct SpiBed : Bed {
	~SpiBed() override { disconnect(); }
	/* Members are built in declaration order (spi, row, kind), so the catalogue row for 210 is
	   installed and the device kind wraps spi before the body connects to "spikey:0" under costype
	   210. */
	SpiBed() : row(210, &SpiCore::make), kind(119, "spikey:0", spi)
	{
		/* The handler is set before COSAPI_Connect so that any APDU sent while connecting already
		   reaches the model. */
		spi.setHandler([this](const KeyBytes &apdu) { return model.answer(apdu); });
		const _COSAPI_ENUM_ELEMENT e = element(210, "spikey:0");
		connectResult = COSAPI_Connect(&e, nullptr, &connection);
		violations = [this] { return spi.violations(); };
	}
	cosapi::sim::SpiKeySim spi;
	TestRow row;
	cosapi::sim::EndpointDeviceKind kind;
};

struct HidBed : Bed {
	~HidBed() override { disconnect(); }
	/* The costype and core maker are parameters, so a test can register another core for the same
	   HID wiring. */
	explicit HidBed(_COSAPI_COSTYPE costype = 9, CoreMaker make = &HidCore::make)
		: hid(layout()), row(costype, make), endpoint(hid)
	{
		emulatedUsb = true;
		hid.setHandler([this](const KeyBytes &apdu) { return model.answer(apdu); });
		bed = std::make_unique<cosapi::sim::UsbTestbed>();
		bed->addDevice(cosapi::sim::UsbDeviceDesc::hidClass(COSAPI_USB_VID_MAKER, 0x0009, 5),
			       &endpoint);
		/* Without redirection, the constructor leaves connection null, connectResult unset and
		   violations at zero; callers must check before using the connection. */
		if (!bed->redirected())
			return;
		const _COSAPI_ENUM_ELEMENT e = element(costype, "0001:0005:00");
		connectResult = COSAPI_Connect(&e, nullptr, &connection);
		violations = [this] { return hid.violations(); };
	}
	/* This is static so it can run in the initializer list before hid exists. */
	static cosapi::sim::HidKeySim::Layout layout()
	{
		cosapi::sim::HidKeySim::Layout l;
		l.commandByte = 0xD0;
		return l;
	}
	cosapi::sim::HidKeySim hid;
	TestRow row;
	cosapi::sim::HidKeyUsbEndpoint endpoint;
};

struct WbfBed : Bed {
	~WbfBed() override { disconnect(); }
	/* The key answers an abort on the pending read of a worker, not on a
	 * reply of its own, when silentAbort is set. */
	explicit WbfBed(_COSAPI_COSTYPE costype = 169, CoreMaker make = &WbfCore::make,
			bool silentAbort = false)
		: sim(cosapi::sim::FpModuleSim::Link::Usb), row(costype, make), endpoint(sim)
	{
		emulatedUsb = true;
		/* silentAbort is captured by value because the constructor parameter ends with the
		   constructor. The model still answers every request, aborts included, so its state
		   advances even when the reply is replaced by silence. */
		sim.setHandler([this, silentAbort](const cosapi::sim::FpRequest &request) {
			cosapi::sim::FpReply reply;
			reply.body = model.answer(request.body);
			/* The size check guards index 1. For example, a body of {0x80, 0xF4, 0x00} counts as
			   an abort, while a one-byte body never does. */
			const bool abort = request.body.size() > 1 && request.body[1] == 0xF4;
			return abort && silentAbort ? cosapi::sim::FpReply::silence() : reply;
		});
		bed = std::make_unique<cosapi::sim::UsbTestbed>();
		bed->addDevice(cosapi::sim::UsbDeviceDesc::vendorClass(COSAPI_USB_VID_MAKER, 0x100B, 5),
			       &endpoint);
		if (!bed->redirected())
			return;
		const _COSAPI_ENUM_ELEMENT e = element(costype, "0001:0005:00");
		connectResult = COSAPI_Connect(&e, nullptr, &connection);
	}
	cosapi::sim::FpModuleSim sim;
	TestRow row;
	cosapi::sim::FpUsbEndpoint endpoint;
};

} /* namespace keyroad */

#endif
