/* The I/O dispatcher: enumeration over every registered kind, and connect,
 * disconnect, command and reset forwarded to the open device's transport. */
#include "COSAPI/DeviceIo/DeviceIo.h"

#include <cstring>
#include <memory>
#include <new>

#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/DevHandleTable.h"
#include "COSAPI/DeviceIo/DevRegistry.h"

using cosapi::deviceio::DevHandleTable;
using cosapi::deviceio::DevRegistry;

namespace {

/* Each enumerator writes into a buffer of this size. */
constexpr size_t kEnumBufferSize = 131072;
constexpr size_t kMaxPathLength = DEVIO_PATH_SIZE - 1;

/* A DevHandle with its own copy of the kind's entry points, so that the
 * handle stays usable if its kind is deleted or replaced while it is open. */
struct DevHandleRecord {
	DevHandle handle;
	DevFuncList funcs;
};

DevHandleRecord *recordOf(DevHandle *handle)
{
	return reinterpret_cast<DevHandleRecord *>(handle);
}

DeviceIoRet enumerate(void *ctx, DevEnumRecord *records, size_t *count)
{
	std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kEnumBufferSize]);
	if (!buffer)
		return DEVIO_HOST_MEMORY;
	const size_t capacity = records ? *count : 0;
	size_t total = 0;
	bool overflow = false;

	const auto slots = DevRegistry::instance().snapshot();
	for (const DevRegistry::Slot &slot : slots) {
		if (!slot.hasFuncs || !slot.funcs.EnumDevice)
			continue;
		std::memset(buffer.get(), 0, kEnumBufferSize);
		size_t length = kEnumBufferSize;
		size_t found = 0;
		if (slot.funcs.EnumDevice(ctx, reinterpret_cast<char *>(buffer.get()), &length,
					  &found) != DEVIO_OK)
			continue; /* a failing kind contributes nothing */
		if (found == 0)
			continue;
		if (length == 0)
			return DEVIO_DEVNAME_PARSE_FAIL;

		/* The paths follow each other, each ended by a NUL, within the
		 * length the enumerator reported. */
		const size_t used = length < kEnumBufferSize ? length : kEnumBufferSize;
		cosapi::ByteReader reader(buffer.get(), kEnumBufferSize);
		for (size_t i = 0; i < found; ++i) {
			if (i > 0 && reader.offset() >= used)
				return DEVIO_DEVNAME_PARSE_FAIL;
			size_t pathLength = 0;
			uint8_t byte = 0;
			while (reader.peek(pathLength, byte) && byte != 0)
				++pathLength;
			if (!reader.peek(pathLength, byte))
				return DEVIO_DEVNAME_PARSE_FAIL; /* no terminating NUL */
			const uint8_t *path = nullptr;
			reader.view(pathLength, path);
			reader.skip(1);
			if (records) {
				if (total >= capacity) {
					overflow = true;
				} else {
					if (pathLength > kMaxPathLength)
						return DEVIO_DEVNAME_TOO_LONG;
					DevEnumRecord &record = records[total];
					record.devType = slot.code;
					std::memset(record.path, 0, sizeof(record.path));
					std::memcpy(record.path, path, pathLength);
				}
			}
			total++;
		}
	}
	*count = total;
	return overflow ? DEVIO_BUFFER_TOO_SMALL : DEVIO_OK;
}

} /* namespace */

extern "C" {

DeviceIoRet DeviceIo_EnumDevice_Ex(void *ctx, DevEnumRecord *records, size_t *count)
{
	if (!count)
		return DEVIO_ARGUMENTBAD;
	try {
		return enumerate(ctx, records, count);
	} catch (const std::bad_alloc &) {
		return DEVIO_HOST_MEMORY;
	} catch (...) {
		return DEVIO_UNKOWN;
	}
}

DeviceIoRet DeviceIo_Connect_Ex(const DevEnumRecord *record, _deviceContext *ctx,
				DevHandle **handle)
{
	if (handle)
		*handle = nullptr;
	if (!record || !handle)
		return DEVIO_ARGUMENTBAD;

	DevRegistry::Slot slot;
	if (!DevRegistry::instance().find(record->devType, slot))
		return DEVIO_DEVTYPE_INVALID;
	if (!slot.hasFuncs || !slot.funcs.Connect)
		return DEVIO_DEV_FUNC_INVALID;

	std::unique_ptr<DevHandleRecord> made(new (std::nothrow) DevHandleRecord());
	if (!made)
		return DEVIO_HOST_MEMORY;
	/* The path is passed on NUL-terminated, whatever the record holds. */
	char path[DEVIO_PATH_SIZE];
	std::memcpy(path, record->path, sizeof(path));
	path[sizeof(path) - 1] = 0;
	DeviceIoRet result = slot.funcs.Connect(path, ctx, &made->handle.transportHandle);
	if (result != DEVIO_OK)
		return result;
	made->funcs = slot.funcs;
	made->handle.devType = record->devType;
	made->handle.funcs = &made->funcs;
	try {
		DevHandleTable::instance().add(&made->handle);
	} catch (const std::bad_alloc &) {
		if (slot.funcs.DisConnect)
			(void)slot.funcs.DisConnect(made->handle.transportHandle, ctx);
		return DEVIO_HOST_MEMORY;
	}
	*handle = &made.release()->handle;
	return DEVIO_OK;
}

DeviceIoRet DeviceIo_DisConnect_Ex(DevHandle *handle, _deviceContext *ctx)
{
	if (!handle)
		return DEVIO_ARGUMENTBAD;
	/* Waits for the commands inside the transport; refuses a handle that
	 * is not open or is already being closed. */
	DevHandleTable &table = DevHandleTable::instance();
	if (!table.beginClose(handle))
		return DEVIO_ARGUMENTBAD;
	if (!handle->funcs || !handle->funcs->DisConnect) {
		table.cancelClose(handle);
		return DEVIO_DEV_FUNC_INVALID;
	}
	DeviceIoRet result = handle->funcs->DisConnect(handle->transportHandle, ctx);
	if (result != DEVIO_OK) {
		table.cancelClose(handle); /* the handle stays for another attempt */
		return result;
	}
	table.remove(handle);
	delete recordOf(handle);
	return DEVIO_OK;
}

DeviceIoRet DeviceIo_SendCmd_Ex(DevHandle *handle, _deviceContext *ctx,
				const unsigned char *request, size_t requestLength,
				unsigned char *reply, size_t *replyLength)
{
	if (!handle)
		return DEVIO_ARGUMENTBAD;
	/* Held until the transport returns, so a close waits for it. */
	DevHandleTable::Call call(handle);
	if (!call.ok())
		return DEVIO_ARGUMENTBAD;
	if (!handle->funcs || !handle->funcs->SendCmd)
		return DEVIO_DEV_FUNC_INVALID;
	return handle->funcs->SendCmd(handle->transportHandle, ctx, request, requestLength, reply,
				      replyLength);
}

DeviceIoRet DeviceIo_Reset_Ex(DevHandle *handle, _deviceContext *ctx, unsigned char *reply,
			      size_t *replyLength)
{
	if (!handle)
		return DEVIO_ARGUMENTBAD;
	DevHandleTable::Call call(handle);
	if (!call.ok())
		return DEVIO_ARGUMENTBAD;
	if (!handle->funcs || !handle->funcs->Reset)
		return DEVIO_DEV_FUNC_INVALID;
	return handle->funcs->Reset(handle->transportHandle, ctx, reply, replyLength);
}

DeviceIoRet DeviceIo_AddUserDeviceType(uint32_t code, const DevFuncList *funcs)
{
	try {
		return DevRegistry::instance().addUserKind(code, funcs);
	} catch (...) {
		return DEVIO_HOST_MEMORY;
	}
}

DeviceIoRet DeviceIo_GetUserDevFuncList(uint32_t code, DevFuncList *out)
{
	return DevRegistry::instance().getUserKind(code, out);
}

DeviceIoRet DeviceIo_DeleteUserDeviceType(uint32_t code)
{
	return DevRegistry::instance().deleteUserKind(code);
}

} /* extern "C" */
