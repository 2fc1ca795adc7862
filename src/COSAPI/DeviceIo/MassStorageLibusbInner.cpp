/*
 * Recognises USB mass-storage Bulk-Only interface settings from libusb descriptors and matches a
 * device against a path. The setting test is used by both the first-interface lookup and the path
 * match. In the path match, matchSettings gets the setting test joined with a check of bus,
 * address and interface number against the path, plus a callback that records the device ids, the
 * interface number and the bulk endpoints of the matching setting.
 */
#include "COSAPI/DeviceIo/MassStorageLibusbInner.h"

#include "COSAPI/DeviceIo/MassStorage.h"
#include "COSAPI/DeviceIo/MassStorageWire.h"
#include "COSAPI/DeviceIo/USBWBFInner.h"
#include "COSAPI/DeviceIo/USBWBFLibusb.h"
#include "COSAPI/DeviceIo/UsbInterfaceClaim.h"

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
	const libusb_interface_descriptor *setting =
		deviceio::firstSetting(config, MassStorage_Inner_IsBulkOnlySetting);
	// On false, interfaceNumber keeps whatever value the caller gave it.
	if (!setting)
		return false;
	interfaceNumber = setting->bInterfaceNumber;
	return true;
}

DeviceIoRet MassStorage_Inner_ComparePath_Libusb(libusb_device *device, const char *path,
						 BulkOnlyEndpoints &endpoints)
{
	if (!device || !path || !*path)
		return DEVIO_ARGUMENTBAD;

	const uint8_t bus = libusb_get_bus_number(device);
	const uint8_t address = libusb_get_device_address(device);
	BulkOnlyEndpoints found;
	DeviceIoRet ret = deviceio::matchSettings(
		device, MassStorage_Inner_Ret_Libusb2DeviceIo,
		[&](const libusb_interface_descriptor &setting) {
			return MassStorage_Inner_IsBulkOnlySetting(setting) &&
			       usbwbf::USBWBF_Inner_PathIs(bus, address, setting.bInterfaceNumber,
							   path);
		},
		[&](const libusb_device_descriptor &descriptor,
		    const libusb_interface_descriptor &setting) {
			found.vendorId = descriptor.idVendor;
			found.productId = descriptor.idProduct;
			found.interfaceNumber = setting.bInterfaceNumber;
			/* Bulk endpoints only; a value once set is kept. */
			deviceio::chooseInOut(setting, deviceio::isBulk, found.bulkIn,
					      found.bulkOut);
		});
	if (ret != DEVIO_OK)
		return ret;
	// A zero in either address means the matched setting had no bulk endpoint for that direction.
	// The caller's endpoints are written only when the match succeeds in full.
	if (!found.bulkIn || !found.bulkOut)
		return DEVIO_ENUM_FAIL;
	endpoints = found;
	return DEVIO_OK;
}

} /* namespace massstorage */
} /* namespace cosapi */
