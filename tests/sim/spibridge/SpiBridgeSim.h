/* Device side of the USB-to-SPI bridge on an emulated vendor-class USB
 * device: decodes each command written to the bulk OUT endpoint with its
 * own reading of the format (command byte; 0xA1 with a BE16 length and
 * data; 0xA2/0xA3 with a BE16 count) and answers commands that expect a
 * reply with a status byte and data on the bulk IN endpoint. */
#ifndef TESTS_SIM_SPIBRIDGE_SPIBRIDGESIM_H
#define TESTS_SIM_SPIBRIDGE_SPIBRIDGESIM_H

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "sim/usb/UsbDeviceHandler.h"

namespace cosapi {
namespace sim {

class SpiBridgeSim : public UsbDeviceHandler
{
public:
	using Bytes = std::vector<uint8_t>;

	int onOut(uint8_t endpoint, const uint8_t *data, size_t length) override;
	int onIn(uint8_t endpoint, size_t capacity, std::vector<uint8_t> &reply) override;

	/* Every write as it arrived. */
	std::vector<Bytes> writes() const;
	/* Bytes the sensor received through 0xA1, in order. */
	Bytes sensorReceived() const;
	bool resetLine() const;
	bool chipSelect() const;
	/* Writes the bridge could not decode. */
	size_t malformed() const;

	/* The sensor's output stream: an 0xA2 for n bytes takes the next n
	 * (fewer when it runs out). */
	void setSensorOutput(const Bytes &bytes);
	void setIntLevel(uint8_t level);
	/* Status byte of the following replies (0 success). */
	void setStatus(uint8_t status);
	/* The next reply is exactly these bytes, whatever was asked. */
	void setRawReply(const Bytes &raw);

private:
	mutable std::mutex mutex_;
	std::vector<Bytes> writes_;
	Bytes sensorIn_;
	Bytes sensorOut_;
	size_t sensorOutPos_ = 0;
	bool reset_ = false;
	bool cs_ = false;
	uint8_t intLevel_ = 0;
	uint8_t status_ = 0;
	size_t malformed_ = 0;
	std::optional<Bytes> rawReply_;
	std::optional<Bytes> pending_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
