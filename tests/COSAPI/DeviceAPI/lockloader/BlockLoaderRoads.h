/* The encrypted-block loader model on each of its three roads: HID reports,
 * serial module frames and serial lock-shaped module frames. A failing
 * status word becomes the module status E9 on the serial roads. */
#ifndef TESTS_COSAPI_DEVICEAPI_LOCKLOADER_BLOCKLOADERROADS_H
#define TESTS_COSAPI_DEVICEAPI_LOCKLOADER_BLOCKLOADERROADS_H

#include <memory>
#include <optional>
#include <vector>

#include "COSAPI/DeviceAPI/Loader/LoaderSettings.h"
#include "FactoryBed.h"
#include "sim/fpmodule/FpModuleSim.h"
#include "sim/hidkey/HidKeySim.h"
#include "sim/loaders/BlockLoaderModel.h"
#include "sim/lockmodule/LockModuleSim.h"

namespace lockloadertest {

using cosapi::sim::BlockLoaderModel;
using Bytes = std::vector<uint8_t>;

inline BlockLoaderModel modelForInstalledKey()
{
	const auto settings = cosapi::loader::LoaderSettings::current();
	return BlockLoaderModel(Bytes(settings.blockKeyInput.begin(), settings.blockKeyInput.end()),
				Bytes(settings.blockKeyDerivation.begin(),
				      settings.blockKeyDerivation.end()));
}

/* The serial loaders' reply data: the answer's data and status word. */
inline Bytes serialReplyData(const BlockLoaderModel::Answer &a)
{
	Bytes data = a.data;
	data.push_back(static_cast<uint8_t>(a.statusWord >> 8));
	data.push_back(static_cast<uint8_t>(a.statusWord));
	return data;
}

constexpr uint8_t kSerialFailure = 0xE9;

struct BlockRoad {
	enum class Kind { Hid, SerialModule, SerialLock };

	explicit BlockRoad(Kind k) : kind(k), model(modelForInstalledKey())
	{
		hid.setHandler([this](const Bytes &c) { return model.handleWire(c); });
		module.setHandler([this](const cosapi::sim::FpRequest &r) {
			if (r.body.empty() || r.body[0] != 0xEE)
				return cosapi::sim::FpReply::withStatus(kSerialFailure);
			const auto a = model.handle(Bytes(r.body.begin() + 1, r.body.end()));
			return a.statusWord == 0x9000
				       ? cosapi::sim::FpReply::ok(serialReplyData(a))
				       : cosapi::sim::FpReply::withStatus(kSerialFailure);
		});
		lock.setHandler([this](const cosapi::sim::LockRequest &r) -> std::optional<Bytes> {
			if (!r.moduleFrame || r.content.empty() || r.content[0] != 0xEE)
				return std::nullopt;
			const auto a = model.handle(Bytes(r.content.begin() + 1, r.content.end()));
			Bytes body = { a.statusWord == 0x9000 ? uint8_t{ 0x00 } : kSerialFailure };
			const Bytes data = serialReplyData(a);
			body.insert(body.end(), data.begin(), data.end());
			return cosapi::sim::LockModuleSim::moduleFrame(body);
		});
	}

	/* The device type's bundle on this road's simulator. */
	std::unique_ptr<FactoryBed> bed(_COSAPI_COSTYPE costype)
	{
		switch (kind) {
		case Kind::Hid: return std::make_unique<FactoryBed>(hid, costype);
		case Kind::SerialModule: return std::make_unique<FactoryBed>(module, costype);
		default: return std::make_unique<FactoryBed>(lock, costype);
		}
	}

	Kind kind;
	BlockLoaderModel model;
	cosapi::sim::HidKeySim hid;
	cosapi::sim::FpModuleSim module{ cosapi::sim::FpModuleSim::Link::Serial };
	cosapi::sim::LockModuleSim lock;
};

} /* namespace lockloadertest */

#endif
