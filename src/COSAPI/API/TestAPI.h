/* Self-test interface. Every operation takes the connection's DevHandle and the
 * caller's _cosDeviceContext (may be null) as opaque pointers first; the
 * interface answers NOT_SUPPORTED where a class does not override. */
#ifndef COSAPI_API_TESTAPI_H
#define COSAPI_API_TESTAPI_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/COSAPIType.h"

class TestAPI
{
public:
	TestAPI() = default;
	virtual ~TestAPI();

	TestAPI(const TestAPI &) = delete;
	TestAPI &operator=(const TestAPI &) = delete;

	virtual COSRet testSM4(void *handle, void *context, unsigned char mode);
	virtual COSRet testSM2(void *handle, void *context, unsigned char *output, size_t *length);
	virtual COSRet checkDeviceValid(void *handle, void *context);
	virtual COSRet writeIndexFile(void *handle, void *context, unsigned char type,
			uint16_t index, unsigned char *data);
	virtual COSRet getQuantumKeyUsage(void *handle, void *context, unsigned char keyIndex,
			uint32_t *usage);
};

#endif
