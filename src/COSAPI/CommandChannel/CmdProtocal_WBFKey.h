/* Framing of the vendor-class USB (WBF) channel: module frames, APDUs and
 * raw bytes behind the "KRVN" tag, and bare lock packets. */
#ifndef COSAPI_COMMANDCHANNEL_CMDPROTOCAL_WBFKEY_H
#define COSAPI_COMMANDCHANNEL_CMDPROTOCAL_WBFKEY_H

#include <cstdint>
#include <vector>

#include "COSAPI/CommandChannel/CmdProtocal.h"

/* These are declared, not defined, here because the static helpers below take each set type only
   by pointer, so no complete type is needed. */
class CmdSetApdu;
class CmdSet_BinStream;
class CmdSet_LockModule;
class CmdSet_LockModuleBin;
class CmdSet_PureBinStream;
class CmdSet_SModule;
class CmdSet_SModuleBin;
class CmdSet_UKeyBin;
class ProtocalParam_WBFKey;

/* The two virtual entry points serve CmdProtocal callers, while each static helper is tied by its
   parameter types to one concrete set type. */
class CmdProtocal_WBFKey : public CmdProtocal
{
public:
	CmdProtocal_WBFKey() = default;
	~CmdProtocal_WBFKey() override;

	/* param must be a ProtocalParam_WBFKey (or null); key null = plain. */
	COSRet wrapCmd(const CmdCryptParam *key, ProtocalParam *param, const CmdSet *request,
		       unsigned char *out, size_t *outLength) override;
	COSRet unwrapCmd(const CmdCryptParam *key, ProtocalParam *param, const unsigned char *in,
			 size_t inLength, CmdSet *reply) override;

	/* Builds the bytes once, straight into out. */
	COSRet wrapRequest(const CmdCryptParam *key, ProtocalParam *param, const CmdSet *request,
			   cosapi::crypto::SecretBytes &out) override;

	/* This computes a 16-bit checksum over length bytes of data, and as a static member it needs
	   no framing object. */
	static uint16_t crc16_calc(const unsigned char *data, size_t length);

	/* The lock helpers take neither a key nor a param, so the request alone decides the packet
	   bytes. */
	static COSRet wrapCmd_LockModule(const CmdSet_LockModule *request, unsigned char *out,
					 size_t *outLength);
	static COSRet wrapCmd_LockModuleBin(const CmdSet_LockModuleBin *request,
					    unsigned char *out, size_t *outLength);

	/* Of the unwrap helpers, only unwrapCmd_SModule and unwrapCmd_UartUKeyEx receive a key. The
	   rest read the reply with param alone, or, like the pure and lock ones, with the received
	   bytes alone. */
	static COSRet unwrapCmd_UKeyEx(const ProtocalParam_WBFKey *param, const unsigned char *in,
				       size_t inLength, CmdSetApdu *reply);
	static COSRet unwrapCmd_BinStream(const ProtocalParam_WBFKey *param,
					  const unsigned char *in, size_t inLength,
					  CmdSet_BinStream *reply);
	static COSRet unwrapCmd_SModuleBin(const ProtocalParam_WBFKey *param,
					   const unsigned char *in, size_t inLength,
					   CmdSet_SModuleBin *reply);
	static COSRet unwrapCmd_SModule(const CmdCryptParam *key, const ProtocalParam_WBFKey *param,
					const unsigned char *in, size_t inLength,
					CmdSet_SModule *reply);
	/* No param is passed here, since the reply is taken from the received bytes with no framing
	   settings. */
	static COSRet unwrapCmd_PureBinStream(const unsigned char *in, size_t inLength,
					      CmdSet_PureBinStream *reply);
	static COSRet unwrapCmd_UartUKeyEx(const CmdCryptParam *key,
					   const ProtocalParam_WBFKey *param,
					   const unsigned char *in, size_t inLength,
					   CmdSetApdu *reply);
	static COSRet unwrapCmd_LockModule(const unsigned char *in, size_t inLength,
					   CmdSet_LockModule *reply);
	static COSRet unwrapCmd_LockModuleBin(const unsigned char *in, size_t inLength,
					      CmdSet_LockModuleBin *reply);
};

#endif
