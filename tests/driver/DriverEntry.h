/* How an end-to-end run reaches the driver: the callback table comes from
 * ops_configure, which one build links in and another finds in the shared
 * object. Each test binary defines makeDriverEntry() for its own way. */
#ifndef TESTS_DRIVER_DRIVERENTRY_H
#define TESTS_DRIVER_DRIVERENTRY_H

#include <memory>

#include <glib.h>

#include "kvbio_framework.h"
#include "sim/fpmodule/FpDeviceModel.h"

namespace kvtest {

using ConfigureFn = int (*)(bio_dev *dev, GKeyFile *conf);

class DriverEntry
{
public:
	virtual ~DriverEntry() = default;
	/* Gives the emulated module the identity this way can talk to. */
	virtual void prepareModule(cosapi::sim::FpDeviceModel &model) = 0;
	/* Whether the module can match against the driver's records: that needs
	 * its secure channel. */
	virtual bool matchesOnModule() const = 0;
	/* The group of the framework's configuration this driver reads: its
	 * device name. */
	virtual const char *section() const = 0;
	/* The driver's entry; null with a failure recorded when it cannot be had. */
	virtual ConfigureFn configure() = 0;
};

/* Built once per test, after the module exists and before any callback. */
std::unique_ptr<DriverEntry> makeDriverEntry();

} /* namespace kvtest */

#endif
