/*
 * Builds the G3 profile from the owner's two values and keeps the raw values for first() and
 * second().
 */
#include "COSAPI/DeviceAPI/DevAPI_WBFMOHG3FPModulePure.h"

DevAPI_WBFMOHG3FPModulePure::DevAPI_WBFMOHG3FPModulePure(BaseAPIEx_WBFKey *transport,
							 unsigned long first, unsigned long second)
	: DevAPI_WBFMOHG3FPModulePure(transport, 0, first, second)
{
}

DevAPI_WBFMOHG3FPModulePure::DevAPI_WBFMOHG3FPModulePure(BaseAPIEx_WBFKey *transport,
							 _COSAPI_COSTYPE costype,
							 unsigned long first, unsigned long second)
	: DevAPI_WBFMOHFPModulePure(transport, costype, profileFor(first, second)), first_(first),
	  second_(second)
{
}

DevAPI_WBFMOHG3FPModulePure::~DevAPI_WBFMOHG3FPModulePure() = default;

/* The record's fields are 32 bits wide; the device types pass small values. */
DevAPI_WBFMOHFPModulePure::Profile DevAPI_WBFMOHG3FPModulePure::profileFor(unsigned long first,
									   unsigned long second)
{
	// The unqualified kSupportedDevInfo here is this class's own mask, which hides the base's. The
	// pair is stored swapped, so first 3 and second 5 report A as 5 and B as 3. loaderV2 is set.
	return Profile { kSupportedDevInfo, static_cast<uint32_t>(second),
			 static_cast<uint32_t>(first), false, true };
}
