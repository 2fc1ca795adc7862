/*
 * Passes the pair to the base in reverse order, second then first, while keeping both as given.
 * The casts keep only the low 32 bits of each.
 */
#include "COSAPI/DeviceAPI/DevAPI_SerialMOHG3FPModulePure.h"

DevAPI_SerialMOHG3FPModulePure::DevAPI_SerialMOHG3FPModulePure(BaseAPIEx_SerialFPModule *transport,
							       unsigned long first,
							       unsigned long second)
	: SerialFPModuleDevAPI(transport, SerialFPModuleProfile::mohg3(),
			       static_cast<uint32_t>(second), static_cast<uint32_t>(first)),
	  first_(first),
	  second_(second)
{
}

DevAPI_SerialMOHG3FPModulePure::~DevAPI_SerialMOHG3FPModulePure() = default;
