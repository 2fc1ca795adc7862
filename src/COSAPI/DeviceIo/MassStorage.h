/* Mass-storage transports: USB disks reached through the Linux SCSI layer
 * (SG_IO on the disk's device node, 17 device kinds) and the fingerprint-disk
 * loader reached over libusb with the Bulk-Only Transport (one kind).
 *
 * Both take the same send input: one byte n (the command block length, at
 * most 16), the n command-block bytes, then the data to send (write mode 1
 * only). Mode 2 reads *outputLength bytes. The context's time-out applies
 * when hasTimeout is set, else 60,000 ms. */
#ifndef COSAPI_DEVICEIO_MASSSTORAGE_H
#define COSAPI_DEVICEIO_MASSSTORAGE_H

#include "COSAPI/DeviceIo/DeviceIo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- SCSI generic transport ---- */

/* A kind's vendor check: `entry` holds the name of one SCSI device under
 * `directory`; on success it is replaced by the device node path (entry has
 * room for entrySize bytes). ENUM_FAIL rejects the device. */
typedef DeviceIoRet (*MassStorage_ValidatorFunc)(const char *directory, char *entry,
						 size_t entrySize);

DeviceIoRet MassStorage_Connect_Ex(const char *path, _deviceContext *ctx, void **device);
DeviceIoRet MassStorage_DisConnect_Ex(void *device, _deviceContext *ctx);
DeviceIoRet MassStorage_SendCmd_Ex(void *device, _deviceContext *ctx, const unsigned char *input,
				   size_t inputLength, unsigned char *output,
				   size_t *outputLength);
DeviceIoRet MassStorage_Reset_Ex(void *device, _deviceContext *ctx, unsigned char *reply,
				 size_t *replyLength);

/* Device node paths of the SCSI disks the validator accepts, each NUL-ended,
 * plus one final NUL; *length is the capacity on entry and the bytes needed
 * on return. */
DeviceIoRet MassStorage_Inner_EnumDevice_Ex(MassStorage_ValidatorFunc validator, void *ctx,
					    char *buffer, size_t *length, size_t *count);

/* Vendor checks: common list "Syno", "KRVN", "Generic"; Lumo "Initio",
 * "Lumo"; HalboM431 "Krvn"; TFCard and TaxDisk "KRVN". */
DeviceIoRet MassStorage_Inner_IsValidDevice_Common(const char *directory, char *entry,
						   size_t entrySize);
DeviceIoRet MassStorage_Inner_IsValidDevice_Lumo(const char *directory, char *entry,
						 size_t entrySize);
DeviceIoRet MassStorage_Inner_IsValidDevice_HalboM431(const char *directory, char *entry,
						      size_t entrySize);
DeviceIoRet MassStorage_Inner_IsValidDevice_TFCard(const char *directory, char *entry,
						   size_t entrySize);
DeviceIoRet MassStorage_Inner_IsValidDevice_TaxDisk(const char *directory, char *entry,
						    size_t entrySize);

#define MASSSTORAGE_DECLARE_KIND(ENUM, LIST)                                                  \
	DeviceIoRet MassStorage_EnumDevice_##ENUM##_Ex(void *ctx, char *paths, size_t *length, \
						      size_t *count);                        \
	extern const DevFuncList g_##LIST##_FuncList;

/* The plain kind (code 16). */
DeviceIoRet MassStorage_EnumDevice_Ex(void *ctx, char *paths, size_t *length, size_t *count);
extern const DevFuncList g_MassStorage_FuncList;

MASSSTORAGE_DECLARE_KIND(5918, MassLumo5918)
MASSSTORAGE_DECLARE_KIND(5027, MassLumo5027)
MASSSTORAGE_DECLARE_KIND(483, MassLumo483)
MASSSTORAGE_DECLARE_KIND(QELMDisk, MassQELMDisk)
MASSSTORAGE_DECLARE_KIND(BlockDisk, MassBlockDisk)
MASSSTORAGE_DECLARE_KIND(OstelDisk1, MassOstelDisk1)
MASSSTORAGE_DECLARE_KIND(FPDisk_TestCOS, MassFPDisk_TestCOS)
MASSSTORAGE_DECLARE_KIND(OstelDisk2, MassOstelDisk2)
MASSSTORAGE_DECLARE_KIND(OstelDisk3, MassOstelDisk3)
MASSSTORAGE_DECLARE_KIND(HalboM431, MassHalboM431)
MASSSTORAGE_DECLARE_KIND(TFCard, MassTFCard)
MASSSTORAGE_DECLARE_KIND(TessikDisk, MassTessikDisk)
MASSSTORAGE_DECLARE_KIND(TaxDisk, MassTaxDisk)
MASSSTORAGE_DECLARE_KIND(Block2Disk, MassBlock2Disk)
MASSSTORAGE_DECLARE_KIND(KVDisk, MassKVDisk)
MASSSTORAGE_DECLARE_KIND(VERIN_Disk, Mass_VERIN_Disk)

#undef MASSSTORAGE_DECLARE_KIND

/* ---- USB mass-storage Bulk-Only transport ---- */

/* A kind's device test on the USB device descriptor (passed as a pointer to
 * libusb's struct libusb_device_descriptor); non-zero accepts. */
typedef int (*MassStorage_LibusbPredicate)(const void *deviceDescriptor);

/* Paths "%04x:%04x:%02x" (bus, address, mass-storage interface) of the
 * devices the predicate accepts (a null predicate accepts every device). */
DeviceIoRet MassStorage_Inner_EnumDevice_Ex_Libusb(MassStorage_LibusbPredicate predicate,
						   void *ctx, char *buffer, size_t *length,
						   size_t *count);
/* The loader kind's test: (vendor L, 0x807A). */
int MassStorage_Inner_IsValidDevice_FPDiskLoader_Libusb(const void *deviceDescriptor);
/* libusb result to DeviceIoRet. */
DeviceIoRet MassStorage_Inner_Ret_Libusb2DeviceIo(int libusbResult);

DeviceIoRet MassStorage_EnumDevice_FPDiskLoader_Ex_Libusb(void *ctx, char *paths,
							  size_t *length, size_t *count);
DeviceIoRet MassStorage_Connect_Ex_Libusb(const char *path, _deviceContext *ctx, void **device);
DeviceIoRet MassStorage_DisConnect_Ex_Libusb(void *device, _deviceContext *ctx);
DeviceIoRet MassStorage_SendCmd_Ex_Libusb(void *device, _deviceContext *ctx,
					  const unsigned char *input, size_t inputLength,
					  unsigned char *output, size_t *outputLength);
DeviceIoRet MassStorage_Reset_Ex_Libusb(void *device, _deviceContext *ctx, unsigned char *reply,
					size_t *replyLength);

/* The fingerprint-disk loader kind (code 28). */
extern const DevFuncList g_MassFPDiskLoader_FuncList;

#ifdef __cplusplus
}
#endif

#endif
