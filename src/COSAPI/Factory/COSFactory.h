/* Builds and destroys connection bundles, and maps between device types
 * and the I/O layer's device kinds. No state: concurrent calls build
 * independent bundles. */
#ifndef COSAPI_FACTORY_COSFACTORY_H
#define COSAPI_FACTORY_COSFACTORY_H

#include <cstddef>

#include "COSAPI/COSAPIType.h"

class CommonCore;

class COSFactory
{
public:
	COSFactory() = delete;

	/* Runs the device type's Core: the adapter, then every API getter in
	 * slot order. On failure everything built is deleted, *out is null and
	 * the first failure is returned. The handle is not consulted. */
	static COSRet getCOSInstance(void *handle, _COSAPI_COSTYPE costype, COSInstance **out);
	/* Destroys a bundle; null is accepted. Always OK. */
	static COSRet releaseCOSInstance(COSInstance *instance);
	/* A new Core for the device type; NOT_SUPPORTED for a type without one. */
	static COSRet getCommonCore(_COSAPI_COSTYPE costype, CommonCore **out);

	/* The I/O device kind a device type is opened as. */
	static COSRet devTypeFromCOSType(_COSAPI_COSTYPE costype, _DEV_DEVTYPE *devType);
	/* The device types a device kind may run, in enumeration order. With a
	 * null list only *count is written; otherwise *count holds the capacity
	 * on entry (BUFFER_TOO_SMALL with the needed count when short). */
	static COSRet cosTypesFromDevType(_DEV_DEVTYPE devType, _COSAPI_COSTYPE *costypes,
					  size_t *count);
};

#endif
