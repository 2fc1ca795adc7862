/* The USB ids the all-types runners give each vendor-class fingerprint
 * module device kind: one (vendor, product) of the kind, as the device
 * registry lists them. */
#ifndef TESTS_COSAPI_ALLTYPES_USBKINDIDS_H
#define TESTS_COSAPI_ALLTYPES_USBKINDIDS_H

#include <cstdint>

#include "COSAPI/DeviceIo/UsbDeviceIds.h"

namespace alltypes {

/* One row of the table: a device kind number and the USB vendor and product that the runner's
   emulated device presents for that kind. */
struct KindIds {
	int devType;
	uint16_t vendor;
	uint16_t product;
};

/* Shorthand for the maker's vendor id, which every row uses except kind 117, whose row uses
   COSAPI_USB_VID_VENDOR_A. */
inline constexpr uint16_t kMaker = COSAPI_USB_VID_MAKER;

/* Rows are in ascending devType order, and each devType appears once; because idsOf returns the
   first match, a repeated devType would leave its later row unreachable. */
inline const KindIds kKinds[] = {
	{ 30, kMaker, 0x0201 }, { 47, kMaker, 0x0F3C }, { 48, kMaker, 0x0F09 },
	{ 54, kMaker, 0x0F0B }, { 55, kMaker, 0x0F0D }, { 58, kMaker, 0x0F0F },
	{ 64, kMaker, 0x0F11 }, { 65, kMaker, 0x0F12 }, { 66, kMaker, 0x0F13 },
	{ 67, kMaker, 0x0F14 }, { 68, kMaker, 0x1000 }, { 69, kMaker, 0x1010 },
	{ 70, kMaker, 0x1001 }, { 71, kMaker, 0x1002 }, { 72, kMaker, 0x1011 },
	{ 73, kMaker, 0x1003 }, { 74, kMaker, 0x1004 }, { 75, kMaker, 0x1006 },
	{ 77, kMaker, 0x1012 }, { 78, kMaker, 0x0F15 }, { 79, kMaker, 0x1020 },
	{ 82, kMaker, 0x1021 }, { 84, kMaker, 0x1005 }, { 85, kMaker, 0x1007 },
	{ 86, kMaker, 0x1009 }, { 87, kMaker, 0x100A }, { 89, kMaker, 0x105B },
	{ 92, kMaker, 0x1014 }, { 94, kMaker, 0x1030 }, { 97, kMaker, 0x1052 },
	{ 98, kMaker, 0x1024 }, { 99, kMaker, 0x0F17 }, { 100, kMaker, 0x1051 },
	{ 101, kMaker, 0x1053 }, { 104, kMaker, 0x1013 }, { 105, kMaker, 0x100F },
	{ 106, kMaker, 0x8023 }, { 109, kMaker, 0x1058 }, { 110, kMaker, 0x1023 },
	{ 113, kMaker, 0x100E }, { 115, kMaker, 0x100D }, { 116, kMaker, 0x805A },
	{ 117, COSAPI_USB_VID_VENDOR_A, 0x2636 }, { 124, kMaker, 0x1090 },
};

/* Scans the table in order and returns a pointer into the static array, or nullptr for an unlisted
   kind: idsOf(117) gives vendor A with product 0x2636, while idsOf(76) gives nullptr. */
inline const KindIds *idsOf(int devType)
{
	for (const KindIds &kind : kKinds)
		if (kind.devType == devType)
			return &kind;
	return nullptr;
}

} /* namespace alltypes */

#endif
