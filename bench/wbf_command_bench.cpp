/* Host CPU of one fingerprint-module command through BaseAPIEx_WBFKey
 * (wrap, transport, unwrap), plain and on the SM4 channel, beside the USB
 * full-speed wire time of the bytes the command puts on the bus. In the same
 * run, the other command adapters each beside the wire time of their own
 * link, as rows adapter_* (in process, like the inproc rows):
 *
 *   ccid         APDU echo; USB full speed, a 10-byte CCID header each way
 *   hid          module command echo; whole 64-byte reports each way (the
 *                key's extra report counted), one full-speed packet each
 *   serial, lock, plain_serial
 *                module frame, lock packet, raw bytes; 115200 baud 8N1
 *   scsi         module command echo; USB full-speed Bulk-Only: a 31-byte
 *                CBW and a 13-byte CSW around each data phase, the read
 *                phase asking for its default 1,000 bytes
 *   tfcard       APDU echo (secure-element TF card); the mass-storage TF
 *                card link: the request as the data-out of one Bulk-Only
 *                command, the reply as the data-in of another, at full
 *                speed (the card's own bus behind the reader not counted)
 *   bluetooth    module command echo (keyboard, printer); Bluetooth basic
 *                rate, 1 Mbit/s: each direction in DH5 packets of at most
 *                339 bytes, 126 us of access code and header plus 8 us a
 *                byte, never under one 625 us slot (protocol headers above
 *                the baseband not counted)
 *   ewallet      raw byte echo on the plain channel; HID reports as for hid
 *   sector, sector_aes
 *                disk command echo in 512-byte command and answer sectors
 *                (plain, and under the sector key); Bulk-Only as for scsi,
 *                one 512-byte data phase each way
 *   simple_disk  the disk loader's vendor command with n bytes of data-out,
 *                then one reading n bytes; Bulk-Only as for scsi
 *   mock_spi     a write of n bytes to the sensor through the USB-to-SPI
 *                bridge and the bridge's status answer; two full-speed bulk
 *                transfers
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
 * The inproc and adapter rows are the verdict on the targets (host/wire
 * under 2 %, counter met): they measure the library's own cost. The usb
 * rows are kept for information only: umockdev forwards every ioctl to its
 * emulation on the calling thread, a cost a real kernel USB stack does not
 * put on the caller, so they overstate the host share; they carry no "met"
 * counter.
 *
 * Every command is an echo unless its row says otherwise: the request
 * carries N data bytes and the device answers status 00 with N data bytes.
 * The replies are made with the simulators' own codecs, never with the
 * library's encoder. */
#include <benchmark/benchmark.h>

#include <openssl/rand.h>

#include <time.h>

#include <cstdio>
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "COSAPI/CommandChannel/BaseAPIEx_Bluetooth.h"
#include "COSAPI/CommandChannel/BaseAPIEx_CCIDKey.h"
#include "COSAPI/CommandChannel/BaseAPIEx_CCore.h"
#include "COSAPI/CommandChannel/BaseAPIEx_HIDEWallet.h"
#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/CommandChannel/BaseAPIEx_HalboModule.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SafeDisk.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SerialLockFPModule.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SerialSimple.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SimpleDisk.h"
#include "COSAPI/CommandChannel/BaseAPIEx_USBMockSPI.h"
#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_LockModule.h"
#include "COSAPI/CommandChannel/CmdSet_QXW.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/CmdSet_Simplest.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/CmdSet_Velaro.h"
#include "COSAPI/CommandChannel/ProtocalParam_Bluetooth.h"
#include "COSAPI/CommandChannel/ProtocalParam_CCIDKey.h"
#include "COSAPI/CommandChannel/ProtocalParam_CCore.h"
#include "COSAPI/CommandChannel/ProtocalParam_HIDEWallet.h"
#include "COSAPI/CommandChannel/ProtocalParam_HIDKey.h"
#include "COSAPI/CommandChannel/ProtocalParam_HalboModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_SafeDisk.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialFPModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialLockFPModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialSimple.h"
#include "COSAPI/CommandChannel/ProtocalParam_SimpleDisk.h"
#include "COSAPI/CommandChannel/ProtocalParam_USBMockSPI.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"
#include "COSAPI/DeviceIo/CommUtility/Seams.h"
#include "COSAPI/DeviceIo/DeviceIo.h"
#include "COSAPI/DeviceIo/UsbDeviceIds.h"
#include "sim/disk/DiskSimCodec.h"
#include "sim/fpmodule/FpSimCodec.h"
#include "sim/hidkey/HidKeySim.h"
#include "sim/lockmodule/LockModuleSim.h"
#include "sim/spibridge/SpiBridgeSim.h"
#include "sim/tfcard/TFCardSimCodec.h"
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

constexpr double kTargetSmallPercent = 2.0; /* 16-byte payloads */
constexpr double kTargetPercent = 2.0;      /* 256 to 30,765 bytes */

const bool kContext = [] {
	benchmark::AddCustomContext("wire_time", kWireFormula);
	benchmark::AddCustomContext(
		"host_us", "CPU time of the calling thread (CLOCK_THREAD_CPUTIME_ID) per command: "
			   "command records, wrap, transport, unwrap; the clock is read once "
			   "every 64 commands (a reading is a system call about as costly as a "
			   "short command)");
	benchmark::AddCustomContext(
		"device", "usb = emulated USB module under umockdev (libusb + transport "
			  "included, and umockdev's ioctl forwarding, which runs on the calling "
			  "thread and dominates short commands); inproc = in-process user device "
			  "kind answering from a prepared reply (adapter, framing, dispatcher)");
	benchmark::AddCustomContext("target", "host/wire below 2% from 16 to 30765 bytes");
	benchmark::AddCustomContext(
		"adapter_rows", "adapter_<kind>: host CPU per command through that adapter and an "
				"in-process device answering a prepared reply, beside the wire time "
				"of its own link (wire_us; target 2%, met=1/0): USB full speed as "
				"above for ccid (10-byte CCID headers), hid and ewallet (one 64-byte "
				"report per packet, each way), mock_spi (two bulk transfers) and the "
				"Bulk-Only links of scsi, sector, simple_disk and tfcard (31-byte "
				"CBW and 13-byte CSW around each data phase); 115200 baud 8N1 (10 "
				"bits a byte) for serial, lock and plain_serial; Bluetooth basic rate "
				"(1 Mbit/s, 126 us a packet, at least one 625 us slot, DH5 packets "
				"of 339 bytes) for bluetooth");
	benchmark::AddCustomContext(
		"verdict", "inproc_* and adapter_* rows (library cost alone; they carry met=1/0). "
			   "usb_* rows are informational: umockdev forwards each ioctl on the calling "
			   "thread, which a real kernel does not, so their host/wire overstates the "
			   "library");
	return true;
}();

double threadCpuUs()
{
	timespec ts;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
	return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

/* Thread CPU time read once every kBatch commands: reading that clock is a
 * system call costing about as much as a short command, so a reading around
 * every command would put it into every figure. Each batch's time goes to
 * the manual timer when the batch closes; host_us is the total over the
 * commands. */
class CpuBatches
{
public:
	static constexpr size_t kBatch = 64;

	CpuBatches() : start_(threadCpuUs()) {}

	/* After each command. */
	void done(benchmark::State &state)
	{
		if (++pending_ < kBatch)
			return;
		close(state);
	}
	/* After the loop: the last, partial batch. */
	double finish(benchmark::State &state)
	{
		if (pending_)
			close(state);
		return totalUs_;
	}

private:
	void close(benchmark::State &state)
	{
		const double now = threadCpuUs();
		totalUs_ += now - start_;
		state.SetIterationTime((now - start_) / 1e6);
		start_ = now;
		pending_ = 0;
	}

	double start_;
	double totalUs_ = 0;
	size_t pending_ = 0;
};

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

	CpuBatches batches;
	for (auto _ : state) {
		CmdSet_SModule request;
		CmdSet_SModule reply;
		request.compose(kCommand, data.data(), data.size());
		reply.resetInData();
		ProtocalParam_WBFKey param;
		const COSRet ret = adapter.sendCommand(handle, &context, adapter.getActiveCryptParam(),
						       nullptr, &param, &request, &reply);
		if (ret != COS_OK || reply.getStatus() != 0 || reply.getResponseLength() != payload) {
			state.SkipWithError("the echo command failed");
			return;
		}
		batches.done(state);
	}
	const double perCommand = batches.finish(state) / static_cast<double>(state.iterations());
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

namespace {

/* --- the other adapters, in process --- */

constexpr double kSerialBitsPerByte = 10.0; /* 8N1 */
constexpr double kSerialBaud = 115200.0;
constexpr size_t kCcidHeader = 10;
constexpr size_t kBulkOnlyWrapper = 31 + 13; /* CBW + CSW */
constexpr size_t kHidReport = 64;

double serialWireUs(size_t bytes)
{
	return static_cast<double>(bytes) * kSerialBitsPerByte * 1e6 / kSerialBaud;
}

/* One Bulk-Only command with `data` bytes in its data phase. */
double bulkOnlyUs(size_t data)
{
	return wireUs(kBulkOnlyWrapper + data);
}

/* Whole HID reports both ways, one packet each. */
double hidReportsUs(size_t written, size_t read)
{
	return static_cast<double>(written / kHidReport + read / kHidReport) * wireUs(kHidReport);
}

/* Bluetooth basic rate: 1 Mbit/s on air; the bytes of one direction go in
 * DH5 packets of at most 339 bytes, each taking 126 us of access code and
 * header plus 8 us a byte, and at least one 625 us slot. */
constexpr size_t kBtPacket = 339;
constexpr double kBtPacketOverheadUs = 126.0;
constexpr double kBtSlotUs = 625.0;

double bluetoothUs(size_t bytes)
{
	double us = 0;
	do {
		const size_t n = std::min(bytes, kBtPacket);
		us += std::max(kBtSlotUs, kBtPacketOverheadUs + 8.0 * static_cast<double>(n));
		bytes -= n;
	} while (bytes);
	return us;
}

/* Sleeps cost no CPU; the serial adapters' fixed pauses would only stretch
 * the run. */
class NoSleepClock : public cosapi::seam::Clock
{
public:
	void sleepUs(uint64_t) override {}
	uint64_t nowMs() override { return 0; }
};

/* The device end: counts what the host writes and answers the reads of one
 * command from a prepared list, either one block per read or, for a serial
 * line, exactly the bytes each read asks for. Nothing is allocated per
 * command. */
class ScriptedEnd : public cosapi::sim::FpSimEndpoint
{
public:
	ScriptedEnd(std::vector<Bytes> reads, bool stream) : reads_(std::move(reads)), stream_(stream) {}

	/* Before each command. */
	void arm()
	{
		next_ = 0;
		offset_ = 0;
		written_ = 0;
	}
	size_t written() const { return written_; }

	DeviceIoRet sendCmd(const _deviceContext *ctx, const uint8_t *in, size_t inLength,
			    uint8_t *out, size_t *outLength) override
	{
		if (in)
			written_ += inLength;
		if (ctx && ctx->mode == DEVIO_MODE_WRITE_ONLY)
			return DEVIO_OK;
		if (!out || !outLength || next_ >= reads_.size())
			return DEVIO_TIMEOUT;
		const Bytes &read = reads_[next_];
		if (!stream_) {
			const size_t n = std::min(read.size(), *outLength);
			std::memcpy(out, read.data(), n);
			*outLength = n;
			++next_;
			return DEVIO_OK;
		}
		if (read.size() - offset_ < *outLength)
			return DEVIO_TIMEOUT;
		std::memcpy(out, read.data() + offset_, *outLength);
		offset_ += *outLength;
		if (offset_ == read.size()) {
			++next_;
			offset_ = 0;
		}
		return DEVIO_OK;
	}

private:
	const std::vector<Bytes> reads_;
	const bool stream_;
	size_t next_ = 0;
	size_t offset_ = 0;
	size_t written_ = 0;
};

Bytes echoData(size_t n)
{
	Bytes data(n);
	for (size_t i = 0; i < n; ++i)
		data[i] = static_cast<uint8_t>(i * 7 + 3);
	return data;
}

/* A module reply: status 00 and the data, in a plain module frame. */
Bytes moduleReply(const Bytes &data)
{
	Bytes body{ 0x00 };
	body.insert(body.end(), data.begin(), data.end());
	return FpSimCodec::frame(body, 0x00);
}

/* Runs one command per iteration; command() returns false on a failed
 * command, replyBytes the bytes of the reads. */
template<typename Command>
void runAdapter(benchmark::State &state, ScriptedEnd &end, Command command,
		double (*wire)(size_t written, size_t read), size_t readBytes)
{
	NoSleepClock clock;
	cosapi::seam::Clock *previous = cosapi::seam::setClock(&clock);
	cosapi::sim::FpSimDevice device(end);
	if (!device.handle()) {
		cosapi::seam::setClock(previous);
		state.SkipWithError("the user device kind did not open");
		return;
	}
	size_t written = 0;
	CpuBatches batches;
	for (auto _ : state) {
		end.arm();
		if (!command(device.handle())) {
			state.SkipWithError("the command failed");
			break;
		}
		written = end.written();
		batches.done(state);
	}
	const double hostUs = batches.finish(state);
	cosapi::seam::setClock(previous);
	if (state.iterations() == 0)
		return;
	const double perCommand = hostUs / static_cast<double>(state.iterations());
	const double reference = wire(written, readBytes);
	state.counters["host_us"] = perCommand;
	state.counters["wire_us"] = reference;
	state.counters["req_B"] = static_cast<double>(written);
	state.counters["rep_B"] = static_cast<double>(readBytes);
	state.counters["host/wire_%"] = 100.0 * perCommand / reference;
	state.counters["target_%"] = kTargetPercent;
	state.counters["met"] = 100.0 * perCommand / reference < kTargetPercent ? 1 : 0;
}

size_t total(const std::vector<Bytes> &reads)
{
	size_t n = 0;
	for (const Bytes &r : reads)
		n += r.size();
	return n;
}

_cosDeviceContext benchContext()
{
	_cosDeviceContext context;
	std::memset(&context, 0, sizeof(context));
	context.hasTimeout = 1;
	context.timeout = 5000;
	return context;
}

/* One command a iteration through an Adapter with its own framing record:
 * prepare() composes the request and readies the answer (Set records, as
 * the device APIs make them per command), the reads answer it, and the
 * answer must hold `expected` bytes. */
template<typename Adapter, typename Param, typename Set, typename Prepare,
	 typename Length = size_t (*)(const Set &)>
void echoRows(benchmark::State &state, std::vector<Bytes> reads, bool stream,
	      double (*wire)(size_t written, size_t read), Prepare prepare, size_t expected,
	      Length length = [](const Set &answer) { return answer.getResponseLength(); })
{
	const size_t readBytes = total(reads);
	ScriptedEnd end(std::move(reads), stream);
	Adapter adapter;
	const _cosDeviceContext context = benchContext();
	runAdapter(
		state, end,
		[&](DevHandle *handle) {
			Set request;
			Set answer;
			prepare(request, answer);
			Param param;
			return adapter.sendCommand(handle, &context, nullptr, nullptr, &param, &request,
						   &answer) == COS_OK &&
			       length(answer) == expected;
		},
		wire, readBytes);
}

/* A module command of n data bytes; the module answers status 00 and them. */
template<typename Adapter, typename Param>
void moduleEcho(benchmark::State &state, const Bytes &data, std::vector<Bytes> reads, bool stream,
		double (*wire)(size_t written, size_t read))
{
	echoRows<Adapter, Param, CmdSet_SModule>(
		state, std::move(reads), stream, wire,
		[&](CmdSet_SModule &request, CmdSet_SModule &answer) {
			request.compose(kCommand, data.data(), data.size());
			answer.resetInData();
		},
		data.size());
}

double serialLink(size_t written, size_t read)
{
	return serialWireUs(written + read);
}

void adapterCcid(benchmark::State &state)
{
	const size_t n = static_cast<size_t>(state.range(0));
	const Bytes data = echoData(n);
	Bytes reply = data;
	reply.push_back(0x90);
	reply.push_back(0x00);
	echoRows<BaseAPIEx_CCIDKey, ProtocalParam_CCIDKey, CmdSet_UKeyEx>(
		state, { reply }, false,
		[](size_t written, size_t read) {
			return wireUs(kCcidHeader + written) + wireUs(kCcidHeader + read);
		},
		[&](CmdSet_UKeyEx &request, CmdSet_UKeyEx &answer) {
			request.compose(0x00, 0xB0, 0x00, 0x00, data.data(), n, n);
			answer.resetInData();
		},
		n);
}

void adapterHid(benchmark::State &state)
{
	const Bytes data = echoData(static_cast<size_t>(state.range(0)));
	cosapi::sim::HidKeySim layout;
	std::vector<Bytes> reads = layout.frameReply(moduleReply(data));
	reads.push_back(Bytes(kHidReport, 0x00)); /* the extra report the keys send */
	moduleEcho<BaseAPIEx_HIDKey, ProtocalParam_HIDKey>(state, data, std::move(reads), false,
							   hidReportsUs);
}

void adapterSerial(benchmark::State &state)
{
	const Bytes data = echoData(static_cast<size_t>(state.range(0)));
	moduleEcho<BaseAPIEx_SerialFPModule, ProtocalParam_SerialFPModule>(
		state, data, { moduleReply(data) }, true, serialLink);
}

void adapterScsi(benchmark::State &state)
{
	const Bytes data = echoData(static_cast<size_t>(state.range(0)));
	moduleEcho<BaseAPIEx_HalboModule, ProtocalParam_HalboModule>(
		state, data, { moduleReply(data) }, false, [](size_t written, size_t) {
			/* Both command blocks (with their length byte) travel in CBWs;
			 * the read phase asks for the default 1,000 bytes. */
			const size_t out = written - 2 * 17;
			return bulkOnlyUs(out) + bulkOnlyUs(1000);
		});
}

void adapterLock(benchmark::State &state)
{
	const size_t n = static_cast<size_t>(state.range(0));
	const Bytes data = echoData(n);
	const std::array<uint8_t, 4> address = { 0xFF, 0xFF, 0xFF, 0xFF };
	Bytes content{ 0x00 };
	content.insert(content.end(), data.begin(), data.end());
	echoRows<BaseAPIEx_SerialLockFPModule, ProtocalParam_SerialLockFPModule, CmdSet_LockModule>(
		state, { cosapi::sim::LockModuleSim::packet(address, 0x07, content) }, true,
		serialLink,
		[&](CmdSet_LockModule &request, CmdSet_LockModule &answer) {
			request.compose_package(PACKAGE_COMMAND, address.data(), kCommand, data.data(), n);
			answer.resetInData();
		},
		n, [](const CmdSet_LockModule &answer) { return answer.getPackageData().size(); });
}

void adapterPlainSerial(benchmark::State &state)
{
	const size_t n = static_cast<size_t>(state.range(0));
	const Bytes data = echoData(n);
	echoRows<BaseAPIEx_SerialSimple, ProtocalParam_SerialSimple, CmdSet_BinStream>(
		state, { data }, true, serialLink,
		[&](CmdSet_BinStream &request, CmdSet_BinStream &answer) {
			request.compose(data.data(), n);
			answer.resetInData();
			answer.setExpectedResponseLength(n);
		},
		n);
}

void adapterTfCard(benchmark::State &state)
{
	const size_t n = static_cast<size_t>(state.range(0));
	const Bytes data = echoData(n);
	echoRows<BaseAPIEx_CCore, ProtocalParam_CCore, CmdSet_UKeyEx>(
		state, { cosapi::sim::tfReply(data, 0x9000) }, false,
		[](size_t written, size_t read) {
			/* The request as the data-out of one SCSI command, the reply as
			 * the data-in of another. */
			return bulkOnlyUs(written) + bulkOnlyUs(read);
		},
		[&](CmdSet_UKeyEx &request, CmdSet_UKeyEx &answer) {
			request.compose(0x80, 0xB0, 0x00, 0x00, data.data(), n, n);
			answer.resetInData();
		},
		n);
}

void adapterBluetooth(benchmark::State &state)
{
	const Bytes data = echoData(static_cast<size_t>(state.range(0)));
	moduleEcho<BaseAPIEx_Bluetooth, ProtocalParam_Bluetooth>(
		state, data, { moduleReply(data) }, false,
		[](size_t written, size_t read) { return bluetoothUs(written) + bluetoothUs(read); });
}

void adapterEWallet(benchmark::State &state)
{
	const size_t n = static_cast<size_t>(state.range(0));
	const Bytes data = echoData(n);
	cosapi::sim::HidKeySim::Layout layout;
	layout.commandByte = 0xD0; /* the plain channel */
	layout.anyCommandByte = true;
	std::vector<Bytes> reads = cosapi::sim::HidKeySim(layout).frameReply(data);
	reads.push_back(Bytes(kHidReport, 0x00)); /* the extra report */
	echoRows<BaseAPIEx_HIDEWallet, ProtocalParam_HIDEWallet, CmdSet_BinStream>(
		state, std::move(reads), false, hidReportsUs,
		[&](CmdSet_BinStream &request, CmdSet_BinStream &answer) {
			request.compose(data.data(), n);
			answer.resetInData();
		},
		n);
}

/* A disk command of n data bytes in a 512-byte sector, answered by a sector
 * with status 00 and the same bytes; enciphered under the adapter's sector
 * key when `aes`. */
void adapterSector(benchmark::State &state, bool aes)
{
	const size_t n = static_cast<size_t>(state.range(0));
	const Bytes data = echoData(n);
	BaseAPIEx_SafeDisk adapter;
	const CmdCryptParam *key = aes ? adapter.getCryptParam() : nullptr;
	Bytes answer = cosapi::sim::DiskSimCodec::answer(kCommand, 0x00, data);
	if (key)
		answer = cosapi::sim::DiskSimCodec::aes256Ecb(
			Bytes(key->getKey(), key->getKey() + key->getKeyLength()), answer, true);
	ScriptedEnd end({ answer }, false);
	const _cosDeviceContext context = benchContext();
	runAdapter(
		state, end,
		[&](DevHandle *handle) {
			CmdSet_Velaro request;
			CmdSet_Velaro reply;
			request.compose(kCommand, data.data(), n);
			reply.resetInData();
			ProtocalParam_SafeDisk param;
			return adapter.sendCommand(handle, &context, key, nullptr, &param, &request,
						   &reply) == COS_OK &&
			       reply.getResponseLength() == n;
		},
		[](size_t written, size_t read) {
			/* Both command blocks (with their length byte) travel in CBWs. */
			return bulkOnlyUs(written - 2 * 17) + bulkOnlyUs(read);
		},
		answer.size());
}

/* The loader's two phases: a vendor command with n bytes of data-out, then
 * one asking for n bytes of data-in. */
void adapterSimpleDisk(benchmark::State &state)
{
	const size_t n = static_cast<size_t>(state.range(0));
	const Bytes data = echoData(n);
	ScriptedEnd end({ data }, false);
	BaseAPIEx_SimpleDisk adapter;
	const _cosDeviceContext context = benchContext();
	runAdapter(
		state, end,
		[&](DevHandle *handle) {
			CmdSet_QXW request;
			CmdSet_QXW reply;
			request.compose(kCommand, nullptr, 0, data.data(), n);
			reply.compose(kCommand, nullptr, 0, nullptr, 0);
			reply.resetInData();
			ProtocalParam_SimpleDisk param;
			param.readLength = n;
			return adapter.sendOutput(handle, &context, nullptr, nullptr, &param, &request) ==
				       COS_OK &&
			       adapter.sendInput(handle, &context, nullptr, nullptr, &param, &reply) ==
				       COS_OK &&
			       reply.getResponseLength() == n;
		},
		[](size_t written, size_t read) {
			/* Both command blocks (FC and the command byte, after their
			 * length byte) travel in CBWs. */
			return bulkOnlyUs(written - 2 * 3) + bulkOnlyUs(read);
		},
		n);
}

/* A write of n bytes to the sensor through the bridge (A1, BE16 length,
 * data) and the bridge's answer, as the bridge simulator makes it. */
void adapterMockSpi(benchmark::State &state)
{
	const size_t n = static_cast<size_t>(state.range(0));
	const Bytes data = echoData(n);
	constexpr uint8_t kWriteSensor = 0xA1;
	Bytes command{ kWriteSensor, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n) };
	command.insert(command.end(), data.begin(), data.end());
	cosapi::sim::SpiBridgeSim bridge;
	Bytes answer;
	if (bridge.onOut(0x02, command.data(), command.size()) != 0 ||
	    bridge.onIn(0x81, 64, answer) != 0) {
		state.SkipWithError("the bridge simulator did not answer");
		return;
	}
	ScriptedEnd end({ answer }, false);
	BaseAPIEx_USBMockSPI adapter;
	const _cosDeviceContext context = benchContext();
	runAdapter(
		state, end,
		[&](DevHandle *handle) {
			CmdSet_Simplest request;
			CmdSet_Simplest reply;
			request.compose(kWriteSensor, data.data(), n);
			reply.resetInData();
			ProtocalParam_USBMockSPI param;
			return adapter.sendOutput(handle, &context, nullptr, nullptr, &param, &request) ==
				       COS_OK &&
			       adapter.sendInput(handle, &context, nullptr, nullptr, &param, &reply) ==
				       COS_OK &&
			       reply.getStatus() == 0x00;
		},
		[](size_t written, size_t read) { return wireUs(written) + wireUs(read); },
		answer.size());
}

void adapterSizes(benchmark::internal::Benchmark *b)
{
	for (int64_t n : { 16, 240 })
		b->Arg(n);
	b->ArgName("payload")->UseManualTime()->Unit(benchmark::kMicrosecond);
}

} /* namespace */

BENCHMARK(adapterCcid)->Name("adapter_ccid")->Apply(adapterSizes);
BENCHMARK(adapterHid)->Name("adapter_hid")->Apply(adapterSizes);
BENCHMARK(adapterSerial)->Name("adapter_serial")->Apply(adapterSizes);
BENCHMARK(adapterLock)->Name("adapter_lock")->Apply(adapterSizes);
BENCHMARK(adapterPlainSerial)->Name("adapter_plain_serial")->Apply(adapterSizes);
BENCHMARK(adapterScsi)->Name("adapter_scsi")->Apply(adapterSizes);
BENCHMARK(adapterTfCard)->Name("adapter_tfcard")->Apply(adapterSizes);
BENCHMARK(adapterBluetooth)->Name("adapter_bluetooth")->Apply(adapterSizes);
BENCHMARK(adapterEWallet)->Name("adapter_ewallet")->Apply(adapterSizes);
BENCHMARK_CAPTURE(adapterSector, plain, false)->Name("adapter_sector")->Apply(adapterSizes);
BENCHMARK_CAPTURE(adapterSector, aes, true)->Name("adapter_sector_aes")->Apply(adapterSizes);
BENCHMARK(adapterSimpleDisk)->Name("adapter_simple_disk")->Apply(adapterSizes);
BENCHMARK(adapterMockSpi)->Name("adapter_mock_spi")->Apply(adapterSizes);

BENCHMARK_CAPTURE(wbfCommand, usb_plain, Device::Usb, false)->Apply(sizes);
BENCHMARK_CAPTURE(wbfCommand, usb_sm4, Device::Usb, true)->Apply(sizes);
BENCHMARK_CAPTURE(wbfCommand, inproc_plain, Device::InProc, false)->Apply(sizes);
BENCHMARK_CAPTURE(wbfCommand, inproc_sm4, Device::InProc, true)->Apply(sizes);
