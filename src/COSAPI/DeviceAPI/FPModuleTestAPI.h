/* The self-test API of a fingerprint module, one design over every module
 * adapter: the module's own SM4 and SM2 tests and its device-validity
 * check. Commands pass the adapter's current channel parameters, so on an
 * armed channel they travel encrypted. The classes per adapter
 * (TestAPI_HalboModule, TestAPI_HIDFPModule, TestAPI_SerialFPModule,
 * TestAPI_WBFFPModule) only pick the link and how the check is run. */
#ifndef COSAPI_DEVICEAPI_FPMODULETESTAPI_H
#define COSAPI_DEVICEAPI_FPMODULETESTAPI_H

#include <cstdint>
#include <memory>

#include "COSAPI/API/TestAPI.h"
#include "COSAPI/CommandChannel/RecvParser_SModule.h"
#include "COSAPI/DeviceAPI/FPModuleDevSteps.h"
#include "COSAPI/DeviceAPI/FPModuleLink.h"

class FPModuleTestAPI : public TestAPI
{
public:
	struct DeviceCheck {
		/* Ask only a module whose feature record says it answers the check. */
		bool gated;
		/* Each reply attempt waits this long whatever the caller's
		 * context says; 0 keeps the caller's. */
		uint64_t timeoutMs;
	};

	~FPModuleTestAPI() override;

	/* mode non-zero: the module's SM4 test 0x01, zero: 0x02. */
	COSRet testSM4(void *handle, void *context, unsigned char mode) override;
	/* The module's test output, by the output rule: a null output asks for
	 * the length; a short one is BUFFER_TOO_SMALL with the length kept. */
	COSRet testSM2(void *handle, void *context, unsigned char *output, size_t *length) override;
	/* A gated check on a module without the feature is OK unasked. */
	COSRet checkDeviceValid(void *handle, void *context) override;

protected:
	/* link may be null when the subclass attaches one in its own body. */
	FPModuleTestAPI(std::unique_ptr<FPModuleLink> link, DeviceCheck check);

	void attachLink(std::unique_ptr<FPModuleLink> link) { link_ = std::move(link); }
	/* The presence object; the serial link's status parser. */
	RecvParser_SModule *presence() const { return presence_.get(); }

private:
	COSRet objectCheck() const;
	FPModuleDevSteps steps() const;

	std::unique_ptr<RecvParser_SModule> presence_;
	std::unique_ptr<FPModuleLink> link_;
	DeviceCheck check_;
};

#endif
