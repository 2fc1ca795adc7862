/* Entry points of the SCSI generic transport and its common enumerator. */
#include "COSAPI/DeviceIo/MassStorage.h"
#include "COSAPI/DeviceIo/TransportEntry.h"

#include <memory>
#include <new>

#include "COSAPI/DeviceIo/CommUtility/Seams.h"
#include "COSAPI/DeviceIo/MassStorageDevice.h"
#include "COSAPI/DeviceIo/MassStorageScan.h"
#include "COSAPI/DeviceIo/MassStorageWire.h"

using cosapi::massstorage::MassStorageDevice;

extern "C" {

DeviceIoRet MassStorage_Inner_EnumDevice_Ex(MassStorage_ValidatorFunc validator, void *ctx,
					    char *buffer, size_t *length, size_t *count)
{
	(void)ctx;
	return cosapi::deviceio::guardEntry([&]() -> DeviceIoRet {
		// The SCSI devices directory goes through seam::sysPath before the scan, and each entry
		// found there is offered to the kind's validator.
		const std::string directory = cosapi::seam::sysPath(cosapi::massstorage::kScsiDevicesDir);
		return cosapi::massstorage::MassStorage_Inner_ScanDevice(directory.c_str(), validator,
									 buffer, length, count);
	});
}

DeviceIoRet MassStorage_Connect_Ex(const char *path, _deviceContext *ctx, void **device)
{
	(void)ctx;
	// Only the path selects the device; the context is ignored here, as in disconnect and reset.
	return cosapi::deviceio::connectTransport<MassStorageDevice>(path, device);
}

DeviceIoRet MassStorage_DisConnect_Ex(void *device, _deviceContext *ctx)
{
	(void)ctx;
	if (!device)
		return DEVIO_ARGUMENTBAD;
	// device must be the pointer a successful connect produced. It is deleted here and must not be
	// used afterwards.
	delete static_cast<MassStorageDevice *>(device);
	return DEVIO_OK;
}

DeviceIoRet MassStorage_SendCmd_Ex(void *device, _deviceContext *ctx, const unsigned char *input,
				   size_t inputLength, unsigned char *output, size_t *outputLength)
{
	if (!device)
		return DEVIO_ARGUMENTBAD;
	// sendCmd receives the context, so its mode and time-out apply to each exchange.
	return cosapi::deviceio::guardEntry([&]() -> DeviceIoRet {
		return static_cast<MassStorageDevice *>(device)->sendCmd(ctx, input, inputLength,
									 output, outputLength);
	});
}

DeviceIoRet MassStorage_Reset_Ex(void *device, _deviceContext *ctx, unsigned char *reply,
				 size_t *replyLength)
{
	(void)device;
	(void)ctx;
	(void)reply;
	(void)replyLength;
	// Reset does nothing on this transport and always reports success, leaving reply and
	// replyLength unwritten.
	return DEVIO_OK;
}

} /* extern "C" */
