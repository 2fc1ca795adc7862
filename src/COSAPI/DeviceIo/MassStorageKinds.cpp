/* The SCSI generic device kinds: the vendor lists, each kind's enumerator
 * and its entry-point list. */
#include <cstddef>

#include "COSAPI/DeviceIo/MassStorage.h"
#include "COSAPI/DeviceIo/MassStorageScan.h"

namespace {

/* Vendor strings as the SCSI INQUIRY reports them, trailing spaces removed. */
const char *const kCommonVendors[] = { "Syno", "KRVN", "Generic" };
// The same vendor string can sit in several lists, so one device may be enumerated under more than
// one kind; the kinds differ only in the list they check.
const char *const kLumoVendors[] = { "Initio", "Lumo" };
const char *const kHalboM431Vendors[] = { "Krvn" };
const char *const kTFCardVendors[] = { "KRVN" };
const char *const kTaxDiskVendors[] = { "KRVN" };

// N is deduced from the array bound, so each list passes its own entry count, and adding a vendor
// needs no count kept elsewhere.
template<size_t N>
DeviceIoRet validate(const char *const (&vendors)[N], const char *directory, char *entry,
		     size_t entrySize)
{
	// The vendor test itself, and what is written into entry, belong to
	// MassStorage_Inner_IsValidDevice; this only binds a list to it.
	return cosapi::massstorage::MassStorage_Inner_IsValidDevice(directory, entry, entrySize,
								    vendors, N);
}

} /* namespace */

extern "C" {

// The macro below reaches these validators by pasting its VALIDATOR argument onto this name, so
// any suffix it uses needs a function here.
DeviceIoRet MassStorage_Inner_IsValidDevice_Common(const char *directory, char *entry,
						   size_t entrySize)
{
	return validate(kCommonVendors, directory, entry, entrySize);
}

DeviceIoRet MassStorage_Inner_IsValidDevice_Lumo(const char *directory, char *entry,
						 size_t entrySize)
{
	return validate(kLumoVendors, directory, entry, entrySize);
}

DeviceIoRet MassStorage_Inner_IsValidDevice_HalboM431(const char *directory, char *entry,
						      size_t entrySize)
{
	return validate(kHalboM431Vendors, directory, entry, entrySize);
}

DeviceIoRet MassStorage_Inner_IsValidDevice_TFCard(const char *directory, char *entry,
						   size_t entrySize)
{
	return validate(kTFCardVendors, directory, entry, entrySize);
}

DeviceIoRet MassStorage_Inner_IsValidDevice_TaxDisk(const char *directory, char *entry,
						    size_t entrySize)
{
	return validate(kTaxDiskVendors, directory, entry, entrySize);
}

// The plain kind checks the Common list and uses the same connect, disconnect, send and reset
// entry points as every kind below.
DeviceIoRet MassStorage_EnumDevice_Ex(void *ctx, char *paths, size_t *length, size_t *count)
{
	return MassStorage_Inner_EnumDevice_Ex(MassStorage_Inner_IsValidDevice_Common, ctx, paths,
					       length, count);
}

// Each list holds, in order, the enumerator, connect, disconnect, send and reset; between the
// kinds in this file only the enumerator differs.
const DevFuncList g_MassStorage_FuncList = { MassStorage_EnumDevice_Ex, MassStorage_Connect_Ex,
					     MassStorage_DisConnect_Ex, MassStorage_SendCmd_Ex,
					     MassStorage_Reset_Ex };

} /* extern "C" */

// ENUM names the exported enumerator, LIST the exported function list and VALIDATOR the vendor
// check; for example, MASSSTORAGE_KIND(TFCard, MassTFCard, TFCard) defines
// MassStorage_EnumDevice_TFCard_Ex and g_MassTFCard_FuncList, which check through
// MassStorage_Inner_IsValidDevice_TFCard.
#define MASSSTORAGE_KIND(ENUM, LIST, VALIDATOR)                                               \
	extern "C" DeviceIoRet MassStorage_EnumDevice_##ENUM##_Ex(void *ctx, char *paths,      \
								   size_t *length,              \
								   size_t *count)               \
	{                                                                                      \
		return MassStorage_Inner_EnumDevice_Ex(MassStorage_Inner_IsValidDevice_##VALIDATOR, \
						       ctx, paths, length, count);             \
	}                                                                                      \
	extern "C" const DevFuncList g_##LIST##_FuncList = {                                   \
		MassStorage_EnumDevice_##ENUM##_Ex, MassStorage_Connect_Ex,                    \
		MassStorage_DisConnect_Ex, MassStorage_SendCmd_Ex, MassStorage_Reset_Ex        \
	};

// Of these sixteen kinds, three share one validator, ten use Common, and three use the validator
// of their own name.
MASSSTORAGE_KIND(5918, MassLumo5918, Lumo)
MASSSTORAGE_KIND(5027, MassLumo5027, Lumo)
MASSSTORAGE_KIND(483, MassLumo483, Lumo)
MASSSTORAGE_KIND(QELMDisk, MassQELMDisk, Common)
MASSSTORAGE_KIND(BlockDisk, MassBlockDisk, Common)
MASSSTORAGE_KIND(OstelDisk1, MassOstelDisk1, Common)
MASSSTORAGE_KIND(FPDisk_TestCOS, MassFPDisk_TestCOS, Common)
MASSSTORAGE_KIND(OstelDisk2, MassOstelDisk2, Common)
MASSSTORAGE_KIND(OstelDisk3, MassOstelDisk3, Common)
MASSSTORAGE_KIND(HalboM431, MassHalboM431, HalboM431)
MASSSTORAGE_KIND(TFCard, MassTFCard, TFCard)
MASSSTORAGE_KIND(TessikDisk, MassTessikDisk, Common)
MASSSTORAGE_KIND(TaxDisk, MassTaxDisk, TaxDisk)
MASSSTORAGE_KIND(Block2Disk, MassBlock2Disk, Common)
MASSSTORAGE_KIND(KVDisk, MassKVDisk, Common)
MASSSTORAGE_KIND(VERIN_Disk, Mass_VERIN_Disk, Common)

#undef MASSSTORAGE_KIND
