#include "sim/usb/UsbTestbed.h"

#include <umockdev.h>

#include <cstdio>
#include <stdexcept>

#if defined(__SANITIZE_THREAD__)
/* umockdev and GLib are not built with ThreadSanitizer and lock with their
 * own futex-based mutexes, which it cannot see: reports whose stacks run
 * through them are about their internals, not about the code under test.
 * Any binary that uses the testbed links this file. */
extern "C" const char *__tsan_default_suppressions()
{
	return "race:libglib-2.0.so\n"
	       "race:libgobject-2.0.so\n"
	       "race:libgio-2.0.so\n"
	       "race:libumockdev.so\n"
	       /* libusb itself, uninstrumented: a synchronous transfer completed
	        * by another thread's event handling is freed without an edge
	        * TSan can see. */
	       "race:libusb_free_transfer\n";
}
#endif

namespace cosapi {
namespace sim {

UsbTestbed::UsbTestbed()
	: testbed_(umockdev_testbed_new())
{
	if (!testbed_)
		throw std::runtime_error("umockdev: cannot create a testbed");
}

UsbTestbed::~UsbTestbed()
{
	devices_.clear();
	g_object_unref(testbed_);
}

bool UsbTestbed::redirected() const
{
	/* Only meaningful once a testbed exists (umockdev caches the answer). */
	return umockdev_in_mock_environment();
}

EmulatedUsbDevice &UsbTestbed::addDevice(const UsbDeviceDesc &spec, UsbDeviceHandler *handler)
{
	/* libusb lists devices newest first, and finds them in sysfs name
	 * order: names that sort backwards keep the order of addition. */
	char name[32];
	std::snprintf(name, sizeof(name), "usbdev%04zu", 9999 - devices_.size());
	devices_.push_back(std::make_unique<EmulatedUsbDevice>(testbed_, spec, name, handler));
	return *devices_.back();
}

} /* namespace sim */
} /* namespace cosapi */
