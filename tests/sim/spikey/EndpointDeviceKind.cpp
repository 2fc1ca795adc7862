/*
 * Routes DeviceIo calls for one device kind code to a simulator endpoint. The constructor records
 * the endpoint under its path in a process-wide map, then either adds a user device kind or puts
 * the shared entry points in a built-in kind's slot; the destructor undoes whichever succeeded and
 * drops the path. Connect hands out the path's map entry itself as the transport, which send
 * follows to the endpoint and disconnect uses to count down open connections. One mutex guards
 * every entry.
 */
#include "sim/spikey/EndpointDeviceKind.h"

#include <map>
#include <mutex>

#include "COSAPI/DeviceIo/DevRegistry.h"
#include "sim/fpmodule/FpSimEndpoint.h"

namespace cosapi {
namespace sim {

namespace {

// Per-path state: open counts current connections and never goes below zero, while connects counts
// every successful connect.
struct Entry {
	FpSimEndpoint *endpoint = nullptr;
	size_t open = 0;
	size_t connects = 0;
};

std::mutex g_mutex;
/* Map nodes stay put, so an open handle may keep its Entry pointer. */
std::map<std::string, Entry> g_paths;

DeviceIoRet kindConnect(const char *path, _deviceContext *, void **transport)
{
	if (!path || !transport)
		return DEVIO_ARGUMENTBAD;
	std::lock_guard<std::mutex> lock(g_mutex);
	auto it = g_paths.find(path);
	if (it == g_paths.end())
		return DEVIO_CONNECT_FAIL;
	++it->second.open;
	++it->second.connects;
	*transport = &it->second;
	return DEVIO_OK;
}

DeviceIoRet kindDisConnect(void *transport, _deviceContext *)
{
	if (!transport)
		return DEVIO_ARGUMENTBAD;
	std::lock_guard<std::mutex> lock(g_mutex);
	Entry *entry = static_cast<Entry *>(transport);
	if (entry->open > 0)
		--entry->open;
	return DEVIO_OK;
}

DeviceIoRet kindSendCmd(void *transport, _deviceContext *ctx, const unsigned char *request,
			size_t requestLength, unsigned char *reply, size_t *replyLength)
{
	if (!transport)
		return DEVIO_ARGUMENTBAD;
	FpSimEndpoint *endpoint = static_cast<Entry *>(transport)->endpoint;
	return endpoint->sendCmd(ctx, request, requestLength, reply, replyLength);
}

// Only connect, disconnect and send are supplied; the first and last entries stay null.
const DevFuncList kKindFuncs = { nullptr, kindConnect, kindDisConnect, kindSendCmd, nullptr };

} /* namespace */

EndpointDeviceKind::EndpointDeviceKind(uint32_t code, std::string path, FpSimEndpoint &endpoint,
				       Placement placement)
	: code_(code), path_(std::move(path))
{
	{
		std::lock_guard<std::mutex> lock(g_mutex);
		g_paths[path_].endpoint = &endpoint;
	}
	if (placement == Placement::UserKind) {
		status_ = DeviceIo_AddUserDeviceType(code_, &kKindFuncs);
		return;
	}
	using cosapi::deviceio::DevRegistry;
	DevRegistry &registry = DevRegistry::instance();
	status_ = DEVIO_DEVTYPE_INVALID;
	// Only slots below the first user slot are searched, and the first one whose code matches is
	// taken; status stays DEVIO_DEVTYPE_INVALID when none matches.
	for (size_t slot = 0; slot < DevRegistry::kFirstUserSlot; ++slot) {
		if (registry.code(slot) != code_)
			continue;
		status_ = registry.standInBelowUserSlots(slot, &kKindFuncs);
		if (status_ == DEVIO_OK)
			standInSlot_ = slot;
		break;
	}
}

EndpointDeviceKind::~EndpointDeviceKind()
{
	if (standInSlot_ != SIZE_MAX)
		cosapi::deviceio::DevRegistry::instance().standInBelowUserSlots(standInSlot_, nullptr);
	else if (status_ == DEVIO_OK)
		DeviceIo_DeleteUserDeviceType(code_);
	std::lock_guard<std::mutex> lock(g_mutex);
	g_paths.erase(path_);
}

size_t EndpointDeviceKind::openCount() const
{
	std::lock_guard<std::mutex> lock(g_mutex);
	auto it = g_paths.find(path_);
	return it == g_paths.end() ? 0 : it->second.open;
}

size_t EndpointDeviceKind::connectCount() const
{
	std::lock_guard<std::mutex> lock(g_mutex);
	auto it = g_paths.find(path_);
	return it == g_paths.end() ? 0 : it->second.connects;
}

} /* namespace sim */
} /* namespace cosapi */
