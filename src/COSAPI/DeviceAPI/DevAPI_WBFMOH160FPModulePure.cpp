/*
 * Constructs the 160 variant by handing its own profile to the match-on-host base, and the
 * one-argument form uses COS type 0.
 */
#include "COSAPI/DeviceAPI/DevAPI_WBFMOH160FPModulePure.h"

DevAPI_WBFMOH160FPModulePure::DevAPI_WBFMOH160FPModulePure(BaseAPIEx_WBFKey *transport)
	: DevAPI_WBFMOH160FPModulePure(transport, 0)
{
}

DevAPI_WBFMOH160FPModulePure::DevAPI_WBFMOH160FPModulePure(BaseAPIEx_WBFKey *transport,
							   _COSAPI_COSTYPE costype)
	: DevAPI_WBFMOHFPModulePure(transport, costype, kProfile)
{
}

DevAPI_WBFMOH160FPModulePure::~DevAPI_WBFMOH160FPModulePure() = default;
