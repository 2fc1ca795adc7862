/* The command steps the fingerprint-module API objects share over any
 * adapter family (an FPModuleLink): one module command composed, exchanged
 * on the plain or the armed channel and its status mapped; the device
 * information assembled from the module's replies; the connection start
 * (identity, feature record, the module's IV); arming the channel with a
 * wrapped key; signing; clearing the user firmware. What a family does
 * differently is a parameter. Every step first refuses a missing adapter
 * (BASEAPI_INVALID), then a missing status parser (RECVPARSER_INVALID). */
#ifndef COSAPI_DEVICEAPI_FPMODULEDEVSTEPS_H
#define COSAPI_DEVICEAPI_FPMODULEDEVSTEPS_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/COSAPIType.h"
#include "COSAPI/COSDeviceContext.h"
#include "COSAPI/COSRet.h"

class CmdSet_SModule;
class CmdSetRawBytes;
class COSFeature_FPModule;
class DevAPI;
class FPModuleLink;
class RecvParser_SModule;

class FPModuleDevSteps
{
public:
	/* Plain: no channel parameters. Active: the adapter's current ones. */
	enum class Channel { Plain, Active };

	/* What a family reports besides the module's own replies. */
	struct InfoPlan {
		/* The request flags the object fills; others are NOT_SUPPORTED. */
		uint32_t mask = 0;
		/* Says whether the module reports its product id; without it the
		 * record's customer id stands in, kNoCustomer without a record. */
		const COSFeature_FPModule *feature = nullptr;
		/* 0xA7 is asked whatever the record says. */
		bool productIdAlways = false;
		/* Match-on-host: capacity and first index are the host matcher's. */
		bool fixedRecordInfo = false;
		uint32_t recordCapacity = 0;
		uint32_t firstRecordIndex = 0;
		/* The module values are the family's own; 0xB7 is not asked. */
		bool fixedModuleValues = false;
		uint32_t moduleValueA = 0;
		uint32_t moduleValueB = 0;
	};

	/* How a family starts its connection. */
	struct StartPlan {
		_COSAPI_COSTYPE costype = 0;
		/* Filled from the module's identity and attached to the adapter. */
		COSFeature_FPModule *feature = nullptr;
		/* Set: a reply the module still holds is read with it and dropped. */
		const _cosDeviceContext *drainContext = nullptr;
		/* Milliseconds between the identity read and the channel start. */
		int pauseMs = 0;
		/* The channel start's context; null: the caller's. */
		const _cosDeviceContext *startContext = nullptr;
	};

	FPModuleDevSteps(FPModuleLink &link, const RecvParser_SModule *parser)
		: link_(link), parser_(parser)
	{
	}

	static COSRet checkObjects(const FPModuleLink *link, const RecvParser_SModule *parser);

	/* Raw pass-through on the plain channel, the reply unmapped and handed
	 * back by the output rule. data is a ready module frame (header and
	 * body; the framing adds the CRC). A missing adapter, data or output
	 * length is BASEAPI_INVALID. */
	static COSRet passFrame(FPModuleLink &link, void *handle, const _cosDeviceContext *context,
				const unsigned char *data, size_t length, unsigned char *output,
				size_t *outputLength);
	/* type 1: a ready module frame as above; 2: raw bytes; any other
	 * NOT_SUPPORTED (after the checks). */
	static COSRet passThrough(FPModuleLink &link, void *handle,
				  const _cosDeviceContext *context, _COSAPI_CMDSET_TYPE type,
				  const unsigned char *data, size_t length, unsigned char *output,
				  size_t *outputLength);

	/* With readyReply the reply data lands in the reply set; without it
	 * only the status is kept. */
	COSRet run(void *handle, const _cosDeviceContext *context, unsigned char command,
		   const unsigned char *data, size_t length, Channel channel, CmdSet_SModule &reply,
		   bool readyReply = true);
	COSRet run(void *handle, const _cosDeviceContext *context, unsigned char command,
		   const unsigned char *data, size_t length, Channel channel);

	/* Fills the requested fields in the order 0xA1, 0xB7, 0xA7, 0xA9,
	 * 0xFC; the first failure returns with the fields read so far kept. */
	COSRet readDeviceInfo(void *handle, const _cosDeviceContext *context, uint32_t flags,
			      _COSAPI_DevInfo *info, const InfoPlan &plan);

	/* The named lock for path, the identity through api's own
	 * getDeviceInfo (caller's context), the feature record, then the
	 * channel start: the module's IV goes into the channel record, which
	 * stays unarmed. */
	COSRet startDevice(DevAPI &api, void *handle, void *context, const unsigned char *path,
			   size_t length, const StartPlan &plan);

	/* A key goes to the module wrapped under its SM2 public key and, once
	 * taken, arms the channel; no key returns the channel to plain, keeping
	 * key and IV. gated: a module whose record does not take wrapped keys
	 * is left plain and OK. */
	COSRet setChannelKey(void *handle, const _cosDeviceContext *context,
			     const unsigned char *key, size_t length, bool gated);

	/* The module's SM2 signature by the output rule. */
	COSRet sign(void *handle, const _cosDeviceContext *context, const unsigned char *data,
		    size_t length, unsigned char *signature, size_t *signatureLength);

	/* 0xFE with the erase block; only the status is read. */
	COSRet clearUserCOS(void *handle, const _cosDeviceContext *context,
			    const unsigned char *eraseBlock);

	FPModuleLink &link() { return link_; }

private:
	static COSRet passRaw(FPModuleLink &link, void *handle, const _cosDeviceContext *context,
			      CmdSetRawBytes &request, CmdSetRawBytes &reply,
			      const unsigned char *data, size_t length, unsigned char *output,
			      size_t *outputLength);
	COSRet checkObjects() const { return checkObjects(&link_, parser_); }
	COSRet readProductId(void *handle, const _cosDeviceContext *context, const InfoPlan &plan,
			     _COSAPI_DevInfo &info);

	FPModuleLink &link_;
	const RecvParser_SModule *parser_;
};

#endif
