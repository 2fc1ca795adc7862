/* Disk API of the VERIN fingerprint disk: locking only, one module frame
 * over HID. The other operations answer NOT_SUPPORTED. */
#ifndef COSAPI_DISK_DISKAPI_FPDISKVERIN_H
#define COSAPI_DISK_DISKAPI_FPDISKVERIN_H

#include <memory>

#include "COSAPI/API/DiskAPI.h"
#include "COSAPI/CommandChannel/RecvParser_SKF.h"
#include "COSAPI/Disk/VerinLink.h"

class BaseAPIEx_HIDKey;

class DiskAPI_FPDiskVERIN : public DiskAPI
{
public:
	explicit DiskAPI_FPDiskVERIN(BaseAPIEx_HIDKey *transport);
	/* With the status-parser object given (null: none). */
	DiskAPI_FPDiskVERIN(BaseAPIEx_HIDKey *transport, std::unique_ptr<RecvParser_SKF> parser);
	~DiskAPI_FPDiskVERIN() override;

	/* The disk has one protected partition: lun is not read. */
	COSRet lockDisk(void *handle, void *context, uint64_t lun) override;

private:
	VerinLink link_;
	std::unique_ptr<RecvParser_SKF> parser_;
};

#endif
