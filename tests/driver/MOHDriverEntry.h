/* How the match-on-host end-to-end run reaches the driver (linked in, or
 * loaded as the service loads it), and where the driver's host stores
 * live for that way: a temporary system root for the linked driver, the
 * private namespace's layer over /etc for the loaded one. */
#ifndef TESTS_DRIVER_MOHDRIVERENTRY_H
#define TESTS_DRIVER_MOHDRIVERENTRY_H

#include <memory>
#include <string>

#include "COSAPI/COSAPIType.h"
#include "DriverEntry.h"

namespace kvtest {

/* Vendor-class device kind 94 (maker, 0x1030): device type 158. */
constexpr uint16_t kMOHProduct = 0x1030;
constexpr _COSAPI_COSTYPE kMOHType = 158;

class MOHDriverEntry : public DriverEntry
{
public:
	/* Prefix of the fixed system paths the driver's stores use. */
	virtual std::string storeRoot() const = 0;
};

std::unique_ptr<MOHDriverEntry> makeMOHDriverEntry();

} /* namespace kvtest */

#endif
