/* Device management interface: information, initialisation, firmware
 * maintenance and raw commands. Every operation but getSupportedDevInfo
 * takes the connection's DevHandle and the caller's _cosDeviceContext
 * (may be null) as opaque pointers first. */
#ifndef COSAPI_API_DEVAPI_H
#define COSAPI_API_DEVAPI_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/COSAPIType.h"

class DevAPI
{
public:
	DevAPI() = default;
	virtual ~DevAPI();

	DevAPI(const DevAPI &) = delete;
	DevAPI &operator=(const DevAPI &) = delete;

	/* The _COSAPI_DevInfo request flags the class can fill. */
	virtual COSRet getSupportedDevInfo(uint32_t *mask) = 0;
	virtual COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
				     _COSAPI_DevInfo *info) = 0;
	virtual COSRet formatDevice(void *handle, void *context, unsigned char mode,
				    const unsigned char *data, size_t length);
	virtual COSRet signWithSM2(void *handle, void *context, const unsigned char *data,
				   size_t length, unsigned char *signature, size_t *signatureLength);
	/* Runs at connect, with the device path; the base does nothing. */
	virtual COSRet initdevice(void *handle, void *context, const unsigned char *path,
				  size_t length);
	/* Runs at disconnect; the base closes the I/O handle. An override must
	 * close it the same way after its own work: nothing else does. */
	virtual COSRet uninitdevice(void *handle, void *context);
	/* Variadic operations read, in order:
	 *   clearCOS:    nothing
	 *   downloadCOS: image (const unsigned char *), length (size_t),
	 *                COSAPI_ProgressCallback, user pointer
	 *   updateCOS:   as downloadCOS, then an int selector (1)
	 *   toLoader:    two unsigned long values, then an int selector (1 or 3)
	 *   externalAuth: one unsigned long, or unsigned char, data, size_t,
	 *                data, size_t, as the class defines
	 *   writeISO:    unsigned long, data, size_t
	 *   readISO:     unsigned long, output, size_t *
	 *   writeSN:     data, size_t
	 *   sendCommand: request, size_t, reply, size_t * (in/out)
	 *   sendCommandEx: after the command-set type, as sendCommand
	 * A class that does not know a selector answers ARGUMENTBAD. */
	virtual COSRet clearCOS(void *handle, void *context, ...);
	virtual COSRet downloadCOS(void *handle, void *context, ...);
	virtual COSRet updateCOS(void *handle, void *context, ...);
	virtual COSRet toLoader(void *handle, void *context, ...);
	virtual COSRet getChallenge(void *handle, void *context, unsigned char *challenge,
				    size_t *length);
	virtual COSRet externalAuth(void *handle, void *context, ...);
	virtual COSRet writeISO(void *handle, void *context, ...);
	virtual COSRet readISO(void *handle, void *context, ...);
	virtual COSRet writeSN(void *handle, void *context, ...);
	virtual COSRet switchSerialParameter(void *handle, void *context, uint32_t baudRate,
					     unsigned char flowControl, unsigned char dataBits,
					     unsigned char parity, unsigned char stopBits);
	virtual COSRet setCommCryptKey(void *handle, void *context, const unsigned char *key,
				       size_t length);
	virtual COSRet importCommCryptKey(void *handle, void *context, const unsigned char *key,
					  size_t length);
	virtual COSRet sendCommand(void *handle, void *context, ...);
	virtual COSRet sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type, ...);
	virtual COSRet shuffle(void *handle, void *context);
	virtual COSRet setUSBSelectiveSuspend(void *handle, void *context, uint64_t idleMs);
	virtual COSRet setBaseAddress(void *handle, void *context, uint32_t address);
	virtual COSRet controlLED(void *handle, void *context, uint32_t first, uint32_t second);

protected:
	/* The first steps of getDeviceInfo: no info record is ARGUMENTBAD, a
	 * flag outside getSupportedDevInfo's mask NOT_SUPPORTED. */
	COSRet requestedInfoSupported(uint32_t flags, const _COSAPI_DevInfo *info);
	/* The same after the API's own objects: no transport is BASEAPI_INVALID,
	 * no status parser (or the marker that stands for it) RECVPARSER_INVALID. */
	COSRet infoRequestReady(const void *transport, const void *parser, uint32_t flags,
				const _COSAPI_DevInfo *info);
};

#endif
