/* The command steps the fingerprint-module API objects share over any
 * adapter family (an FPModuleLink): one module command composed, exchanged
 * on the plain or the armed channel and its status mapped. Object checks
 * (adapter, status parser) stay with the callers: each reports them in its
 * own order. */
#ifndef COSAPI_DEVICEAPI_FPMODULEDEVSTEPS_H
#define COSAPI_DEVICEAPI_FPMODULEDEVSTEPS_H

#include <cstddef>

#include "COSAPI/COSDeviceContext.h"
#include "COSAPI/COSRet.h"

class CmdSet_SModule;
class FPModuleLink;
class RecvParser_SModule;

class FPModuleDevSteps
{
public:
	/* Plain: no channel parameters. Active: the adapter's current ones. */
	enum class Channel { Plain, Active };

	explicit FPModuleDevSteps(FPModuleLink &link) : link_(link) {}

	/* The object checks of every module API object: no adapter is
	 * BASEAPI_INVALID, then no status parser RECVPARSER_INVALID. */
	static COSRet checkObjects(const FPModuleLink *link, const RecvParser_SModule *parser);

	/* With readyReply the reply data lands in the reply set; without it
	 * only the status is kept. */
	COSRet run(void *handle, const _cosDeviceContext *context, unsigned char command,
		   const unsigned char *data, size_t length, Channel channel, CmdSet_SModule &reply,
		   bool readyReply = true);

	FPModuleLink &link() { return link_; }

private:
	FPModuleLink &link_;
};

#endif
