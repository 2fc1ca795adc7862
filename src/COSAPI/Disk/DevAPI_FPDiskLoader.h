/* Device API of a fingerprint disk running its boot loader: checks at
 * connect that the loader answers with its identity, reads the serial
 * number from flash, erases flash and writes firmware images in blocks of
 * 32 KiB, then starts the user firmware. Images are checked whole (present,
 * inside the flash) before anything is sent.
 *
 * The loader takes two or three images with their flash addresses; the
 * facade's firmware calls hand over one image without an address, so the
 * variadic slots refuse them and the typed entries below are the way in. */
#ifndef COSAPI_DISK_DEVAPI_FPDISKLOADER_H
#define COSAPI_DISK_DEVAPI_FPDISKLOADER_H

#include <cstdint>
#include <cstdio>

#include "COSAPI/API/DevAPI.h"

class BaseAPIEx_SimpleDisk;

/* One image and the flash address of its first byte. */
struct FPDiskImage {
	const unsigned char *data;
	uint64_t length;
	uint64_t address;
};

class DevAPI_FPDiskLoader : public DevAPI
{
public:
	static constexpr uint32_t kSupportedDevInfo = 0x8;

	explicit DevAPI_FPDiskLoader(BaseAPIEx_SimpleDisk *transport);
	~DevAPI_FPDiskLoader() override;

	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;
	/* Clears the user firmware; no arguments are read. */
	COSRet clearCOS(void *handle, void *context, ...) override;
	/* Refused (ARGUMENTBAD, nothing read): see downloadImages. */
	COSRet downloadCOS(void *handle, void *context, ...) override;
	/* Refused (ARGUMENTBAD, nothing read): see updateImages. */
	COSRet updateCOS(void *handle, void *context, ...) override;

	/* Writes three images without erasing, then starts the user firmware. */
	COSRet downloadImages(void *handle, void *context, const FPDiskImage (&images)[3]);
	/* Erases the update blocks, writes two images, starts the user
	 * firmware; progress (0 to 100) after each block when given. */
	COSRet updateImages(void *handle, void *context, const FPDiskImage (&images)[2],
			    COSAPI_ProgressCallback callback, void *user);

	COSRet handshake(void *handle, void *context);
	COSRet clearUserCOS(void *handle, void *context);
	COSRet eraseFlashData(void *handle, void *context, uint32_t address);
	COSRet downloadCOSFile(void *handle, void *context, const unsigned char *image,
			       uint64_t length, uint64_t address);
	COSRet switchToUserCOS(void *handle, void *context);

	/* The whole of an open file: a null buffer asks for its size; a short
	 * one is BUFFER_TOO_SMALL with the size; a file that yields fewer bytes
	 * than its size is RECEIVE_DATA_INVALID. */
	static COSRet readFileData(FILE *file, unsigned char *buffer, size_t *length);

private:
	/* Block writes of one image; done and total count the bytes of all
	 * images for the progress. */
	COSRet writeImage(void *handle, void *context, const FPDiskImage &image, uint64_t &done,
			  uint64_t total, COSAPI_ProgressCallback callback, void *user);
	COSRet write(void *handle, void *context, unsigned char command,
		     const unsigned char *parameters, size_t parameterLength,
		     const unsigned char *data, size_t dataLength);
	COSRet read(void *handle, void *context, unsigned char command,
		    const unsigned char *parameters, size_t parameterLength, size_t length,
		    unsigned char *out, size_t &outLength);

	BaseAPIEx_SimpleDisk *transport_;
};

#endif
