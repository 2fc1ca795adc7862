#include "COSAPI/DeviceIo/MassStorageLibusbInner.h"

#include <cstring>

#include "COSAPI/DeviceIo/MassStorage.h"
#include "COSAPI/DeviceIo/MassStorageWire.h"
#include "COSAPI/DeviceIo/USBWBFInner.h"
#include "COSAPI/DeviceIo/USBWBFLibusb.h"

namespace cosapi {
namespace massstorage {

bool MassStorage_Inner_IsBulkOnlySetting(const libusb_interface_descriptor &setting)
{
	return setting.bInterfaceClass == kMassStorageClass &&
	       (setting.bInterfaceSubClass == kSubclassRbc ||
		setting.bInterfaceSubClass == kSubclassScsi) &&
	       setting.bInterfaceProtocol == kProtocolBulkOnly;
}

bool MassStorage_Inner_FirstBulkOnlyInterface(const libusb_config_descriptor &config,
					      uint8_t &interfaceNumber)
{
	for (int n = 0; n < config.bNumInterfaces && config.interface; ++n) {
		const libusb_interface &intf = config.interface[n];
		for (int a = 0; a < intf.num_altsetting; ++a) {
			if (MassStorage_Inner_IsBulkOnlySetting(intf.altsetting[a])) {
				interfaceNumber = intf.altsetting[a].bInterfaceNumber;
				return true;
			}
		}
	}
	return false;
}

DeviceIoRet MassStorage_Inner_ComparePath_Libusb(libusb_device *device, const char *path,
						 BulkOnlyEndpoints &endpoints)
{
	if (!device || !path || !*path)
		return DEVIO_ARGUMENTBAD;

	libusb_device_descriptor descriptor;
	int rc = libusb_get_device_descriptor(device, &descriptor);
	if (rc != LIBUSB_SUCCESS)
		return MassStorage_Inner_Ret_Libusb2DeviceIo(rc);
	libusb_config_descriptor *raw = nullptr;
	rc = libusb_get_config_descriptor(device, 0, &raw);
	if (rc != LIBUSB_SUCCESS)
		return MassStorage_Inner_Ret_Libusb2DeviceIo(rc);
	usbwbf::ConfigPtr config(raw);
	if (config->bNumInterfaces == 0 || !config->interface)
		return DEVIO_ENUM_FAIL;

	const uint8_t bus = libusb_get_bus_number(device);
	const uint8_t address = libusb_get_device_address(device);
	BulkOnlyEndpoints found;
	bool matched = false;
	for (int i = 0; i < config->bNumInterfaces; ++i) {
		const libusb_interface &intf = config->interface[i];
		for (int a = 0; a < intf.num_altsetting; ++a) {
			const libusb_interface_descriptor &setting = intf.altsetting[a];
			if (!MassStorage_Inner_IsBulkOnlySetting(setting))
				continue;
			char candidate[usbwbf::kPathTextSize];
			if (!usbwbf::USBWBF_Inner_MakePath(bus, address, setting.bInterfaceNumber,
							   candidate, sizeof(candidate)))
				continue;
			if (std::strcmp(candidate, path) != 0)
				continue;
			matched = true;
			found.vendorId = descriptor.idVendor;
			found.productId = descriptor.idProduct;
			found.interfaceNumber = setting.bInterfaceNumber;
			/* Bulk endpoints only; a value once set is kept. */
			for (int e = 0; e < setting.bNumEndpoints; ++e) {
				const libusb_endpoint_descriptor &ep = setting.endpoint[e];
				if ((ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) !=
				    LIBUSB_TRANSFER_TYPE_BULK)
					continue;
				if (ep.bEndpointAddress & LIBUSB_ENDPOINT_IN) {
					if (!found.bulkIn)
						found.bulkIn = ep.bEndpointAddress;
				} else if (!found.bulkOut) {
					found.bulkOut = ep.bEndpointAddress;
				}
			}
			break; /* next interface */
		}
	}
	if (!matched || !found.bulkIn || !found.bulkOut)
		return DEVIO_ENUM_FAIL;
	endpoints = found;
	return DEVIO_OK;
}

} /* namespace massstorage */
} /* namespace cosapi */
