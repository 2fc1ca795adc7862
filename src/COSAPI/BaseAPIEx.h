/* Transport adapter base: one subclass per device family. Each family owns
 * its framing and declares sendCommand, sendOutput and sendInput with its
 * framing record (the plain serial channels share one body over the base
 * record); the API objects hold the adapter by its concrete class. */
#ifndef COSAPI_BASEAPIEX_H
#define COSAPI_BASEAPIEX_H

#include <cstddef>
#include <memory>

#include "COSAPI/COSDeviceContext.h"
#include "COSAPI/COSRet.h"

class CmdProtocal;

class BaseAPIEx
{
public:
	BaseAPIEx();
	virtual ~BaseAPIEx();

	BaseAPIEx(const BaseAPIEx &) = delete;
	BaseAPIEx &operator=(const BaseAPIEx &) = delete;

	/* Gives the adapter the connection's device path for a device lock;
	 * the base has none and returns 0. */
	virtual COSRet initCommunicateMutex(const unsigned char *deviceName, size_t length);

	/* Per-call copy of the connection's context, so an adapter can set the
	 * mode and time-out of one call. Null target ARGUMENTBAD; null source
	 * gives an all-zero target. */
	static COSRet init_devctx(const _cosDeviceContext *source, _deviceContext *target);
	/* The same for a private copy of a connection context. */
	static COSRet init_cosctx(const _cosDeviceContext *source, _cosDeviceContext *target);

	CmdProtocal *getProtocal() const { return protocal_.get(); }

protected:
	/* The framing object; each subclass constructor makes its own. */
	std::unique_ptr<CmdProtocal> protocal_;
};

#endif
