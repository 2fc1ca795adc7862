/* USB vendor ids that the device tables match on. The maker's id and the two
 * partner ids are build settings: override them with -D for a product
 * build; the defaults only keep the tables consistent. */
#ifndef COSAPI_DEVICEIO_USBDEVICEIDS_H
#define COSAPI_DEVICEIO_USBDEVICEIDS_H

#include <stdint.h>

/* The maker's own vendor id: most modules, keys and loaders. */
#ifndef COSAPI_USB_VID_MAKER
#define COSAPI_USB_VID_MAKER 0x4B56
#endif

/* Partner vendor "A" (one common 160-byte-frame module). */
#ifndef COSAPI_USB_VID_VENDOR_A
#define COSAPI_USB_VID_VENDOR_A 0x4B41
#endif

/* Partner vendor "B" (Yelvan module). */
#ifndef COSAPI_USB_VID_VENDOR_B
#define COSAPI_USB_VID_VENDOR_B 0x4B42
#endif

/* Partner vendor "R" (one HID module, RV817). */
#ifndef COSAPI_USB_VID_VENDOR_R
#define COSAPI_USB_VID_VENDOR_R 0x4B52
#endif

#if COSAPI_USB_VID_MAKER == COSAPI_USB_VID_VENDOR_R
#error "the maker's and partner R's vendor ids must differ"
#endif

/* The Zedi sensor's boot ROM enumerates under Zedi's own id. */
#define COSAPI_USB_VID_ZEDI_BOOTROM 0x1C7A

#if COSAPI_USB_VID_MAKER == COSAPI_USB_VID_VENDOR_A || \
	COSAPI_USB_VID_MAKER == COSAPI_USB_VID_VENDOR_B || \
	COSAPI_USB_VID_VENDOR_A == COSAPI_USB_VID_VENDOR_B
#error "the maker's and the partner vendor ids must differ"
#endif

#endif
