/*
 * Constructs the 96 variant by passing its profile to the match-on-host base, and the one-argument
 * constructor delegates with COS type 0.
 */
#include "COSAPI/DeviceAPI/DevAPI_WBFMOH96FPModulePure.h"

DevAPI_WBFMOH96FPModulePure::DevAPI_WBFMOH96FPModulePure(BaseAPIEx_WBFKey *transport)
	: DevAPI_WBFMOH96FPModulePure(transport, 0)
{
}

DevAPI_WBFMOH96FPModulePure::DevAPI_WBFMOH96FPModulePure(BaseAPIEx_WBFKey *transport,
							 _COSAPI_COSTYPE costype)
	: DevAPI_WBFMOHFPModulePure(transport, costype, kProfile)
{
}

DevAPI_WBFMOH96FPModulePure::~DevAPI_WBFMOH96FPModulePure() = default;
