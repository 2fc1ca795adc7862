/* Host CPU of one fingerprint-module command through BaseAPIEx_WBFKey
 * (wrap, transport, unwrap), plain and on the SM4 channel, beside the USB
 * full-speed wire time of the bytes the command puts on the bus.
 *
 * Two device sides:
 *   usb     - an emulated vendor-class USB module (umockdev; run under
 *             umockdev-wrapper, see scripts/bench.sh): the real dispatcher,
 *             USB transport and libusb. The module answers on umockdev's
 *             thread; the emulation's ioctl forwarding runs partly on the
 *             calling thread and is counted with the host.
 *   inproc  - an in-process user device kind answering from a prepared
 *             reply: the adapter, framing and dispatcher alone.
 *
 * The inproc rows are the verdict on the targets: they measure the library's
 * own cost. The usb rows are kept for information only: umockdev forwards
 * every ioctl to its emulation on the calling thread, a cost a real kernel
 * USB stack does not put on the caller, so they overstate the host share;
 * they carry no "met" counter.
 *
 * Every command is an echo: the request carries N data bytes and the module
 * answers status 00 with N data bytes. The replies are made with the
 * simulator's own codec, never with the library's encoder. */
#include <benchmark/benchmark.h>

#include <openssl/rand.h>

#include <time.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"
#include "COSAPI/DeviceIo/DeviceIo.h"
#include "COSAPI/DeviceIo/UsbDeviceIds.h"
#include "sim/fpmodule/FpSimCodec.h"
#include "sim/fpmodule/FpSimDevice.h"
#include "sim/fpmodule/FpSimEndpoint.h"
#include "sim/usb/UsbDeviceHandler.h"
#include "sim/usb/UsbTestbed.h"

namespace {

using cosapi::sim::Bytes;
using cosapi::sim::FpSimCodec;

/* USB full speed: 12 Mbit/s, 64-byte bulk packets, and per packet the
 * 13 bytes of protocol overhead of a full-speed bulk transaction (token,
 * data packet framing, handshake, inter-packet gaps; USB 2.0 table 5-10).
 * Bit stuffing is not counted. */
constexpr double kBitsPerUs = 12.0;
constexpr size_t kPacket = 64;
constexpr size_t kPacketOverhead = 13;
const char kWireFormula[] =
	"per transfer of n bytes: max(1, ceil(n/64)) packets; wire us = "
	"(n + 13 * packets) * 8 / 12; a command = request transfer + reply transfer";

double wireUs(size_t bytes)
{
	const size_t packets = bytes == 0 ? 1 : (bytes + kPacket - 1) / kPacket;
	return static_cast<double>(bytes + kPacketOverhead * packets) * 8.0 / kBitsPerUs;
}

constexpr double kTargetSmallPercent = 5.0; /* 16-byte payloads */
constexpr double kTargetPercent = 2.0;      /* 256 to 30,765 bytes */

const bool kContext = [] {
	benchmark::AddCustomContext("wire_time", kWireFormula);
	benchmark::AddCustomContext(
		"host_us", "CPU time of the calling thread (CLOCK_THREAD_CPUTIME_ID) per command: "
			   "command records, wrap, transport, unwrap");
	benchmark::AddCustomContext(
		"device", "usb = emulated USB module under umockdev (libusb + transport "
			  "included, and umockdev's ioctl forwarding, which runs on the calling "
			  "thread and dominates short commands); inproc = in-process user device "
			  "kind answering from a prepared reply (adapter, framing, dispatcher)");
	benchmark::AddCustomContext("target", "host/wire below 5% at 16 bytes, below 2% from "
					      "256 to 30765 bytes");
	benchmark::AddCustomContext(
		"verdict", "inproc_* rows only (library cost alone; they carry met=1/0). usb_* rows "
			   "are informational: umockdev forwards each ioctl on the calling thread, "
			   "which a real kernel does not, so their host/wire overstates the library");
	return true;
}();

double threadCpuUs()
{
	timespec ts;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
	return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

constexpr unsigned char kCommand = 0x5A;

struct Channel {
	Bytes key = Bytes(16);
	Bytes iv = Bytes(16);
	bool armed = false;
};

/* The module's tagged reply: status 00 and `length` data bytes, SM4
 * encrypted when the channel is armed. */
Bytes preparedReply(const Channel &channel, size_t length)
{
	Bytes body(1 + length);
	body[0] = 0x00;
	for (size_t i = 0; i < length; ++i)
		body[1 + i] = static_cast<uint8_t>(i * 7 + 3);
	uint8_t flag = 0x00;
	if (channel.armed) {
		body = *FpSimCodec::sm4Encrypt(channel.key, channel.iv, body);
		flag = 0x01;
	}
	return FpSimCodec::tagged(FpSimCodec::frame(body, flag));
}

/* Counts what the host sends and answers every request with the prepared
 * reply. */
class PreparedModule
{
public:
	void setReply(Bytes reply)
	{
		std::lock_guard<std::mutex> lock(mutex_);
		reply_ = std::move(reply);
	}

	void written(size_t length)
	{
		std::lock_guard<std::mutex> lock(mutex_);
		requestBytes_ += length;
		owed_ = true;
	}

	/* False while no request waits for its reply. */
	bool take(Bytes &out)
	{
		std::lock_guard<std::mutex> lock(mutex_);
		if (!owed_)
			return false;
		owed_ = false;
		lastRequest_ = requestBytes_;
		requestBytes_ = 0;
		out = reply_;
		return true;
	}

	size_t lastRequestBytes() const
	{
		std::lock_guard<std::mutex> lock(mutex_);
		return lastRequest_;
	}
	size_t replyBytes() const
	{
		std::lock_guard<std::mutex> lock(mutex_);
		return reply_.size();
	}

private:
	mutable std::mutex mutex_;
	Bytes reply_;
	size_t requestBytes_ = 0;
	size_t lastRequest_ = 0;
	bool owed_ = false;
};

class UsbModule : public cosapi::sim::UsbDeviceHandler
{
public:
	explicit UsbModule(PreparedModule &module) : module_(module) {}

	int onOut(uint8_t, const uint8_t *, size_t length) override
	{
		module_.written(length);
		return 0;
	}

	int onIn(uint8_t endpoint, size_t capacity, std::vector<uint8_t> &reply) override
	{
		if (endpoint == 0x83)
			return kPending; /* no interrupt packets */
		if (!module_.take(reply))
			return kPending;
		if (reply.size() > capacity)
			return -EOVERFLOW;
		return 0;
	}

private:
	PreparedModule &module_;
};

class InProcModule : public cosapi::sim::FpSimEndpoint
{
public:
	explicit InProcModule(PreparedModule &module) : module_(module) {}

	DeviceIoRet sendCmd(const _deviceContext *ctx, const uint8_t *, size_t inLength,
			    uint8_t *out, size_t *outLength) override
	{
		if (ctx && ctx->mode == 1) {
			module_.written(inLength);
			return DEVIO_OK;
		}
		if (!module_.take(scratch_))
			return DEVIO_TIMEOUT;
		if (!out || !outLength || *outLength < scratch_.size())
			return DEVIO_BUFFER_TOO_SMALL;
		std::memcpy(out, scratch_.data(), scratch_.size());
		*outLength = scratch_.size();
		return DEVIO_OK;
	}

private:
	PreparedModule &module_;
	Bytes scratch_;
};

enum class Device { Usb, InProc };

/* Runs the echo commands against a connected handle and fills the row. */
void runCommands(benchmark::State &state, DevHandle *handle, PreparedModule &module,
		 const Channel &channel, bool verdict)
{
	const size_t payload = static_cast<size_t>(state.range(0));
	Bytes data(payload);
	for (size_t i = 0; i < payload; ++i)
		data[i] = static_cast<uint8_t>(i);
	module.setReply(preparedReply(channel, payload));

	BaseAPIEx_WBFKey adapter;
	if (channel.armed) {
		adapter.getChannelCryptParam().setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC,
							  channel.key.data(), channel.key.size(),
							  channel.iv.data(), channel.iv.size());
		adapter.setActiveCryptParam(&adapter.getChannelCryptParam());
	}
	_cosDeviceContext context;
	std::memset(&context, 0, sizeof(context));
	context.hasTimeout = 1;
	context.timeout = 5000;

	double hostUs = 0;
	for (auto _ : state) {
		const double start = threadCpuUs();
		CmdSet_SModule request;
		CmdSet_SModule reply;
		request.compose(kCommand, data.data(), data.size());
		reply.resetInData();
		ProtocalParam_WBFKey param;
		const COSRet ret = adapter.sendCommand(handle, &context, adapter.getActiveCryptParam(),
						       nullptr, &param, &request, &reply);
		const double spent = threadCpuUs() - start;
		if (ret != COS_OK || reply.getStatus() != 0 || reply.getResponseLength() != payload) {
			state.SkipWithError("the echo command failed");
			return;
		}
		hostUs += spent;
		state.SetIterationTime(spent / 1e6);
	}
	const double perCommand = hostUs / static_cast<double>(state.iterations());
	const double wire = wireUs(module.lastRequestBytes()) + wireUs(module.replyBytes());
	const double ratio = 100.0 * perCommand / wire;
	const double target = payload <= 16 ? kTargetSmallPercent : kTargetPercent;
	state.counters["host_us"] = perCommand;
	state.counters["wire_us"] = wire;
	state.counters["req_B"] = static_cast<double>(module.lastRequestBytes());
	state.counters["rep_B"] = static_cast<double>(module.replyBytes());
	state.counters["host/wire_%"] = ratio;
	state.counters["target_%"] = target;
	if (verdict)
		state.counters["met"] = ratio < target ? 1 : 0;
}

void wbfCommand(benchmark::State &state, Device device, bool sm4)
{
	Channel channel;
	channel.armed = sm4;
	if (RAND_bytes(channel.key.data(), 16) != 1 || RAND_bytes(channel.iv.data(), 16) != 1) {
		state.SkipWithError("no random key");
		return;
	}
	PreparedModule module;

	if (device == Device::InProc) {
		InProcModule endpoint(module);
		cosapi::sim::FpSimDevice sim(endpoint);
		if (!sim.handle()) {
			state.SkipWithError("the user device kind did not open");
			return;
		}
		runCommands(state, sim.handle(), module, channel, true);
		return;
	}

	UsbModule endpoint(module);
	cosapi::sim::UsbTestbed bed;
	if (!bed.redirected()) {
		state.SkipWithError("run under umockdev-wrapper (scripts/bench.sh)");
		return;
	}
	bed.addDevice(cosapi::sim::UsbDeviceDesc::vendorClass(COSAPI_USB_VID_MAKER, 0x0201, 5),
		      &endpoint);
	DevEnumRecord record;
	std::memset(&record, 0, sizeof(record));
	record.devType = 30; /* the base vendor-class kind */
	std::snprintf(record.path, sizeof(record.path), "0001:0005:00");
	DevHandle *handle = nullptr;
	if (DeviceIo_Connect_Ex(&record, nullptr, &handle) != DEVIO_OK) {
		state.SkipWithError("the emulated module did not open");
		return;
	}
	runCommands(state, handle, module, channel, false);
	DeviceIo_DisConnect_Ex(handle, nullptr);
}

void sizes(benchmark::internal::Benchmark *b)
{
	for (int64_t n : { 16, 256, 1024, 4096, 30765 })
		b->Arg(n);
	b->ArgName("payload")->UseManualTime()->Unit(benchmark::kMicrosecond);
}

} /* namespace */

BENCHMARK_CAPTURE(wbfCommand, usb_plain, Device::Usb, false)->Apply(sizes);
BENCHMARK_CAPTURE(wbfCommand, usb_sm4, Device::Usb, true)->Apply(sizes);
BENCHMARK_CAPTURE(wbfCommand, inproc_plain, Device::InProc, false)->Apply(sizes);
BENCHMARK_CAPTURE(wbfCommand, inproc_sm4, Device::InProc, true)->Apply(sizes);
