/* Framing of the HID key channel: APDUs, module frames, lock packets,
 * reader commands and raw bytes, without any prefix (the report layer of
 * BaseAPIEx_HIDKey adds the headers). */
#ifndef COSAPI_COMMANDCHANNEL_CMDPROTOCAL_HIDKEY_H
#define COSAPI_COMMANDCHANNEL_CMDPROTOCAL_HIDKEY_H

#include <cstdint>

#include "COSAPI/CommandChannel/CmdProtocal.h"

class CmdSetApdu;
class CmdSet_BinStream;
class CmdSet_LockModuleBin;
class CmdSet_Reader;
class CmdSet_SModule;
class CmdSet_SModuleBin;
class CmdSet_UKey;

class CmdProtocal_HIDKey : public CmdProtocal
{
public:
	CmdProtocal_HIDKey() = default;
	~CmdProtocal_HIDKey() override;

	/* The record is not consulted; key null = plain channel. */
	COSRet wrapCmd(const CmdCryptParam *key, ProtocalParam *param, const CmdSet *request,
		       unsigned char *out, size_t *outLength) override;
	/* Module frames are built once, straight into out. */
	COSRet wrapRequest(const CmdCryptParam *key, ProtocalParam *param, const CmdSet *request,
			   cosapi::crypto::SecretBytes &out) override;
	/* in/inLength: the joined reply. Every length field is checked against
	 * inLength; an inconsistent reply is RECEIVE_DATA_INVALID. */
	COSRet unwrapCmd(const CmdCryptParam *key, ProtocalParam *param, const unsigned char *in,
			 size_t inLength, CmdSet *reply) override;

	static uint16_t crc16_calc(const unsigned char *data, size_t length);

	static COSRet wrapCmd_UKey(const CmdSet_UKey *request, unsigned char *out,
				   size_t *outLength);
	/* UKeyEx and UKeyEx_LittleEndian: the set's own serializer. */
	static COSRet wrapCmd_UKeyEx(const CmdSetApdu *request, unsigned char *out,
				     size_t *outLength);
	static COSRet wrapCmd_UKeyEx_LittleEndian(const CmdSetApdu *request, unsigned char *out,
						  size_t *outLength);
	static COSRet wrapCmd_SModule(const CmdCryptParam *key, const CmdSet_SModule *request,
				      unsigned char *out, size_t *outLength);
	static COSRet wrapCmd_Reader(const CmdSet_Reader *request, unsigned char *out,
				     size_t *outLength);
	static COSRet wrapCmd_BinStream(const CmdSet_BinStream *request, unsigned char *out,
					size_t *outLength);
	static COSRet wrapCmd_SModuleBin(const CmdSet_SModuleBin *request, unsigned char *out,
					 size_t *outLength);
	static COSRet wrapCmd_LockModuleBin(const CmdSet_LockModuleBin *request,
					    unsigned char *out, size_t *outLength);

	static COSRet unwrapCmd_UKey(const unsigned char *in, size_t inLength, CmdSetApdu *reply);
	static COSRet unwrapCmd_UKeyEx(const unsigned char *in, size_t inLength,
				       CmdSetApdu *reply);
	static COSRet unwrapCmd_UKeyEx_LittleEndian(const unsigned char *in, size_t inLength,
						    CmdSetApdu *reply);
	static COSRet unwrapCmd_SModule(const CmdCryptParam *key, const unsigned char *in,
					size_t inLength, CmdSet_SModule *reply);
	static COSRet unwrapCmd_Reader(const unsigned char *in, size_t inLength,
				       CmdSet_Reader *reply);
	static COSRet unwrapCmd_BinStream(const unsigned char *in, size_t inLength,
					  CmdSet_BinStream *reply);
	static COSRet unwrapCmd_SModuleBin(const unsigned char *in, size_t inLength,
					   CmdSet_SModuleBin *reply);
	static COSRet unwrapCmd_LockModuleBin(const unsigned char *in, size_t inLength,
					      CmdSet_LockModuleBin *reply);
};

#endif
