/* The secure-channel operations of the serial fingerprint modules, on top
 * of the raw-command API of their kind (Pure): channel start, arming, SM2
 * signing, firmware clear, serial number, line speed and line calibration.
 * The match-on-chip and match-on-host types run the same exchanges; they
 * differ in their Pure base (profile) and in what each adds. */
#ifndef COSAPI_DEVICEAPI_SERIALFPMODULESECUREAPI_H
#define COSAPI_DEVICEAPI_SERIALFPMODULESECUREAPI_H

#include <memory>

#include "COSAPI/API/DevAPI.h"
#include "COSAPI/COSFeature_FPModule.h"
#include "COSAPI/CommandChannel/RecvParser_SModule.h"
#include "COSAPI/DeviceAPI/DevAPIVarArgs.h"

class BaseAPIEx_SerialFPModule;

template<typename Pure>
class SerialFPModuleSecureAPI : public Pure
{
public:
	/* The transport may already be gone: nothing here touches it. */
	~SerialFPModuleSecureAPI() override = default;

	COSRet signWithSM2(void *handle, void *context, const unsigned char *data, size_t length,
			   unsigned char *signature, size_t *signatureLength) override
	{
		return this->ops_.signWithSM2(handle, context, data, length, signature,
					      signatureLength);
	}

	/* Reads the module's identity (after the line calibration where the
	 * profile asks for it), fills the feature decoder and stores the
	 * module's IV. Does not arm the channel. */
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override
	{
		return this->ops_.initdevice(handle, context, path, length, costype_);
	}

	COSRet uninitdevice(void *handle, void *context) override
	{
		return DevAPI::uninitdevice(handle, context);
	}

	COSRet clearCOS(void *handle, void *context, ...) override
	{
		return clearUserCOS(handle, context);
	}

	/* Reads the serial number bytes and their length. */
	COSRet writeSN(void *handle, void *context, ...) override
	{
		va_list args;
		va_start(args, context);
		const cosapi::fpdev::DataArgs a = cosapi::fpdev::readDataArgs(args);
		va_end(args);
		return writeSN(handle, context, a.data, a.length);
	}

	/* Changes the module's speed only; the host's line keeps its speed
	 * until it is reconnected. The other settings are not used. */
	COSRet switchSerialParameter(void *handle, void *context, uint32_t baudRate, unsigned char,
				     unsigned char, unsigned char, unsigned char) override
	{
		return this->ops_.switchSerialParameter(handle, context, baudRate);
	}

	/* A key arms the channel (wrapped for the module when it takes session
	 * keys, else locally); no key returns it to plain. */
	COSRet setCommCryptKey(void *handle, void *context, const unsigned char *key,
			       size_t length) override
	{
		return this->ops_.setCommCryptKey(handle, context, key, length);
	}

	COSRet clearUserCOS(void *handle, void *context)
	{
		return this->ops_.clearUserCOS(handle, context);
	}

	COSRet writeSN(void *handle, void *context, const unsigned char *data, size_t length)
	{
		return this->ops_.writeSN(handle, context, data, length);
	}

	/* Sends the training pattern; the module's answer is not looked at. */
	COSRet calibrate_communication(void *handle, void *context)
	{
		return this->ops_.calibrate(handle, context);
	}

	_COSAPI_COSTYPE costype() const { return costype_; }

protected:
	SerialFPModuleSecureAPI(BaseAPIEx_SerialFPModule *transport, _COSAPI_COSTYPE costype)
		: Pure(transport),
		  parser_(std::make_unique<RecvParser_SModule>()),
		  feature_(std::make_unique<COSFeature_FPModule>()),
		  costype_(costype)
	{
		this->ops_.setParser(parser_.get());
		this->ops_.setFeature(feature_.get());
	}

private:
	std::unique_ptr<RecvParser_SModule> parser_;
	std::unique_ptr<COSFeature_FPModule> feature_;
	_COSAPI_COSTYPE costype_;
};

#endif
