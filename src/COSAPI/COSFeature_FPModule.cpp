/*
 * Decodes a fingerprint module's firmware family from the low nibble of the version block's first
 * byte and runs that family's step. The step raises support flags from the version number and, for
 * Z7, the model byte of the info block. If the module does not report its product id, the matching
 * customer step then chooses customerId from the model or the device type. readVersion and
 * readModel check bounds before every read, and each step parses the blocks again for itself.
 */
#include "COSAPI/COSFeature_FPModule.h"

#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

namespace {

// Families 2 to 4 share the Lumo steps. Any other nibble (0, 3 to 4 aside, 6 to 15) leaves every
// field unchanged and still returns OK.
enum Family : uint8_t {
	kFamilyZ7 = 1,
	kFamilyLumoFirst = 2,
	kFamilyLumoLast = 4,
	kFamilyZVQ = 5,
};

// A version block needs at least four bytes: the family byte, byte1, and a 16-bit number.
constexpr size_t kVersionSize = 4;
// The model sits at offset 6, but the whole 16-byte block is required even though only the seventh
// byte is read.
constexpr size_t kInfoSize = 16;
constexpr size_t kModelOffset = 6;

// family keeps only the low nibble of byte 0. number is bytes 2 and 3, big-endian: 00 0C gives 12.
struct Version {
	uint8_t family;
	uint8_t byte1;
	uint16_t number;
};

// Example: 31 02 00 0B gives family 1, byte1 2 and number 11. A null block or one under four bytes
// gives false, and out may then be partly written.
bool readVersion(const unsigned char *data, size_t length, Version &out)
{
	if (!data || length < kVersionSize)
		return false;
	cosapi::ByteReader reader(data, length);
	uint8_t first = 0;
	if (!reader.u8(first) || !reader.u8(out.byte1) || !reader.be16(out.number))
		return false;
	out.family = first & 0x0F;
	return true;
}

bool readModel(const unsigned char *info, size_t length, uint8_t &model)
{
	if (!info || length < kInfoSize)
		return false;
	cosapi::ByteReader reader(info, length);
	return reader.skip(kModelOffset) && reader.u8(model);
}

} /* namespace */

COSFeature_FPModule::~COSFeature_FPModule() = default;

// Only these five device types count as serial. The Z7 model '1' and the Lumo fallback both depend
// on this set.
COSRet COSFeature_FPModule::isSerialCOSType(_COSAPI_COSTYPE costype)
{
	switch (costype) {
	case 18:
	case 20:
	case 32:
	case 34:
	case 52:
		return COS_OK;
	default:
		return COS_IN_DATA_INVALID;
	}
}

// Only the first byte is checked here. A null or empty block is ARGUMENTBAD, while a one to three
// byte block of a known family still fails inside its step. The customer step runs only while
// supportDeviceProductId is false. Flags are never lowered, so a true value from an earlier call
// also skips it.
COSRet COSFeature_FPModule::setFeatures(_COSAPI_COSTYPE costype, const unsigned char *version,
					size_t versionLength, const unsigned char *info,
					size_t infoLength)
{
	cosapi::ByteReader reader(version, versionLength);
	uint8_t first = 0;
	if (!reader.u8(first))
		return COS_ARGUMENTBAD;

	const uint8_t family = first & 0x0F;
	if (family == kFamilyZ7) {
		COSRet ret = setZ7Features(version, versionLength, info, infoLength);
		if (ret != COS_OK)
			return ret;
		return supportDeviceProductId ? COS_OK : setZ7Customers(costype, info, infoLength);
	}
	if (family >= kFamilyLumoFirst && family <= kFamilyLumoLast) {
		COSRet ret = setLumoFeatures(version, versionLength);
		if (ret != COS_OK)
			return ret;
		return supportDeviceProductId ? COS_OK
					      : setLumoCustomers(costype, version, versionLength);
	}
	if (family == kFamilyZVQ)
		return setZVQFeatures(version, versionLength);
	return COS_OK;
}

// The thresholds depend on the model. Models '0' to '3' get the basic flags from version 2 and the
// product id from 12. Model '4' gets the product id from 10. Any other model gets the basic flags
// at every version and the product id from 12. Example: model '4' at version 10 raises all four
// flags.
COSRet COSFeature_FPModule::setZ7Features(const unsigned char *version, size_t versionLength,
					  const unsigned char *info, size_t infoLength)
{
	Version v;
	uint8_t model = 0;
	if (!readVersion(version, versionLength, v) || !readModel(info, infoLength, model))
		return COS_ARGUMENTBAD;

	// A false result leaves flags that are already true untouched.
	bool basic;
	bool productId;
	if (model >= '0' && model <= '3') {
		basic = v.number >= 2;
		productId = v.number >= 12;
	} else if (model == '4') {
		basic = v.number >= 2;
		productId = v.number >= 10;
	} else {
		basic = true;
		productId = v.number >= 12;
	}
	if (basic) {
		supportCommCrypt = true;
		supportVerifyList = true;
		supportDeviceCheck = true;
	}
	if (productId)
		supportDeviceProductId = true;
	return COS_OK;
}

// Model '1' is the only case that depends on the device type: serial types give 1, type 51 gives
// 14, and any other type gives kNoCustomer.
COSRet COSFeature_FPModule::setZ7Customers(_COSAPI_COSTYPE costype, const unsigned char *info,
					   size_t infoLength)
{
	uint8_t model = 0;
	if (!readModel(info, infoLength, model))
		return COS_ARGUMENTBAD;

	switch (model) {
	case '0':
		customerId = 0;
		break;
	case '1':
		if (isSerialCOSType(costype) == COS_OK)
			customerId = 1;
		else if (costype == 51)
			customerId = 14;
		else
			customerId = kNoCustomer;
		break;
	case '2':
		customerId = 3;
		break;
	case '3':
		customerId = 2;
		break;
	case '4':
		customerId = 4;
		break;
	default:
		customerId = kNoCustomer;
		break;
	}
	return COS_OK;
}

// Example: version 11 raises all four flags, version 2 only the three basic ones, and version 1
// none.
COSRet COSFeature_FPModule::setLumoFeatures(const unsigned char *version, size_t versionLength)
{
	Version v;
	if (!readVersion(version, versionLength, v))
		return COS_ARGUMENTBAD;
	if (v.number >= 2) {
		supportCommCrypt = true;
		supportVerifyList = true;
		supportDeviceCheck = true;
	}
	if (v.number >= 11)
		supportDeviceProductId = true;
	return COS_OK;
}

// The fixed device-type table wins first. The version block is still parsed beforehand, so a short
// block fails even for a listed type.
COSRet COSFeature_FPModule::setLumoCustomers(_COSAPI_COSTYPE costype,
					     const unsigned char *version, size_t versionLength)
{
	Version v;
	if (!readVersion(version, versionLength, v))
		return COS_ARGUMENTBAD;

	switch (costype) {
	case 33:
		customerId = 12;
		return COS_OK;
	case 24:
		customerId = 5;
		return COS_OK;
	case 53:
	case 61:
	case 63:
		customerId = 4;
		return COS_OK;
	case 66:
	case 150:
	case 151:
		customerId = 16;
		return COS_OK;
	case 75:
		customerId = 32;
		return COS_OK;
	default:
		break;
	}

	// Reset before the serial test, so a non-serial type that is not in the table ends with
	// kNoCustomer.
	customerId = kNoCustomer;
	if (isSerialCOSType(costype) != COS_OK)
		return COS_OK;
	switch (v.family) {
	case 3:
		customerId = 5;
		break;
	case 4:
		customerId = 6;
		break;
	case 2:
		// A family-2 module whose byte1 is not 0, 2 or 3 keeps kNoCustomer.
		if (v.byte1 == 0 || v.byte1 == 2)
			customerId = 13;
		else if (v.byte1 == 3)
			customerId = 4;
		break;
	default:
		break;
	}
	return COS_OK;
}

// Every flag is raised whatever the version number, but the block must still hold four bytes.
COSRet COSFeature_FPModule::setZVQFeatures(const unsigned char *version, size_t versionLength)
{
	Version v;
	if (!readVersion(version, versionLength, v))
		return COS_ARGUMENTBAD;
	supportCommCrypt = true;
	supportVerifyList = true;
	supportDeviceCheck = true;
	supportDeviceProductId = true;
	return COS_OK;
}
