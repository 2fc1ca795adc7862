/* One open serial port: the serial kind's transport handle. */
#ifndef COSAPI_DEVICEIO_SERIALPORT_H
#define COSAPI_DEVICEIO_SERIALPORT_H

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/DeviceIo/DeviceIo.h"

namespace cosapi {

class SerialPort
{
public:
	/* Largest block one write or one read moves. */
	static constexpr size_t kStagingSize = 102400;
	/* Line used when the caller gives no context: 115200 baud, 8N1, no
	 * flow control. */
	static const _deviceSerialPortInfo kDefaultSettings;

	~SerialPort();
	SerialPort(const SerialPort &) = delete;
	SerialPort &operator=(const SerialPort &) = delete;

	/* Opens the node at path, sets the line and makes the port's named
	 * mutex. On failure port stays null. */
	static DeviceIoRet open(const char *path, const _deviceSerialPortInfo &settings,
				std::unique_ptr<SerialPort> &port);

	/* termios speed constant for a requested rate; unknown rates run at
	 * 9600 baud. */
	static speed_t lineSpeed(uint32_t requested);

	/* Builds the termios record for the settings: raw, receiver on, modem
	 * lines ignored. False when a speed cannot be set in it. */
	static bool lineRecord(const _deviceSerialPortInfo &settings, struct termios &line);

	/* Applies the line settings to the open descriptor. */
	DeviceIoRet setPort(const _deviceSerialPortInfo *settings);

	/* Writes all bytes. A port that takes nothing waits for room at most the
	 * time-out (see timeoutMs) and then gives TIMEOUT. */
	DeviceIoRet output(const _deviceContext *ctx, const uint8_t *data, size_t length);

	/* Reads exactly length bytes within the time-out; TIMEOUT (errno
	 * ETIMEDOUT) when they do not all arrive in time. Time-outs run on the
	 * clock seam's monotonic time. */
	DeviceIoRet input(const _deviceContext *ctx, uint8_t *buffer, size_t length);

	/* The context's time-out when it carries one, else one derived from the
	 * length and the requested speed: length * 20 / speed + 5 seconds. */
	uint64_t timeoutMs(const _deviceContext *ctx, size_t length) const;

	uint32_t speed() const { return speed_; }
	int fd() const { return fd_; }
	CommUtil_MutexHandle mutex() const { return mutex_; }

private:
	SerialPort() = default;

	int fd_ = -1;
	uint32_t speed_ = 0; /* as requested, not the fallback */
	CommUtil_MutexHandle mutex_ = nullptr;
};

} /* namespace cosapi */

#endif
