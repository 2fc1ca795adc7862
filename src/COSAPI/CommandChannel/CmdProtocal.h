/* The framing of one device family: turns a command set into wire bytes and
 * a reply back into a command set. The sync-byte operations serve the serial
 * adapters, which find frame starts in a byte stream. */
#ifndef COSAPI_COMMANDCHANNEL_CMDPROTOCAL_H
#define COSAPI_COMMANDCHANNEL_CMDPROTOCAL_H

#include <cstddef>
#include <string>

#include "COSAPI/COSRet.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoSecretAllocator.h"

class CmdCryptParam;
class CmdSet;
class ProtocalParam;

class CmdProtocal
{
public:
	CmdProtocal() = default;
	virtual ~CmdProtocal();

	CmdProtocal(const CmdProtocal &) = delete;
	CmdProtocal &operator=(const CmdProtocal &) = delete;

	const std::string &getName() const { return name_; }

	/* NOT_SUPPORTED unless the family has sync bytes. */
	virtual COSRet getSyncByteLen(size_t *count);
	virtual COSRet checkSyncBytes(const unsigned char *data, size_t length);
	virtual COSRet checkSyncByte(unsigned char byte, size_t position);

	/* Null outLength is ARGUMENTBAD; null out asks for the length; a
	 * smaller *outLength is BUFFER_TOO_SMALL. */
	virtual COSRet wrapCmd(const CmdCryptParam *key, ProtocalParam *param,
			       const CmdSet *request, unsigned char *out, size_t *outLength) = 0;
	/* The same bytes as wrapCmd, into a vector sized to them (its contents
	 * replaced; wiped when it goes). No caller's buffer limits it. The
	 * default asks wrapCmd for the length, then wraps; framings that
	 * encipher build the bytes once. */
	virtual COSRet wrapRequest(const CmdCryptParam *key, ProtocalParam *param,
				   const CmdSet *request, cosapi::crypto::SecretBytes &out);
	/* wrapRequest for an adapter that bounds its requests (its exchange
	 * buffer): a request over limit bytes is BUFFER_TOO_SMALL. */
	COSRet wrapBounded(const CmdCryptParam *key, ProtocalParam *param, const CmdSet *request,
			   size_t limit, cosapi::crypto::SecretBytes &out);
	/* Fills the reply set's status and data; mapping the status is the
	 * caller's business. */
	virtual COSRet unwrapCmd(const CmdCryptParam *key, ProtocalParam *param,
				 const unsigned char *in, size_t inLength, CmdSet *reply) = 0;

private:
	std::string name_;
};

#endif
