/* Host CPU per enrol-state round trip of a match-on-chip module on the
 * vendor-class USB framing (plain and with the armed SM4 channel), against
 * the module simulator plugged in under the real dispatcher (the module's
 * own work is in the figure too). Reported beside the time the same bytes
 * take on a USB full-speed bus (12 Mbit/s, payload bits only: a lower bound
 * of the wire time). */
#include <benchmark/benchmark.h>

#include <openssl/rand.h>

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/CommandChannel/CmdCryptParam.h"
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOCFPModule.h"
#include "sim/fpmodule/FpFingerModel.h"
#include "sim/fpmodule/FpModuleSim.h"
#include "sim/fpmodule/FpSimDevice.h"

namespace {

using cosapi::sim::FpFingerModel;
using cosapi::sim::FpModuleSim;
using cosapi::sim::FpSimDevice;

constexpr double kFullSpeedBitsPerUs = 12.0;

void enrolPoll(benchmark::State &state, bool encrypted)
{
	FpModuleSim sim(FpModuleSim::Link::Usb);
	FpFingerModel fingers(sim, nullptr);
	FpSimDevice device(sim);
	BaseAPIEx_WBFKey adapter;
	FPAPI_WBFMOCFPModule api(&adapter);
	if (!device.handle()) {
		state.SkipWithError("no simulated device");
		return;
	}
	if (encrypted) {
		std::vector<unsigned char> key(16), iv(16);
		if (RAND_bytes(key.data(), 16) != 1 || RAND_bytes(iv.data(), 16) != 1) {
			state.SkipWithError("no random bytes");
			return;
		}
		sim.setChannelKey(key, iv);
		adapter.getChannelCryptParam().setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC,
							  key.data(), key.size(), iv.data(),
							  iv.size());
		adapter.setActiveCryptParam(&adapter.getChannelCryptParam());
	}
	_COSAPI_EnrollFPMessage enrol{};
	enrol.target.kind = COSAPI_FPDATA_INDEX;
	enrol.target.index = 3;
	enrol.count = 255;
	if (api.enrollFP(device.handle(), nullptr, &enrol) != COS_OK) {
		state.SkipWithError("enrolment start refused");
		return;
	}

	const size_t before = sim.transfers().size();
	for (auto _ : state) {
		/* No touch: the module keeps answering "waiting". */
		benchmark::DoNotOptimize(api.getEnrollFPState(device.handle(), nullptr, nullptr, nullptr));
	}
	const auto transfers = sim.transfers();
	size_t bytes = 0;
	for (size_t i = before; i < transfers.size(); ++i)
		bytes += transfers[i].written.size() + transfers[i].delivered.size();
	const double perTrip = state.iterations() ? double(bytes) / double(state.iterations()) : 0;
	state.counters["bytes_per_trip"] = perTrip;
	state.counters["fullspeed_wire_us"] = perTrip * 8.0 / kFullSpeedBitsPerUs;
}

void BM_EnrolPollPlain(benchmark::State &state)
{
	enrolPoll(state, false);
}
void BM_EnrolPollSm4(benchmark::State &state)
{
	enrolPoll(state, true);
}

BENCHMARK(BM_EnrolPollPlain);
BENCHMARK(BM_EnrolPollSm4);

} /* namespace */
