/* Owners of libusb resources for the vendor-class USB transport. */
#ifndef COSAPI_DEVICEIO_USBWBFLIBUSB_H
#define COSAPI_DEVICEIO_USBWBFLIBUSB_H

#include <libusb.h>

#include <memory>

namespace cosapi {
namespace usbwbf {

struct ContextCloser {
	void operator()(libusb_context *context) const { libusb_exit(context); }
};
struct DeviceListFreer {
	/* Drops the list's references to its devices too. */
	void operator()(libusb_device **list) const { libusb_free_device_list(list, 1); }
};
struct HandleCloser {
	void operator()(libusb_device_handle *handle) const { libusb_close(handle); }
};
struct ConfigFreer {
	void operator()(libusb_config_descriptor *config) const
	{
		libusb_free_config_descriptor(config);
	}
};

using ContextPtr = std::unique_ptr<libusb_context, ContextCloser>;
using DeviceListPtr = std::unique_ptr<libusb_device *, DeviceListFreer>;
using HandlePtr = std::unique_ptr<libusb_device_handle, HandleCloser>;
using ConfigPtr = std::unique_ptr<libusb_config_descriptor, ConfigFreer>;

} /* namespace usbwbf */
} /* namespace cosapi */

#endif
