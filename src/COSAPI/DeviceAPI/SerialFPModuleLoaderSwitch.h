/* The boot-loader switch of the serial fingerprint-module device APIs that
 * offer it, added on top of their API (Base, which holds the
 * SerialFPModuleDevOps): the profile in the ops decides whether the switch
 * goes plain with its answer mapped or on the active channel unanswered. */
#ifndef COSAPI_DEVICEAPI_SERIALFPMODULELOADERSWITCH_H
#define COSAPI_DEVICEAPI_SERIALFPMODULELOADERSWITCH_H

#include <cstdarg>

#include "COSAPI/DeviceAPI/DevAPIVarArgs.h"

template<typename Base>
class SerialFPModuleLoaderSwitch : public Base
{
public:
	/* Reads two unsigned longs (not used) and the int selector: only 1. */
	COSRet toLoader(void *handle, void *context, ...) override
	{
		va_list args;
		va_start(args, context);
		const int mode = cosapi::fpdev::readToLoaderMode(args);
		va_end(args);
		return this->ops_.toLoader(handle, context, mode);
	}

	COSRet fpModuleToLoader(void *handle, void *context)
	{
		return this->ops_.fpModuleToLoader(handle, context);
	}

protected:
	using Base::Base;
};

#endif
