/* Transport adapter of the disk sector channel: the write phase sends one
 * vendor write command with a command sector (or raw data) as data-out,
 * the read phase fetches the disk's answer with a vendor read command and
 * reads again while the disk answers idle, for 15 s at most.
 *
 * The secure-disk and Lumo adapters are this adapter with their framing,
 * their sector key and their read-length rule. The embedded key record is
 * what API objects pass as channel parameters when sectors are enciphered.
 * No lock of its own: each phase runs under the transport's device lock,
 * and the phases change the has-command flag of the record they are given,
 * so callers serialise whole commands and never share a record. */
#ifndef COSAPI_COMMANDCHANNEL_BASEAPIEX_SECTOR_H
#define COSAPI_COMMANDCHANNEL_BASEAPIEX_SECTOR_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "COSAPI/BaseAPIEx.h"
#include "COSAPI/CommandChannel/CmdCryptParam.h"
#include "COSAPI/CommandChannel/ReceiveBuffer.h"

class CmdControlParam;
class CmdProtocal_Sector;
class CmdSet;
class ProtocalParam_Sector;
struct DevHandle;

class BaseAPIEx_Sector : public BaseAPIEx
{
public:
	~BaseAPIEx_Sector() override;

	/* The write phase with the record's command block. */
	COSRet sendOutput(DevHandle *device, const _cosDeviceContext *context,
			  const CmdCryptParam *key, const CmdControlParam *control,
			  ProtocalParam_Sector *param, const CmdSet *request);
	/* One read of data-in into the caller's buffer, not unframed. A null
	 * buffer only reports the length. */
	COSRet sendInputCore(DevHandle *device, const _cosDeviceContext *context,
			     const CmdCryptParam *key, const CmdControlParam *control,
			     ProtocalParam_Sector *param, const CmdSet *reply,
			     unsigned char *buffer, size_t *length);
	/* The read phase: reads and unframes; while the disk answers idle and
	 * the control's wait flag is set (or there is no control), reads
	 * again, up to 15,000 ms, then DEV_TIMEOUT. */
	COSRet sendInput(DevHandle *device, const _cosDeviceContext *context,
			 const CmdCryptParam *key, const CmdControlParam *control,
			 ProtocalParam_Sector *param, CmdSet *reply);
	/* Write and read with the fixed command blocks; the caller's record
	 * lends its raw-mode flag and read length and is not changed. */
	COSRet sendCommand(DevHandle *device, const _cosDeviceContext *context,
			   const CmdCryptParam *key, const CmdControlParam *control,
			   const ProtocalParam_Sector *param, const CmdSet *request,
			   CmdSet *reply);

	/* The adapter's own channel parameters: its sector key. */
	CmdCryptParam *getCryptParam() { return &sectorKey_; }

protected:
	struct ReadRules {
		/* Lumo: the record's read length counts only when its flag is set;
		 * otherwise 512. */
		bool lengthNeedsFlag = false;
		/* Secure disk: sendCommand reads one sector, whatever the record. */
		bool commandReadsSector = false;
	};

	BaseAPIEx_Sector(std::unique_ptr<CmdProtocal_Sector> framing, const ReadRules &rules);

	/* Puts a 32-byte sector key into the embedded record. */
	void setSectorKey(const unsigned char *key, size_t length);

private:
	uint64_t readLength(const ProtocalParam_Sector &param) const;
	/* One read of data-in into in (inLength: the bytes read). */
	COSRet readInto(DevHandle *device, const _cosDeviceContext *context,
			const CmdCryptParam *key, ProtocalParam_Sector *param, const CmdSet *reply,
			const ReceiveBuffer::Lease &in, size_t &inLength);

	CmdCryptParam sectorKey_;
	const ReadRules rules_;
	/* Data-in lands here. */
	ReceiveBuffer receive_;
};

#endif
