/* The diagnostic capture store: each prepared image of a match-on-host
 * module as an 8-bit grey bitmap, sealed under the file keys, named by time,
 * counter and result ("%010ld_%05zu_%s.log"); the newest 1000 files of the
 * directory are kept. The images are raw fingerprints, so the store writes
 * nothing unless capture is switched on (the driver's configuration does).
 *
 * Also the image operations the modules prepare images with. */
#ifndef COSAPI_HOSTSTORE_LOCALSTORAGE_BMP_H
#define COSAPI_HOSTSTORE_LOCALSTORAGE_BMP_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "COSAPI/HostStore/LocalStorage.h"

class LocalStorage_BMP : public LocalStorage
{
public:
	static constexpr const char *FILE_EXT = "log";
	static constexpr size_t kKeepFiles = 1000;
	static constexpr uint32_t kBitsOffset = 1078;

	explicit LocalStorage_BMP(const std::string &directory);
	~LocalStorage_BMP() override;

	/* Off by default. */
	static void setCaptureEnabled(bool on);
	static bool captureEnabled();

	/* Names, writes (sealed when encrypt is set) and prunes; OK without
	 * writing while capture is off. */
	COSRet writeBmpWithRetString(COSRet code, size_t width, size_t height, const uint8_t *pixels,
				     bool encrypt);
	/* The same, named without a result. */
	COSRet writeBmpEx(size_t width, size_t height, const uint8_t *pixels, bool encrypt);
	/* A free path named with the result's name (null: without a result). */
	COSRet getRecordFilePath(const char *resultName, std::string &out) const;
	/* The bitmap of an 8-bit grey image, rows padded to 4 bytes. */
	static COSRet buildBmp(size_t width, size_t height, const uint8_t *pixels,
			       std::vector<uint8_t> &out);
	static COSRet validateRecordFileName(const char *name);
	COSRet removeOldFiles() const;
	static const char *getRetString(COSRet code);

	/* Transposition: target[i * h + c] = source[c * w + i]. */
	static COSRet rotateBmp(size_t width, size_t height, const uint8_t *source, uint8_t *target);
	/* Centred crop. */
	static COSRet crop_image(const uint8_t *source, uint8_t *target, size_t sw, size_t sh,
				 size_t tw, size_t th);
	/* Separable area-averaging rescale in 1/1024 pixel units; reductions by
	 * more than 3 and enlargements by more than 1024 are refused. */
	static COSRet resaleBmp(size_t sw, size_t sh, const uint8_t *source, size_t tw, size_t th,
				uint8_t *target);

private:
	COSRet writeCapture(const char *resultName, size_t width, size_t height,
			    const uint8_t *pixels, bool encrypt);
};

#endif
