/* A Bluetooth keyboard or printer as the device kind that carries its bytes
 * sees it: module frames (EF 01 FF FF ..., CRC-16/KERMIT) are read with the
 * simulators' own module codec and answered with a status frame; the
 * printer keeps the configuration texts it is sent. Anything that is not a
 * whole module frame is a raw command, and the device echoes it.
 *
 *   BluetoothSim printer;
 *   EndpointDeviceKind kind(60, "bt-printer:0", printer);
 *   element.costype = 69; element.path = "bt-printer:0"; COSAPI_Connect(...) */
#ifndef TESTS_SIM_BLUETOOTH_BLUETOOTHSIM_H
#define TESTS_SIM_BLUETOOTH_BLUETOOTHSIM_H

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "sim/fpmodule/FpSimCodec.h"
#include "sim/fpmodule/FpSimEndpoint.h"

namespace cosapi {
namespace sim {

class BluetoothSim : public FpSimEndpoint
{
public:
	/* Module statuses of the device's replies. */
	static constexpr uint8_t kStatusOk = 0x00;
	static constexpr uint8_t kStatusUnknownCommand = 0xFC;
	static constexpr uint8_t kStatusBadCrc = 0xFF;
	/* The module command that carries the printer's configuration. */
	static constexpr uint8_t kSetConfig = 0x50;

	DeviceIoRet sendCmd(const _deviceContext *ctx, const uint8_t *in, size_t inLength,
			    uint8_t *out, size_t *outLength) override;

	/* Every request as it arrived. */
	std::vector<Bytes> requests() const;
	/* The configuration texts taken, in order. */
	std::vector<Bytes> configs() const;

	/* The status of the next configuration reply (then OK again). */
	void answerNextConfigWith(uint8_t status);
	/* The next reply is these bytes, whatever was sent. */
	void replaceNextReply(Bytes reply);
	/* The next exchange fails in the transport with this code. */
	void failNextExchange(DeviceIoRet code);

private:
	Bytes answer(const Bytes &request);
	Bytes answerModule(const FpSimCodec::Frame &frame);

	mutable std::mutex mutex_;
	std::vector<Bytes> requests_;
	std::vector<Bytes> configs_;
	uint8_t nextConfigStatus_ = kStatusOk;
	std::optional<Bytes> replacement_;
	DeviceIoRet nextFailure_ = DEVIO_OK;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
