/* Device API body of the lock-type fingerprint modules: switches the
 * module to its boot loader and erases its user application, as lock
 * commands. No device information. Parameterised by the adapter and its
 * framing record type; the method bodies are in LockModuleAPIImpl.h and are
 * instantiated once per adapter by the module that uses it. */
#ifndef COSAPI_DEVICEAPI_LOCKMODULEAPI_H
#define COSAPI_DEVICEAPI_LOCKMODULEAPI_H

#include <memory>

#include "COSAPI/API/DevAPI.h"
#include "COSAPI/CommandChannel/RecvParser_LockModule.h"

namespace cosapi {
namespace lockdev {

template<class Transport, class Param>
class LockModuleAPI : public DevAPI
{
public:
	~LockModuleAPI() override;

	COSRet getSupportedDevInfo(uint32_t *mask) override;
	/* The module reports nothing: NOT_SUPPORTED. */
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	/* Further arguments are ignored: erases the user application. */
	COSRet clearCOS(void *handle, void *context, ...) override;
	/* Two unsigned longs (not used) and the mode: 1 switches to the boot
	 * loader, anything else is ARGUMENTBAD. */
	COSRet toLoader(void *handle, void *context, ...) override;

	COSRet fpModuleToLoader(void *handle, void *context);
	COSRet clearUserCOS(void *handle, void *context);

protected:
	explicit LockModuleAPI(Transport *transport);

	Transport *transport() const { return transport_; }

private:
	Transport *transport_;
	std::unique_ptr<RecvParser_LockModule> parser_;
};

} /* namespace lockdev */
} /* namespace cosapi */

#endif
