/*
 * Builds the 80-series device API on the generic serial base, with the 80-series profile and
 * kMoh80ModuleValue in both module-value slots.
 */
#include "COSAPI/DeviceAPI/DevAPI_SerialMOH80FPModulePure.h"

#include "COSAPI/DeviceAPI/SerialFPModuleDevCmd.h"

using namespace cosapi::fpdev::serial;

DevAPI_SerialMOH80FPModulePure::DevAPI_SerialMOH80FPModulePure(BaseAPIEx_SerialFPModule *transport)
	: SerialFPModuleDevAPI(transport, SerialFPModuleProfile::moh80(), kMoh80ModuleValue,
			       kMoh80ModuleValue)
{
}

DevAPI_SerialMOH80FPModulePure::~DevAPI_SerialMOH80FPModulePure() = default;
