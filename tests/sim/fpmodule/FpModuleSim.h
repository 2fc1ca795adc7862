/* A fingerprint module on the device side of the wire, for tests.
 *
 * It takes what the host writes (module frames behind the "KRVN" tag, in one
 * transfer or in C1/C0 cascade chunks on the vendor-class USB link; bare
 * frames after an optional FF FF wake prefix on the serial link), decrypts
 * request bodies with its channel key, answers from a script, and records
 * every transport call and every decoded request.
 *
 *   FpModuleSim sim(FpModuleSim::Link::Usb);
 *   sim.setChannelKey(key, iv);                     // optional, 16 bytes each
 *   sim.script(0xB1, { FpReply::drop(), FpReply::ok({ 1, 2 }) });
 *   sim.setHandler([](const FpRequest &r) { return FpReply::status(0xD0); });
 *   FpSimDevice dev(sim);                           // a user device kind, opened
 *   adapter.sendCommand(dev.handle(), ...);
 *   sim.requests(), sim.transfers()                 // what the host did
 *
 * Replies are chosen per request: the next scripted reply of its command
 * byte, else the handler, else the default reply (status 00). A reply may
 * be silence (the read times out), a dropped connection (the read fails
 * with COMMUNICATE_FAIL), a bad CRC, a cut-short frame, noise before the
 * frame, a plain frame on an armed channel, or raw bytes, and may switch
 * the channel key and IV for the requests after it.
 *
 * On the USB link a call with the transport option 8 (autosuspend) is taken
 * the way the vendor-class transport takes it: recorded, no bytes moved. */
#ifndef TESTS_SIM_FPMODULE_FPMODULESIM_H
#define TESTS_SIM_FPMODULE_FPMODULESIM_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "COSAPI/DeviceIo/DeviceIo.h"
#include "sim/fpmodule/FpSimCodec.h"

namespace cosapi {
namespace sim {

struct FpReply {
	enum class Kind { Frame, Raw, Silence, Drop };
	/* AsRequest: encrypted exactly when the request was. */
	enum class Cipher { AsRequest, Plain, Encrypted };

	Kind kind = Kind::Frame;
	uint8_t status = 0x00;
	Bytes data;
	/* The whole plain body instead of status + data (APDU replies). */
	std::optional<Bytes> body;
	Cipher cipher = Cipher::AsRequest;
	bool badCrc = false;
	/* Cut the reply's wire bytes to this many. */
	std::optional<size_t> cutTo;
	/* Serial: bytes on the line before the reply. */
	Bytes noise;
	/* Kind::Raw: the exact wire bytes (one USB packet, or serial bytes). */
	Bytes raw;
	/* Channel key and IV the module uses from the next request on (the
	 * reply itself still goes with the old ones). */
	std::optional<Bytes> nextKey;
	std::optional<Bytes> nextIv;
	/* Replies the module sends on its own right after this one (the UART
	 * keys' state replies), framed as this one is. */
	std::vector<FpReply> then;

	static FpReply ok(Bytes data = {});
	static FpReply withStatus(uint8_t status, Bytes data = {});
	static FpReply apdu(Bytes data, uint16_t statusWord);
	static FpReply rawBytes(Bytes wire);
	static FpReply silence();
	static FpReply drop();
};

/* One request as the module understood it. */
struct FpRequest {
	Bytes wire;               /* the request's bytes, cascade chunks joined, no wake prefix */
	bool wakePrefix = false;  /* serial: FF FF came first */
	bool tagged = false;      /* USB: "KRVN" tag */
	size_t chunks = 0;        /* USB transfers that carried it */
	bool moduleFrame = false;
	bool crcOk = false;
	bool encrypted = false;
	Bytes body;               /* plain body of a frame, else the payload */
	uint8_t command = 0;      /* first plain body byte of a frame */
	uint32_t mode = 0;        /* of the write that completed it */
	bool hasTimeout = false;
	uint64_t timeoutMs = 0;
};

/* One call of the transport entry point. */
struct FpTransfer {
	uint32_t mode = 0;
	bool hasTimeout = false;
	uint64_t timeoutMs = 0;
	uint64_t atMs = 0;        /* clock seam time */
	Bytes written;
	size_t readLength = 0;    /* asked for (modes 2 and 4) */
	Bytes delivered;
	DeviceIoRet result = DEVIO_OK;
	uint32_t option = 0;
	/* USB option 8 (autosuspend): the idle time the value pointed to, if
	 * it pointed anywhere. Such a call moves no bytes. */
	std::optional<uint64_t> idleMs;
};

class FpModuleSim
{
public:
	enum class Link { Usb, Serial };
	/* Script key of requests that are not module frames. */
	static constexpr int kRaw = 0x100;

	explicit FpModuleSim(Link link);

	FpModuleSim(const FpModuleSim &) = delete;
	FpModuleSim &operator=(const FpModuleSim &) = delete;

	/* --- script --- */
	void setChannelKey(const Bytes &key, const Bytes &iv);
	/* Replies for one command byte (or kRaw), used in order. */
	void script(int command, std::vector<FpReply> replies);
	void setHandler(std::function<FpReply(const FpRequest &)> handler);
	void setDefaultReply(const FpReply &reply);
	/* USB: answer in C1/C0 chunks of at most 53 payload bytes. */
	void setCascadeReplies(bool on);
	/* USB: what an interrupt read (mode 4) delivers. */
	void setInterruptPacket(const Bytes &packet);
	/* The next write fails with this code and is not taken. */
	void failNextWrite(DeviceIoRet code);
	/* While set, every request is answered with a dropped connection: a
	 * module that hangs on the bus without answering. */
	void dropReplies(bool on);
	/* While held, reads wait inside the transport until released. */
	void holdReads(bool hold);
	/* Waits (really) until this many readers are held; false after 5 s. */
	bool waitHeldReaders(size_t count);

	/* --- transport side --- */
	DeviceIoRet sendCmd(const _deviceContext *ctx, const uint8_t *in, size_t inLength,
			    uint8_t *out, size_t *outLength);
	/* Byte-stream access for a pump on a real line (serial link). */
	void feed(const uint8_t *data, size_t length);
	Bytes takeOutput();
	/* As takeOutput; dropped tells whether a reply was a dropped connection. */
	Bytes takeOutput(bool &dropped);

	/* --- records --- */
	std::vector<FpTransfer> transfers() const;
	std::vector<FpRequest> requests() const;
	size_t writes() const;
	/* Requests the module could not make sense of. */
	std::vector<std::string> protocolErrors() const;

private:
	struct Outgoing {
		Bytes bytes;
		bool drop = false;
	};

	DeviceIoRet writeLocked(const _deviceContext *ctx, const uint8_t *in, size_t inLength);
	DeviceIoRet readLocked(std::unique_lock<std::mutex> &lock, uint32_t mode, uint8_t *out,
			       size_t *outLength, Bytes &delivered);
	void takeUsbPacket(const Bytes &packet, const _deviceContext *ctx);
	void takeSerialBytes(const _deviceContext *ctx);
	void handleRequest(FpRequest request);
	FpReply chooseReply(const FpRequest &request);
	void queueReply(const FpRequest &request, const FpReply &reply);

	Link link_;
	mutable std::mutex mutex_;
	std::condition_variable readGate_;
	Bytes key_;
	Bytes iv_;
	std::map<int, std::deque<FpReply>> script_;
	std::function<FpReply(const FpRequest &)> handler_;
	FpReply defaultReply_;
	bool cascadeReplies_ = false;
	bool dropReplies_ = false;
	Bytes interruptPacket_ = { 0x01 };
	std::optional<DeviceIoRet> failWrite_;
	bool holdReads_ = false;
	size_t heldReaders_ = 0;

	Bytes pendingChunks_;
	size_t pendingChunkCount_ = 0;
	Bytes rx_;
	bool rxWake_ = false;
	std::deque<Outgoing> out_;

	std::vector<FpTransfer> transfers_;
	std::vector<FpRequest> requests_;
	std::vector<std::string> errors_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
