/* One SKF command-layer class over its real transport adapter and the I/O
 * dispatcher, with the simulated key behind the class's framing on a user
 * device kind: the USB key (APDUs behind the "KRVN" tag), the UART USB key
 * (module frames behind "KRVN" C0, written in cascade chunks), the HID key
 * (module frames in HID reports on channel D0) and the Taveno device (its
 * frames with command word 70 04). Every APDU the key received is
 * kept, and a reply can be forced for the next one. */
#ifndef TESTS_COSAPI_SKF_SKFCLASSRIG_H
#define TESTS_COSAPI_SKF_SKFCLASSRIG_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "COSAPI/CommandChannel/BaseAPIEx_7362Taveno.h"
#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/DeviceIo/DeviceIo.h"
#include "COSAPI/SKF/SKFAPI_7362Taveno.h"
#include "COSAPI/SKF/SKFAPI_SKFKey.h"
#include "COSAPI/SKF/SKFAPI_SKFUartUKey.h"
#include "COSAPI/SKF/SkfKeyBench.h"
#include "sim/skf/SkfHidKey.h"
#include "sim/skf/SkfTavenoFrontEnd.h"
#include "sim/taveno/TavenoSimDevice.h"

namespace skftest {

enum class SkfClass { UsbKey, UartUsbKey, HidKey, Taveno };

inline std::string skfClassName(const ::testing::TestParamInfo<SkfClass> &info)
{
	switch (info.param) {
	case SkfClass::UsbKey:
		return "UsbKey";
	case SkfClass::UartUsbKey:
		return "UartUsbKey";
	case SkfClass::HidKey:
		return "HidKey";
	default:
		return "Taveno";
	}
}

class SkfClassRig
{
public:
	using Bytes = SkfApduServer::Bytes;

	explicit SkfClassRig(SkfClass kind)
	{
		std::memset(&context_, 0, sizeof(context_));
		switch (kind) {
		case SkfClass::UsbKey:
			usb_ = std::make_unique<SkfKeyBench>();
			bind(usb_->skf, usb_->h(), usb_->model, usb_->server);
			break;
		case SkfClass::UartUsbKey:
			uart_ = std::make_unique<UartUsb>();
			bind(uart_->skf, uart_->device.handle(), uart_->model, uart_->server);
			break;
		case SkfClass::HidKey:
			hid_ = std::make_unique<Hid>();
			bind(hid_->skf, hid_->device.handle(), hid_->key.model, hid_->key.server);
			break;
		case SkfClass::Taveno:
			taveno_ = std::make_unique<Taveno>();
			bind(taveno_->skf, taveno_->handle, taveno_->model, taveno_->server);
			break;
		}
	}

	SKFAPI &skf() const { return *skf_; }
	DevHandle *h() const { return handle_; }
	void *c() { return &context_; }
	SkfKeyModel &model() const { return *model_; }
	SkfApduServer &server() const { return *server_; }

	/* APDUs the key received so far. */
	size_t sent() const { return server_->received().size(); }
	Bytes last() const
	{
		const auto all = server_->received();
		return all.empty() ? Bytes() : all.back();
	}
	/* The module frames the UART USB key's simulator received (empty for
	 * the other classes). */
	std::vector<cosapi::sim::FpRequest> moduleRequests() const
	{
		return uart_ ? uart_->sim.requests() : std::vector<cosapi::sim::FpRequest>();
	}
	/* The next APDU gets this reply data and status word. */
	void answerNext(const Bytes &data, uint16_t sw = 0x9000)
	{
		server_->overrideNext([data, sw](const SkfApduServer::Apdu &) {
			SkfKeyModel::Reply r;
			r.data = data;
			r.sw = sw;
			return r;
		});
	}

private:
	struct UartUsb {
		UartUsb()
			: sim(cosapi::sim::FpModuleSim::Link::Usb), frontEnd(sim, server),
			  device(sim), skf(&adapter)
		{
			/* As the UART keys' Core builds it. */
			adapter.set_cascade_communicate(true);
		}
		cosapi::test::FakeClock clock;
		cosapi::sim::FpModuleSim sim;
		SkfKeyModel model;
		SkfApduServer server{ model };
		cosapi::sim::SkfModuleFrontEnd frontEnd;
		cosapi::sim::FpSimDevice device;
		BaseAPIEx_WBFKey adapter;
		SKFAPI_SKFUartUKey skf;
	};
	struct Hid {
		Hid() : device(key.hid), skf(&adapter) {}
		cosapi::test::FakeClock clock;
		cosapi::sim::SkfHidKey key;
		cosapi::sim::FpSimDevice device;
		BaseAPIEx_HIDKey adapter;
		SKFAPI_SKFKey skf;
	};
	struct Taveno {
		static constexpr uint32_t kKind = 114 + 340;
		Taveno() : device(kKind, "skf-class-rig"), frontEnd(device, server), skf(&adapter)
		{
			DevEnumRecord record{};
			record.devType = kKind;
			std::snprintf(record.path, sizeof(record.path), "%s", device.path().c_str());
			EXPECT_EQ(DeviceIo_Connect_Ex(&record, nullptr, &handle), DEVIO_OK);
		}
		~Taveno()
		{
			if (handle) {
				EXPECT_EQ(DeviceIo_DisConnect_Ex(handle, nullptr), DEVIO_OK);
			}
		}
		cosapi::test::FakeClock clock;
		SkfKeyModel model;
		SkfApduServer server{ model };
		cosapi::sim::TavenoSimDevice device;
		cosapi::sim::SkfTavenoFrontEnd frontEnd;
		DevHandle *handle = nullptr;
		BaseAPIEx_7362Taveno adapter;
		SKFAPI_7362Taveno skf;
	};

	void bind(SKFAPI &skf, DevHandle *handle, SkfKeyModel &model, SkfApduServer &server)
	{
		skf_ = &skf;
		handle_ = handle;
		model_ = &model;
		server_ = &server;
		EXPECT_NE(handle_, nullptr);
	}

	std::unique_ptr<SkfKeyBench> usb_;
	std::unique_ptr<UartUsb> uart_;
	std::unique_ptr<Hid> hid_;
	std::unique_ptr<Taveno> taveno_;
	SKFAPI *skf_ = nullptr;
	DevHandle *handle_ = nullptr;
	SkfKeyModel *model_ = nullptr;
	SkfApduServer *server_ = nullptr;
	_cosDeviceContext context_;
};

} /* namespace skftest */

#endif
