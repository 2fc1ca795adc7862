/* An SKF command-layer object over the real vendor-class USB adapter and
 * dispatcher, with the simulated key behind a user device kind: every APDU
 * the key received is kept, and a reply can be forced for the next one. */
#ifndef TESTS_COSAPI_SKF_SKFKEYBENCH_H
#define TESTS_COSAPI_SKF_SKFKEYBENCH_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/SKF/SKFAPI_SKFUKey.h"
#include "sim/fpmodule/FpModuleSim.h"
#include "sim/fpmodule/FpSimDevice.h"
#include "sim/skf/SkfApduServer.h"
#include "sim/skf/SkfModuleFrontEnd.h"
#include "support/FakeClock.h"
#include "support/HexBytes.h"

namespace skftest {

using cosapi::sim::SkfApduServer;
using cosapi::sim::SkfKeyModel;

class SkfKeyBench
{
public:
	using Bytes = SkfApduServer::Bytes;

	SkfKeyBench()
		: sim(cosapi::sim::FpModuleSim::Link::Usb), server(model), frontEnd(sim, server),
		  device(sim), skf(&adapter)
	{
		std::memset(&context, 0, sizeof(context));
	}

	DevHandle *h() const { return device.handle(); }
	void *c() { return &context; }

	/* APDUs the key received so far. */
	size_t sent() const { return server.received().size(); }
	Bytes last() const
	{
		const auto all = server.received();
		return all.empty() ? Bytes() : all.back();
	}
	/* The next APDU gets this reply data and status word. */
	void answerNext(const Bytes &data, uint16_t sw = 0x9000)
	{
		server.overrideNext([data, sw](const SkfApduServer::Apdu &) {
			SkfKeyModel::Reply r;
			r.data = data;
			r.sw = sw;
			return r;
		});
	}

	cosapi::test::FakeClock clock;
	cosapi::sim::FpModuleSim sim;
	SkfKeyModel model;
	SkfApduServer server;
	cosapi::sim::SkfModuleFrontEnd frontEnd;
	cosapi::sim::FpSimDevice device;
	BaseAPIEx_WBFKey adapter;
	SKFAPI_SKFUKey skf;
	_cosDeviceContext context;
};

using cosapi::test::hex;

} /* namespace skftest */

#endif
