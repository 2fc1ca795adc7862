/*
 * Puts simulators behind the I/O dispatcher. Each FpSimDevice takes a new code, names the path
 * "fpsim:<code in hex>" and adds a Target for that path to g_byPath. It then registers the code as
 * a user kind with kSimFuncs and connects. When the dispatcher calls simConnect, it looks up the
 * path and returns the Target's address as the transport. simSendCmd later sends each command to
 * that Target. The destructor undoes these steps in reverse order.
 */
#include "sim/fpmodule/FpSimDevice.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "sim/fpmodule/FpModuleSim.h"
#include "sim/fpmodule/FpSimEndpoint.h"

namespace cosapi {
namespace sim {

namespace {

/* The simulator behind one path: exactly one of the two is set. */
struct Target {
	FpModuleSim *module = nullptr;
	FpSimEndpoint *endpoint = nullptr;

	// Sends the call to whichever of the two pointers is set; the constructors always set exactly
	// one.
	DeviceIoRet sendCmd(_deviceContext *ctx, const unsigned char *request,
			    size_t requestLength, unsigned char *reply, size_t *replyLength) const
	{
		if (module)
			return module->sendCmd(ctx, request, requestLength, reply, replyLength);
		return endpoint->sendCmd(ctx, request, requestLength, reply, replyLength);
	}
};

std::mutex g_mutex;
/* Map nodes stay put, so a connected handle may keep a Target pointer. */
std::map<std::string, Target> g_byPath;
/* Codes far from the built-in kinds (5..125). */
std::atomic<uint32_t> g_nextCode{ 0x46500000u };

// The returned pointer is valid until the owning FpSimDevice's destructor erases the map entry.
DeviceIoRet simConnect(const char *path, _deviceContext *, void **transport)
{
	if (!path || !transport)
		return DEVIO_ARGUMENTBAD;
	std::lock_guard<std::mutex> lock(g_mutex);
	auto it = g_byPath.find(path);
	if (it == g_byPath.end())
		return DEVIO_CONNECT_FAIL;
	*transport = &it->second;
	return DEVIO_OK;
}

DeviceIoRet simDisConnect(void *, _deviceContext *)
{
	return DEVIO_OK;
}

DeviceIoRet simSendCmd(void *transport, _deviceContext *ctx, const unsigned char *request,
		       size_t requestLength, unsigned char *reply, size_t *replyLength)
{
	if (!transport)
		return DEVIO_ARGUMENTBAD;
	return static_cast<const Target *>(transport)->sendCmd(ctx, request, requestLength, reply,
								 replyLength);
}

// A reset gives an empty reply and never reaches the simulator.
DeviceIoRet simReset(void *, _deviceContext *, unsigned char *, size_t *replyLength)
{
	if (replyLength)
		*replyLength = 0;
	return DEVIO_OK;
}

const DevFuncList kSimFuncs = { nullptr, simConnect, simDisConnect, simSendCmd, simReset };

std::string pathFor(uint32_t code)
{
	char path[64];
	// For example, the first code, 0x46500000, gives "fpsim:46500000".
	std::snprintf(path, sizeof(path), "fpsim:%08x", code);
	return path;
}

} /* namespace */

FpSimDevice::FpSimDevice(FpModuleSim &sim) : code_(g_nextCode.fetch_add(1))
{
	path_ = pathFor(code_);
	{
		std::lock_guard<std::mutex> lock(g_mutex);
		// The entry must exist before attach, because connecting looks the path up in simConnect.
		g_byPath[path_] = Target{ &sim, nullptr };
	}
	attach();
}

FpSimDevice::FpSimDevice(FpSimEndpoint &endpoint) : code_(g_nextCode.fetch_add(1))
{
	path_ = pathFor(code_);
	{
		std::lock_guard<std::mutex> lock(g_mutex);
		g_byPath[path_] = Target{ nullptr, &endpoint };
	}
	attach();
}

void FpSimDevice::attach()
{
	status_ = DeviceIo_AddUserDeviceType(code_, &kSimFuncs);
	// If registration fails, handle_ stays null and registered_ stays false, so the destructor
	// skips both undo steps.
	if (status_ != DEVIO_OK)
		return;
	registered_ = true;
	DevEnumRecord record;
	std::memset(&record, 0, sizeof(record));
	record.devType = code_;
	std::snprintf(record.path, sizeof(record.path), "%s", path_.c_str());
	status_ = DeviceIo_Connect_Ex(&record, nullptr, &handle_);
}

FpSimDevice::~FpSimDevice()
{
	if (handle_)
		DeviceIo_DisConnect_Ex(handle_, nullptr);
	if (registered_)
		DeviceIo_DeleteUserDeviceType(code_);
	std::lock_guard<std::mutex> lock(g_mutex);
	// The entry is erased only after the disconnect, so no open transport still points into the
	// removed node.
	g_byPath.erase(path_);
}

} /* namespace sim */
} /* namespace cosapi */
