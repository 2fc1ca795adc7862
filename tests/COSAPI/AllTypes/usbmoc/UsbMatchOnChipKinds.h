/* The USB ids the all-types runners give each vendor-class match-on-chip
 * device kind: one (vendor, product) of the kind, as the device registry
 * lists them. */
#ifndef TESTS_COSAPI_ALLTYPES_USBMOC_USBMATCHONCHIPKINDS_H
#define TESTS_COSAPI_ALLTYPES_USBMOC_USBMATCHONCHIPKINDS_H

#include <cstdint>

#include "COSAPI/DeviceIo/UsbDeviceIds.h"

namespace alltypes {
namespace usbmoc {

struct KindIds {
	int devType;
	uint16_t vendor;
	uint16_t product;
};

inline constexpr uint16_t kMaker = COSAPI_USB_VID_MAKER;

inline const KindIds kKinds[] = {
	{ 48, kMaker, 0x0F09 },  { 66, kMaker, 0x0F13 },  { 67, kMaker, 0x0F14 },
	{ 68, kMaker, 0x1000 },  { 69, kMaker, 0x1010 },  { 70, kMaker, 0x1001 },
	{ 71, kMaker, 0x1002 },  { 72, kMaker, 0x1011 },  { 73, kMaker, 0x1003 },
	{ 77, kMaker, 0x1012 },  { 82, kMaker, 0x1021 },  { 84, kMaker, 0x1005 },
	{ 85, kMaker, 0x1007 },  { 86, kMaker, 0x1009 },  { 87, kMaker, 0x100A },
	{ 89, kMaker, 0x1008 },  { 98, kMaker, 0x1024 },  { 99, kMaker, 0x0F17 },
	{ 104, kMaker, 0x1013 }, { 105, kMaker, 0x100B }, { 106, kMaker, 0x1055 },
	{ 109, kMaker, 0x1058 }, { 113, kMaker, 0x1059 }, { 115, kMaker, 0x100D },
	{ 116, kMaker, 0x8050 }, { 117, COSAPI_USB_VID_VENDOR_A, 0x2636 },
	{ 124, kMaker, 0x1090 },
};

inline const KindIds *idsOf(int devType)
{
	for (const KindIds &kind : kKinds)
		if (kind.devType == devType)
			return &kind;
	return nullptr;
}

} /* namespace usbmoc */
} /* namespace alltypes */

#endif
