/* A device kind of the test's own, registered in the I/O layer as a user
 * device kind: it reports the paths it is given, opens and closes them and
 * remembers what it was asked. Serves the device types whose kinds have no
 * built-in transport. */
#ifndef TESTS_COSAPI_FACADE_SIM_SIMDEVICEKIND_H
#define TESTS_COSAPI_FACADE_SIM_SIMDEVICEKIND_H

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "COSAPI/DeviceIo/DeviceIo.h"

namespace facade_test {

class SimDeviceKind
{
public:
	/* Registers the kind under code; unregisters at the end of the scope. */
	explicit SimDeviceKind(uint32_t code);
	~SimDeviceKind();

	SimDeviceKind(const SimDeviceKind &) = delete;
	SimDeviceKind &operator=(const SimDeviceKind &) = delete;

	uint32_t code() const { return code_; }
	DeviceIoRet registered() const { return registered_; }

	void setPaths(std::vector<std::string> paths) { paths_ = std::move(paths); }
	void failConnectWith(DeviceIoRet ret) { connectResult_ = ret; }
	void failDisconnectWith(DeviceIoRet ret) { disconnectResult_ = ret; }

	/* Paths currently open, one entry per open handle. */
	std::multiset<std::string> openPaths() const;
	size_t connects() const { return connects_; }
	size_t disconnects() const { return disconnects_; }
	/* The context of the last Connect and whether it was null. */
	const _deviceContext &lastConnectContext() const { return lastConnectContext_; }
	bool lastConnectContextNull() const { return lastConnectContextNull_; }

	/* Entry points, reached through the per-instance trampolines. */
	DeviceIoRet enumerate(char *paths, size_t *length, size_t *count);
	DeviceIoRet connect(const char *path, _deviceContext *ctx, void **transport);
	DeviceIoRet disconnect(void *transport);

private:
	uint32_t code_;
	int slot_;
	DeviceIoRet registered_;
	std::vector<std::string> paths_;
	DeviceIoRet connectResult_ = DEVIO_OK;
	DeviceIoRet disconnectResult_ = DEVIO_OK;
	std::set<void *> open_;
	size_t connects_ = 0;
	size_t disconnects_ = 0;
	_deviceContext lastConnectContext_{};
	bool lastConnectContextNull_ = false;
};

} /* namespace facade_test */

#endif
