/*
 * Base bodies of the transport adapter: a device-lock hook that does nothing and returns COS_OK,
 * and two context copiers that reject a null target and then zero it or copy into it.
 */
#include "COSAPI/BaseAPIEx.h"

#include <cstring>

#include "COSAPI/CommandChannel/CmdProtocal.h"

BaseAPIEx::BaseAPIEx() = default;

BaseAPIEx::~BaseAPIEx() = default;

COSRet BaseAPIEx::initCommunicateMutex(const unsigned char *, size_t)
{
	return COS_OK;
}

COSRet BaseAPIEx::init_devctx(const _cosDeviceContext *source, _deviceContext *target)
{
	if (!target)
		return COS_ARGUMENTBAD;
	// Zeroing first leaves every field that is not copied below at zero.
	std::memset(target, 0, sizeof(*target));
	if (!source)
		return COS_OK;
	target->mode = source->mode;
	target->option = source->option;
	target->value = source->value;
	target->flag = source->flag;
	target->serial = source->serial;
	target->hasTimeout = source->hasTimeout;
	target->timeout = source->timeout;
	target->flag2 = source->flag2;
	target->hasLun = source->hasLun;
	target->lun = source->lun;
	// extra is copied at the target's size, so both records must declare it with the same length.
	std::memcpy(target->extra, source->extra, sizeof(target->extra));
	return COS_OK;
}

COSRet BaseAPIEx::init_cosctx(const _cosDeviceContext *source, _cosDeviceContext *target)
{
	if (!target)
		return COS_ARGUMENTBAD;
	if (!source)
		std::memset(target, 0, sizeof(*target));
	else
		*target = *source;
	return COS_OK;
}
