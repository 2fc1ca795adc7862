/* A Taveno device as the user device kind the application registers for
 * it: each written frame is parsed with the simulator's own codec and
 * handed to a front end, whose answer is framed back for the next read.
 * Faults can be queued ahead of the answer: busy frames, frames that are
 * not reply frames, a wrong tag echo, a broken checksum. */
#ifndef TESTS_SIM_TAVENO_TAVENOSIMDEVICE_H
#define TESTS_SIM_TAVENO_TAVENOSIMDEVICE_H

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "COSAPI/DeviceIo/DeviceIo.h"
#include "sim/taveno/TavenoSimCodec.h"

namespace cosapi {
namespace sim {

class TavenoSimDevice
{
public:
	/* The answer to one request: frame status and body. */
	struct Answer {
		uint16_t status = 0;
		TavenoBytes body;
	};
	using FrontEnd = std::function<Answer(const TavenoRequest &)>;

	/* Registers the user device kind `code` with one device at `path`;
	 * unregisters at the end of the scope. */
	TavenoSimDevice(uint32_t code, std::string path);
	~TavenoSimDevice();

	TavenoSimDevice(const TavenoSimDevice &) = delete;
	TavenoSimDevice &operator=(const TavenoSimDevice &) = delete;

	DeviceIoRet registered() const { return registered_; }
	const std::string &path() const { return path_; }
	uint32_t code() const { return code_; }

	void setFrontEnd(FrontEnd frontEnd);

	/* Reads answered before the real reply of the next request. */
	void queueBusy(unsigned count);
	void queueNotAFrame(unsigned count);
	/* The next reply echoes this tag instead of the request's. */
	void echoWrongTagOnce();
	/* The next reply's checksum is off by one. */
	void breakChecksumOnce();
	/* Transport failures for the next write or read. */
	void failNextWrite(DeviceIoRet ret);
	void failNextRead(DeviceIoRet ret);

	std::vector<TavenoRequest> requests() const;
	/* Frames that failed to parse as requests. */
	size_t malformedWrites() const;
	size_t reads() const;

	/* Entry points of the device kind. */
	DeviceIoRet write(const unsigned char *frame, size_t length);
	DeviceIoRet read(unsigned char *out, size_t *length);

private:
	uint32_t code_;
	std::string path_;
	DeviceIoRet registered_;
	mutable std::mutex mutex_;
	FrontEnd frontEnd_;
	std::deque<TavenoBytes> pending_;
	unsigned busy_ = 0;
	unsigned notAFrame_ = 0;
	bool wrongTag_ = false;
	bool brokenChecksum_ = false;
	DeviceIoRet writeFailure_ = DEVIO_OK;
	DeviceIoRet readFailure_ = DEVIO_OK;
	std::vector<TavenoRequest> requests_;
	size_t malformed_ = 0;
	size_t reads_ = 0;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
