/* The sectors of the Lumo-family disks read through the bounds-checked
 * reader: the Lumo partition table, the Lumo disk information, the version
 * text, and the QELM module firmware image (scanned whole before any block
 * is sent); and the Lumo command sector. */
#ifndef COSAPI_DISK_LUMODISKSECTORS_H
#define COSAPI_DISK_LUMODISKSECTORS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "COSAPI/COSRet.h"
#include "COSAPI/Disk/FPDiskLink.h"

/* One Lumo partition entry as the library returns it. */
typedef struct _LumoUSBDevLunInfo {
	uint32_t first;
	uint32_t second;
	uint32_t attribute;
	unsigned char rest[16];
} _LumoUSBDevLunInfo;

/* Every partition: count in (capacity) and out, then the entries. */
typedef struct _LumoUSBDevLunInfoAll {
	uint64_t count;
	_LumoUSBDevLunInfo entries[4];
} _LumoUSBDevLunInfoAll;

/* The Lumo disk's information sector. */
typedef struct _Lumo_DiskInfo {
	uint16_t firstValue;
	uint16_t secondValue;
	char firstText[9];
	char secondText[17];
	char thirdText[21];
} _Lumo_DiskInfo;

class LumoDiskSectors
{
public:
	using Bytes = FPDiskLink::Bytes;

	/* FE, the action, zeros to 512 bytes. */
	static Bytes commandSector(unsigned char action);

	/* The entries of a Lumo partition table sector; a count whose entries
	 * do not fit the sector is RECEIVE_DATA_INVALID. */
	static COSRet parseTable(const Bytes &sector, std::vector<_LumoUSBDevLunInfo> &entries);

	/* The information record of the sector; a short sector is
	 * RECEIVE_DATA_INVALID. */
	static COSRet parseDiskInfo(const Bytes &sector, _Lumo_DiskInfo &info);

	/* The four bytes of the version word: after the first "-v", the digits
	 * 2, 4 and 5 places on, the second byte 0. No tag, a text ending too
	 * early, or a place that is not a digit: RECEIVE_DATA_INVALID. */
	static COSRet parseVersion(const Bytes &text, unsigned char word[4]);

	/* The blocks of a module firmware image: the offset and length of each
	 * (header included). A block running past the image is IN_DATA_INVALID,
	 * one too long for a stream sector DATA_LEN_ERROR, an empty image
	 * ARGUMENTBAD. */
	struct ImageBlock {
		size_t offset;
		size_t length;
	};
	static COSRet scanImage(const unsigned char *image, size_t length,
				std::vector<ImageBlock> &blocks);
};

#endif
