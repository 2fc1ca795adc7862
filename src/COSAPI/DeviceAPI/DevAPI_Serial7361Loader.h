/* Device API of the 7361 chip's boot ROM on a serial port: programs the
 * chip's flash (boot configuration record, erase, 2,048-byte chunks, the
 * chip's SHA-256 of what it holds, a configuration routine run in the
 * chip's memory and its success marker, reset), reports the ROM's version
 * text and switches the ROM's baud rate.
 *
 * State: the transport (not owned) and the download base address. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_SERIAL7361LOADER_H
#define COSAPI_DEVICEAPI_DEVAPI_SERIAL7361LOADER_H

#include <cstdint>
#include <vector>

#include "COSAPI/API/DevAPI.h"

class BaseAPIEx_Serial7361;

class DevAPI_Serial7361Loader : public DevAPI
{
public:
	explicit DevAPI_Serial7361Loader(BaseAPIEx_Serial7361 *transport);
	~DevAPI_Serial7361Loader() override;

	/* The ROM's version text (0x8000). */
	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;
	/* image, length, callback, user pointer. */
	COSRet downloadCOS(void *handle, void *context, ...) override;
	/* The baud rates of the ROM's table only; the host port keeps its
	 * settings. */
	COSRet switchSerialParameter(void *handle, void *context, uint32_t baudRate,
				     unsigned char flowControl, unsigned char dataBits,
				     unsigned char parity, unsigned char stopBits) override;
	COSRet sendCommand(void *handle, void *context, ...) override;
	/* 2: raw bytes; nothing else. */
	COSRet sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type, ...) override;
	/* The chip address the next download erases and programs from. */
	COSRet setBaseAddress(void *handle, void *context, uint32_t address) override;

	COSRet downloadCOSFile(void *handle, void *context, const unsigned char *image,
			       size_t length, COSAPI_ProgressCallback callback, void *user);

	uint32_t baseAddress() const { return baseAddress_; }

private:
	/* One command with its own time-out; the reply data is copied to
	 * replyData. */
	COSRet command(void *handle, const void *context, uint64_t timeoutMs, uint8_t opcode,
		       uint16_t offset, uint16_t asked, const unsigned char *data, size_t length,
		       std::vector<unsigned char> &replyData);
	/* A command whose reply must carry no data. */
	COSRet confirmed(void *handle, const void *context, uint64_t timeoutMs, uint8_t opcode,
			 uint16_t offset, const unsigned char *data, size_t length);
	COSRet set_base_address(void *handle, const void *context, uint16_t base);
	COSRet write_memory(void *handle, const void *context, uint16_t offset,
			    const unsigned char *data, size_t length);
	COSRet bulk_page_erase(void *handle, const void *context, uint16_t offset, uint32_t pages);
	COSRet bulk_program_data(void *handle, const void *context, uint16_t offset,
				 const unsigned char *data, size_t length);
	COSRet sha256_verify(void *handle, const void *context, uint32_t start, uint32_t length,
			     std::vector<unsigned char> &digest);
	COSRet config_enable(void *handle, const void *context, uint16_t offset);
	COSRet config_enable_verify(void *handle, const void *context, uint16_t offset);
	COSRet soft_reset(void *handle, const void *context);

	BaseAPIEx_Serial7361 *transport_;
	uint32_t baseAddress_;
};

#endif
