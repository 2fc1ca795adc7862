/* Transport adapter of a fingerprint disk running its loader: one vendor
 * command block per transfer, without command sector, channel key or
 * polling. It only splits: the write phase sends a block and its data-out,
 * the read phase sends a block and takes the data-in as it comes. */
#ifndef COSAPI_COMMANDCHANNEL_BASEAPIEX_SIMPLEDISK_H
#define COSAPI_COMMANDCHANNEL_BASEAPIEX_SIMPLEDISK_H

#include "COSAPI/BaseAPIEx.h"
#include "COSAPI/CommandChannel/ReceiveBuffer.h"

class CmdControlParam;
class CmdCryptParam;
class CmdSet;
class ProtocalParam_SimpleDisk;
struct DevHandle;

class BaseAPIEx_SimpleDisk : public BaseAPIEx
{
public:
	BaseAPIEx_SimpleDisk();
	~BaseAPIEx_SimpleDisk() override;

	/* Key and control are not read. Missing record or set: ARGUMENTBAD. */
	COSRet sendOutput(DevHandle *device, const _cosDeviceContext *context,
			  const CmdCryptParam *key, const CmdControlParam *control,
			  const ProtocalParam_SimpleDisk *param, const CmdSet *request);
	/* The reply set carries the command too; asks for the record's read
	 * length (at most one work buffer). */
	COSRet sendInput(DevHandle *device, const _cosDeviceContext *context,
			 const CmdCryptParam *key, const CmdControlParam *control,
			 const ProtocalParam_SimpleDisk *param, CmdSet *reply);
	/* Not offered: NOT_SUPPORTED without touching the device. */
	COSRet sendCommand(DevHandle *device, const _cosDeviceContext *context,
			   const CmdCryptParam *key, const CmdControlParam *control,
			   const ProtocalParam_SimpleDisk *param, const CmdSet *request,
			   CmdSet *reply);

private:
	/* Data-in lands here. */
	ReceiveBuffer receive_;
};

#endif
