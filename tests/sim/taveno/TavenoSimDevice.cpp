/*
 * Simulates a device reached through a user device kind whose entry points look devices up by path
 * in a process-wide map. Each constructed device adds itself to that map and registers the kind
 * for its code. Connect hands the device pointer to the library as the transport, and send routes
 * write-only calls to write and read-only calls to read. A write parses the request, lets the
 * front end answer it and queues the reply frame behind any injected faults; each read then
 * returns one queued frame whole.
 */
#include "sim/taveno/TavenoSimDevice.h"

#include <cstring>
#include <map>

namespace cosapi {
namespace sim {

namespace {

std::mutex g_registryMutex;
std::map<std::string, TavenoSimDevice *> g_devices;

// Writes the paths as consecutive NUL-terminated strings, in map order; length is the buffer size
// in bytes on entry and the bytes used on exit. Example: paths "a" and "bc" need 5 bytes. When the
// buffer is too small, length and count keep their values.
DeviceIoRet enumerateDevices(void *, char *paths, size_t *length, size_t *count)
{
	std::lock_guard<std::mutex> lock(g_registryMutex);
	size_t used = 0;
	for (const auto &entry : g_devices) {
		if (used + entry.first.size() + 1 > *length)
			return DEVIO_BUFFER_TOO_SMALL;
		std::memcpy(paths + used, entry.first.c_str(), entry.first.size() + 1);
		used += entry.first.size() + 1;
	}
	*length = used;
	*count = g_devices.size();
	return DEVIO_OK;
}

DeviceIoRet connectDevice(const char *path, _deviceContext *, void **transport)
{
	std::lock_guard<std::mutex> lock(g_registryMutex);
	// A null path is looked up as the empty string rather than dereferenced.
	const auto found = g_devices.find(path ? path : "");
	if (found == g_devices.end())
		return DEVIO_CONNECT_FAIL;
	*transport = found->second;
	return DEVIO_OK;
}

// The device holds no per-connection state, so disconnect has nothing to release.
DeviceIoRet disconnectDevice(void *, _deviceContext *)
{
	return DEVIO_OK;
}

DeviceIoRet sendDevice(void *transport, _deviceContext *ctx, const unsigned char *input,
		       size_t inputLength, unsigned char *output, size_t *outputLength)
{
	auto *device = static_cast<TavenoSimDevice *>(transport);
	if (!device || !ctx)
		return DEVIO_ARGUMENTBAD;
	if (ctx->mode == DEVIO_MODE_WRITE_ONLY)
		return device->write(input, inputLength);
	if (ctx->mode == DEVIO_MODE_READ_ONLY)
		return device->read(output, outputLength);
	// Only the two split modes are served; any other mode is refused as a bad argument.
	return DEVIO_ARGUMENTBAD;
}

const DevFuncList kFuncs = { enumerateDevices, connectDevice, disconnectDevice, sendDevice,
			     nullptr };

} /* namespace */

TavenoSimDevice::TavenoSimDevice(uint32_t code, std::string path)
	: code_(code), path_(std::move(path))
{
	{
		std::lock_guard<std::mutex> lock(g_registryMutex);
		// A second device at the same path replaces the first in the map.
		g_devices[path_] = this;
	}
	registered_ = DeviceIo_AddUserDeviceType(code_, &kFuncs);
}

TavenoSimDevice::~TavenoSimDevice()
{
	// The kind is deleted only if this object's registration succeeded.
	if (registered_ == DEVIO_OK)
		DeviceIo_DeleteUserDeviceType(code_);
	std::lock_guard<std::mutex> lock(g_registryMutex);
	g_devices.erase(path_);
}

void TavenoSimDevice::setFrontEnd(FrontEnd frontEnd)
{
	std::lock_guard<std::mutex> lock(mutex_);
	frontEnd_ = std::move(frontEnd);
}

void TavenoSimDevice::queueBusy(unsigned count)
{
	std::lock_guard<std::mutex> lock(mutex_);
	busy_ += count;
}

void TavenoSimDevice::queueNotAFrame(unsigned count)
{
	std::lock_guard<std::mutex> lock(mutex_);
	notAFrame_ += count;
}

void TavenoSimDevice::echoWrongTagOnce()
{
	std::lock_guard<std::mutex> lock(mutex_);
	wrongTag_ = true;
}

void TavenoSimDevice::breakChecksumOnce()
{
	std::lock_guard<std::mutex> lock(mutex_);
	brokenChecksum_ = true;
}

void TavenoSimDevice::failNextWrite(DeviceIoRet ret)
{
	std::lock_guard<std::mutex> lock(mutex_);
	writeFailure_ = ret;
}

void TavenoSimDevice::failNextRead(DeviceIoRet ret)
{
	std::lock_guard<std::mutex> lock(mutex_);
	readFailure_ = ret;
}

std::vector<TavenoRequest> TavenoSimDevice::requests() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return requests_;
}

size_t TavenoSimDevice::malformedWrites() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return malformed_;
}

size_t TavenoSimDevice::reads() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return reads_;
}

DeviceIoRet TavenoSimDevice::write(const unsigned char *frame, size_t length)
{
	FrontEnd frontEnd;
	TavenoRequest request;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		// An injected write failure is reported before the frame is looked at, so that write is
		// neither parsed nor recorded.
		if (writeFailure_ != DEVIO_OK) {
			const DeviceIoRet ret = writeFailure_;
			writeFailure_ = DEVIO_OK;
			return ret;
		}
		// Unparseable frames are counted but still reported as written, and no reply is queued for
		// them.
		if (!TavenoSimCodec::parseRequest(frame, length, request)) {
			++malformed_;
			return DEVIO_OK;
		}
		requests_.push_back(request);
		frontEnd = frontEnd_;
	}
	/* The front end runs unlocked: it may take a while and look at us. */
	Answer answer;
	// A request with a bad checksum never reaches the front end and is answered with status 3 and
	// an empty body. Without a front end, the reply is status 0 with body 90 00.
	if (!request.checksumOk)
		answer.status = 3;
	else if (frontEnd)
		answer = frontEnd(request);
	else
		answer.body = { 0x90, 0x00 };

	std::lock_guard<std::mutex> lock(mutex_);
	// Queued faults are moved into pending ahead of this reply, busy frames first (status 4 with
	// the request's tag), then the 12-byte non-frames, and both counters drop to zero.
	for (; busy_; --busy_)
		pending_.push_back(TavenoSimCodec::buildReply(request.tag, 4, {}));
	for (; notAFrame_; --notAFrame_)
		pending_.push_back(TavenoBytes(12, 0x5A));
	// XOR with a nonzero mask always changes the tag. The flag is cleared whether or not it was
	// set, so it affects one reply only.
	const uint16_t tag = wrongTag_ ? static_cast<uint16_t>(request.tag ^ 0x8001) : request.tag;
	wrongTag_ = false;
	TavenoBytes reply = TavenoSimCodec::buildReply(tag, answer.status, answer.body);
	// Only the stated checksum byte changes; the body is untouched, so the recomputed sum no
	// longer matches it.
	if (brokenChecksum_)
		reply[11] = static_cast<unsigned char>(reply[11] + 1);
	brokenChecksum_ = false;
	pending_.push_back(std::move(reply));
	return DEVIO_OK;
}

DeviceIoRet TavenoSimDevice::read(unsigned char *out, size_t *length)
{
	std::lock_guard<std::mutex> lock(mutex_);
	++reads_;
	if (readFailure_ != DEVIO_OK) {
		const DeviceIoRet ret = readFailure_;
		readFailure_ = DEVIO_OK;
		return ret;
	}
	if (!out || !length)
		return DEVIO_ARGUMENTBAD;
	/* Nothing to say: an idle device answers with bytes that are no frame. */
	const TavenoBytes idle(12, 0);
	const TavenoBytes &next = pending_.empty() ? idle : pending_.front();
	// A buffer smaller than the next frame fails without consuming it, so a retry with more room
	// gets the same frame; frames are never split across reads. The idle frame is returned without
	// being queued.
	if (*length < next.size())
		return DEVIO_BUFFER_TOO_SMALL;
	std::memcpy(out, next.data(), next.size());
	*length = next.size();
	if (!pending_.empty())
		pending_.pop_front();
	return DEVIO_OK;
}

} /* namespace sim */
} /* namespace cosapi */
