/* Registers a simulator endpoint as the user device kind of a given code,
 * under a path of the test's choice, so that COSAPI_Connect with a device
 * type of that kind reaches it (the SPI key's kind has no built-in
 * transport: the application registers one). The kind is removed again
 * when the object goes.
 *
 *   SpiKeySim spi(handler);
 *   EndpointDeviceKind kind(119, "spikey:0", spi);
 *   element.costype = 210; element.path = "spikey:0"; COSAPI_Connect(...) */
#ifndef TESTS_SIM_SPIKEY_ENDPOINTDEVICEKIND_H
#define TESTS_SIM_SPIKEY_ENDPOINTDEVICEKIND_H

#include <cstdint>
#include <string>

#include "COSAPI/DeviceIo/DeviceIo.h"

namespace cosapi {
namespace sim {

class FpSimEndpoint;

class EndpointDeviceKind
{
public:
	/* A user kind in a free slot, or a stand-in for the entry points of a
	 * built-in kind below the user slots (which user kinds cannot take),
	 * through the registry's test seam. */
	enum class Placement { UserKind, BuiltinStandIn };

	EndpointDeviceKind(uint32_t code, std::string path, FpSimEndpoint &endpoint,
			   Placement placement = Placement::UserKind);
	~EndpointDeviceKind();

	EndpointDeviceKind(const EndpointDeviceKind &) = delete;
	EndpointDeviceKind &operator=(const EndpointDeviceKind &) = delete;

	DeviceIoRet status() const { return status_; }
	const std::string &path() const { return path_; }
	/* Connections currently open on the path. */
	size_t openCount() const;
	/* Connections ever opened on the path. */
	size_t connectCount() const;

private:
	uint32_t code_;
	std::string path_;
	DeviceIoRet status_;
	/* The registry slot stood in for, when placed so. */
	size_t standInSlot_ = SIZE_MAX;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
