/* Enumeration, connection and disconnection, and the device-type lookups. */
#include <cstring>
#include <memory>
#include <new>

#include "COSAPI/BaseAPIEx.h"
#include "COSAPI/COSAPI.h"
#include "COSAPI/COSCommon.h"
#include "COSAPI/Factory/COSFactory.h"
#include "COSAPI/Factory/COSInstance.h"

// This library-wide setting is written only by COSAPI_SetLibraryConfigure. Nothing in this file
// reads it.
int32_t g_COSAPI_LibConfigure = 0;

namespace {

// This is the capacity of the record buffer handed to the I/O layer. found starts at this value
// and comes back as the number actually filled.
constexpr size_t kMaxDevices = 256;
/* Room for the longest type list of a device kind. */
constexpr size_t kMaxTypesPerDevice = 32;

/* The device types a found device may run. A device kind without a list
 * (a kind the I/O layer knows but the library serves under no device type)
 * contributes nothing rather than failing the whole enumeration. */
COSRet typesOf(const DevEnumRecord &device, _COSAPI_COSTYPE *costypes, size_t &count)
{
	// count is in/out. On entry it is the capacity of costypes, which is null during the counting
	// pass. On return it is the number of types.
	count = kMaxTypesPerDevice;
	COSRet ret = COSFactory::cosTypesFromDevType(static_cast<_DEV_DEVTYPE>(device.devType),
						     costypes, &count);
	// An unsupported device type adds zero entries, so the enumeration is not aborted.
	if (ret == COS_DEV_TYPE_UNSUPPORT) {
		count = 0;
		return COS_OK;
	}
	return ret;
}

// Copies at most min(fromSize, sizeof(to) - 1) characters, stopping early at a NUL. It then
// zero-fills the rest, so to is always terminated. For example, with a 300-byte source and a
// 256-byte target, at most 255 characters are copied.
void copyPath(char (&to)[COSAPI_PATH_SIZE], const char *from, size_t fromSize)
{
	const size_t n = strnlen(from, fromSize < sizeof(to) ? fromSize : sizeof(to) - 1);
	std::memcpy(to, from, n);
	std::memset(to + n, 0, sizeof(to) - n);
}

// Works in two passes. The first pass counts the types of every found device. The second pass
// writes one element per type. When elements is null, only the count is reported. When *count is
// too small, the needed total is stored.
COSRet enumDevice(void *context, _COSAPI_ENUM_ELEMENT *elements, size_t *count)
{
	if (!count)
		return COS_ARGUMENTBAD;

	// The nothrow form of new turns an allocation failure into COS_HOST_MEMORY instead of an
	// exception.
	std::unique_ptr<DevEnumRecord[]> devices(new (std::nothrow) DevEnumRecord[kMaxDevices]);
	if (!devices)
		return COS_HOST_MEMORY;
	size_t found = kMaxDevices;
	DeviceIoRet ioRet = DeviceIo_EnumDevice_Ex(context, devices.get(), &found);
	if (ioRet != DEVIO_OK)
		return COSCommon_DeviceIoRetConvert(ioRet);
	if (found == 0) {
		*count = 0;
		return COS_OK;
	}

	size_t total = 0;
	for (size_t i = 0; i < found; ++i) {
		size_t n = 0;
		// Passing a null costypes asks only how many types there are.
		COSRet ret = typesOf(devices[i], nullptr, n);
		if (ret != COS_OK)
			return ret;
		total += n;
	}
	if (!elements) {
		*count = total;
		return COS_OK;
	}
	// The required total comes back in *count, so the caller can allocate and call again.
	if (*count < total) {
		*count = total;
		return COS_BUFFER_TOO_SMALL;
	}

	size_t written = 0;
	// Example: device 0 has two types and device 1 has one. The elements are then (type0, path0),
	// (type1, path0), (type2, path1), and *count becomes 3.
	for (size_t i = 0; i < found; ++i) {
		_COSAPI_COSTYPE costypes[kMaxTypesPerDevice];
		size_t n = 0;
		COSRet ret = typesOf(devices[i], costypes, n);
		if (ret != COS_OK)
			return ret;
		// The written < total bound keeps the second pass inside the space counted by the first,
		// even if a device reports more types this time.
		for (size_t k = 0; k < n && written < total; ++k) {
			_COSAPI_ENUM_ELEMENT &element = elements[written++];
			element.costype = costypes[k];
			copyPath(element.path, devices[i].path, sizeof(devices[i].path));
		}
	}
	*count = written;
	return COS_OK;
}

// The steps run in order: map costype to a device type, build an I/O record, connect, create the
// context, then run initdevice. Any failure after connecting undoes the connection and frees the
// context, so *out is set only on success.
COSRet connect(const _COSAPI_ENUM_ELEMENT *element, const _cosDeviceContext *cosContext,
	       _COSAPIContext **out)
{
	if (!element || !out)
		return COS_ARGUMENTBAD;

	_DEV_DEVTYPE devType = 0;
	COSRet ret = COSFactory::devTypeFromCOSType(element->costype, &devType);
	if (ret != COS_OK)
		return ret;

	DevEnumRecord record;
	record.devType = static_cast<uint32_t>(devType);
	copyPath(record.path, element->path, sizeof(element->path));
	_cosDeviceContext local;
	// local is built from the caller's cosContext, and the I/O context is derived from local.
	BaseAPIEx::init_cosctx(cosContext, &local);
	_deviceContext ioContext;
	BaseAPIEx::init_devctx(&local, &ioContext);

	DevHandle *handle = nullptr;
	DeviceIoRet ioRet = DeviceIo_Connect_Ex(&record, &ioContext, &handle);
	if (ioRet != DEVIO_OK)
		return COSCommon_DeviceIoRetConvert(ioRet);

	_COSAPIContext *context = nullptr;
	ret = COSAPI_Inner_InitContext(&context, handle, element->costype);
	if (ret == COS_OK) {
		DevAPI *devAPI = context->instance ? context->instance->devAPI() : nullptr;
		if (!devAPI) {
			ret = COS_NOT_SUPPORTED;
		} else {
			try {
				// initdevice receives the record's path as raw bytes, using the full array size
				// rather than the string length.
				ret = devAPI->initdevice(
					handle, &local,
					reinterpret_cast<const unsigned char *>(record.path),
					sizeof(record.path));
			} catch (const std::bad_alloc &) {
				ret = COS_HOST_MEMORY;
			} catch (...) {
				ret = COS_UNKOWN;
			}
		}
	}
	if (ret != COS_OK) {
		// The I/O context is rebuilt from local before disconnecting, so the disconnect uses local
		// as it stands after initdevice.
		BaseAPIEx::init_devctx(&local, &ioContext);
		DeviceIo_DisConnect_Ex(handle, &ioContext);
		COSAPI_Inner_FreeContext(context);
		return ret;
	}
	*out = context;
	return COS_OK;
}

// The order matters. Workers stop first, uninitdevice closes the device, and only then is the
// context freed. With no device API, the result is COS_NOT_SUPPORTED, but the context is still
// freed.
COSRet disconnect(_COSAPIContext *context, const _cosDeviceContext *cosContext)
{
	if (!context)
		return COS_ARGUMENTBAD;
	_cosDeviceContext local;
	BaseAPIEx::init_cosctx(cosContext, &local);

	COSRet ret = COS_NOT_SUPPORTED;
	DevAPI *devAPI = context->instance ? context->instance->devAPI() : nullptr;
	/* No worker may outlive the handle that uninitdevice closes. */
	if (context->instance) {
		try {
			// Exceptions from stopWorkers are swallowed so that uninitdevice and the free still
			// run.
			context->instance->stopWorkers(context->deviceHandle, &local);
		} catch (...) {
		}
	}
	if (devAPI) {
		try {
			ret = devAPI->uninitdevice(context->deviceHandle, &local);
		} catch (const std::bad_alloc &) {
			ret = COS_HOST_MEMORY;
		} catch (...) {
			ret = COS_UNKOWN;
		}
	}
	/* The context goes whatever the result; a device whose uninitdevice
	 * failed stays open in the I/O layer. */
	COSAPI_Inner_FreeContext(context);
	return ret;
}

} /* namespace */

extern "C" {

// The extern "C" entry points turn C++ exceptions into return codes, so none of them cross the C
// boundary.
COSRet COSAPI_EnumDevice(void *context, _COSAPI_ENUM_ELEMENT *elements, size_t *count)
{
	try {
		return enumDevice(context, elements, count);
	} catch (const std::bad_alloc &) {
		return COS_HOST_MEMORY;
	} catch (...) {
		return COS_UNKOWN;
	}
}

COSRet COSAPI_Connect(const _COSAPI_ENUM_ELEMENT *element, _cosDeviceContext *cosContext,
		      _COSAPIContext **context)
{
	try {
		return connect(element, cosContext, context);
	} catch (const std::bad_alloc &) {
		return COS_HOST_MEMORY;
	} catch (...) {
		return COS_UNKOWN;
	}
}

// disconnect already catches exceptions around stopWorkers and uninitdevice.
COSRet COSAPI_DisConnect(_COSAPIContext *context, _cosDeviceContext *cosContext)
{
	return disconnect(context, cosContext);
}

COSRet COSAPI_DevTypeFromCOSType(_COSAPI_COSTYPE costype, _DEV_DEVTYPE *devType)
{
	return COSFactory::devTypeFromCOSType(costype, devType);
}

COSRet COSAPI_COSTypesFromDevType(_DEV_DEVTYPE devType, _COSAPI_COSTYPE *costypes,
				  size_t *count)
{
	return COSFactory::cosTypesFromDevType(devType, costypes, count);
}

COSRet COSAPI_SetLibraryConfigure(int32_t value)
{
	g_COSAPI_LibConfigure = value;
	return COS_OK;
}

} /* extern "C" */
