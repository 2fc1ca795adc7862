/* Feature record of a fingerprint module, decoded once per connection from
 * the module's version block (the feature word of its _COSAPI_DevInfo) and
 * information block (the last 16 bytes of its serial number). Flags are
 * only ever raised. */
#ifndef COSAPI_COSFEATURE_FPMODULE_H
#define COSAPI_COSFEATURE_FPMODULE_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/COSAPIType.h"

class COSFeature_FPModule
{
public:
	static constexpr uint32_t kNoCustomer = 0xFFFF;

	COSFeature_FPModule() = default;
	virtual ~COSFeature_FPModule();

	/* version: byte 0's low nibble is the firmware family, bytes 2 and 3
	 * the version number, big-endian; info: byte 6 is the model. */
	virtual COSRet setFeatures(_COSAPI_COSTYPE costype, const unsigned char *version,
				   size_t versionLength, const unsigned char *info,
				   size_t infoLength);

	/* OK for the device types of serial modules, else IN_DATA_INVALID. */
	static COSRet isSerialCOSType(_COSAPI_COSTYPE costype);

	/* The per-family steps of setFeatures. */
	COSRet setZ7Features(const unsigned char *version, size_t versionLength,
			     const unsigned char *info, size_t infoLength);
	COSRet setZ7Customers(_COSAPI_COSTYPE costype, const unsigned char *info,
			      size_t infoLength);
	COSRet setLumoFeatures(const unsigned char *version, size_t versionLength);
	COSRet setLumoCustomers(_COSAPI_COSTYPE costype, const unsigned char *version,
				size_t versionLength);
	COSRet setZVQFeatures(const unsigned char *version, size_t versionLength);

	/* The communication key goes to the module encrypted. */
	bool supportCommCrypt = false;
	/* The module identifies against a list of slots in one command. */
	bool supportVerifyList = false;
	/* The module answers the device-validity check. */
	bool supportDeviceCheck = false;
	/* The module reports its product id itself. */
	bool supportDeviceProductId = false;
	/* Enrol and verify states arrive without a query; no decoder sets it. */
	bool supportStateWithoutQuery = false;
	/* The product id to report when the module does not report one. */
	uint32_t customerId = kNoCustomer;
};

#endif
