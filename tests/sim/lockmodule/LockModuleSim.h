/* Device side of a serial lock-type fingerprint module: takes EF01 lock
 * packets (and the boot loader's module frames of the same outer shape)
 * from the host's byte stream, checks them with its own codec, and answers
 * each complete request with the next scripted reply, or with an
 * acknowledge (confirmation code 00) to the request's address.
 *
 * Plug it in under the real dispatcher with FpSimDevice (it is an
 * FpSimEndpoint), or behind a pseudo-terminal with LockSerialPump:
 *
 *   LockModuleSim sim;
 *   FpSimDevice device(sim);
 *   sim.queueReply(LockModuleSim::packet(address, 0x07, { 0x00 }));
 *   ...adapter.sendCommand(device.handle(), ...)...
 *   sim.requests()[0].content          // what the host sent
 *
 * Reads behave like a UART: exactly the asked number of bytes, or a
 * time-out that loses whatever did arrive. */
#ifndef TESTS_SIM_LOCKMODULE_LOCKMODULESIM_H
#define TESTS_SIM_LOCKMODULE_LOCKMODULESIM_H

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "sim/fpmodule/FpSimEndpoint.h"

namespace cosapi {
namespace sim {

/* One request as the module took it off the line. */
struct LockRequest {
	std::array<uint8_t, 4> address{};
	uint8_t id = 0;
	/* Content (lock packet) or body (module frame). */
	std::vector<uint8_t> content;
	bool moduleFrame = false;   /* address FF FF 00 00, id 00, CRC-16 */
	bool checkOk = false;       /* sum or CRC as received matched */
};

class LockModuleSim : public FpSimEndpoint
{
public:
	using Bytes = std::vector<uint8_t>;

	/* Independent encoders for the tests' replies. */
	static Bytes packet(const std::array<uint8_t, 4> &address, uint8_t id, const Bytes &content);
	static Bytes moduleFrame(const Bytes &body);
	/* 16-bit sum and bitwise CRC-16/KERMIT, as the module computes them. */
	static uint16_t sum16(const uint8_t *data, size_t length);
	static uint16_t crc16Kermit(const uint8_t *data, size_t length);

	/* Bytes to answer the next request with (possibly malformed). */
	void queueReply(const Bytes &wire);
	/* The next request gets no answer at all. */
	void queueSilence();
	/* Answers the requests no queued reply covers: the wire bytes to send,
	 * or nullopt for the default acknowledge. */
	void setHandler(std::function<std::optional<Bytes>(const LockRequest &)> handler);
	/* The next write fails with this code and is not taken. */
	void failNextWrite(DeviceIoRet code);

	DeviceIoRet sendCmd(const _deviceContext *ctx, const uint8_t *in, size_t inLength,
			    uint8_t *out, size_t *outLength) override;

	/* Line access for a pump. */
	void feed(const uint8_t *data, size_t length);
	Bytes takeOutput();

	std::vector<LockRequest> requests() const;
	/* Every write as the host handed it over. */
	std::vector<Bytes> writes() const;
	/* The asked length of every read, in order. */
	std::vector<size_t> readLengths() const;
	/* Bytes the module skipped because no packet started there. */
	size_t skippedBytes() const;

private:
	void takeRequestsLocked();

	mutable std::mutex mutex_;
	Bytes rx_;
	Bytes tx_;
	std::deque<std::optional<Bytes>> replies_;   /* nullopt = silence */
	std::optional<DeviceIoRet> failWrite_;
	std::function<std::optional<Bytes>(const LockRequest &)> handler_;
	std::vector<LockRequest> requests_;
	std::vector<Bytes> writes_;
	std::vector<size_t> readLengths_;
	size_t skipped_ = 0;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
