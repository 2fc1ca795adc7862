/*
 * Implements the image-module operations once over an ImageModuleLink. Each public call checks the
 * link and marker and builds a context with its own time-out where one applies. It then goes
 * through run, which composes the request, exchanges it, maps the module status and can copy the
 * reply data out. deliver hands that data to the caller's buffer or reports its size. The Profile
 * switches kind-4 images, sensor parameters and calibration's own context, and subclasses may act
 * just before an abort through beforeAbort.
 */
#include "COSAPI/FingerprintAPI/FPAPI_ImageModule.h"

#include <cstring>

#include "COSAPI/BaseAPIEx.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/RecvParser_SModule.h"
#include "COSAPI/FingerprintAPI/ImageModuleWire.h"

using namespace cosapi::imagewire;

FPAPI_ImageModule::FPAPI_ImageModule(std::unique_ptr<ImageModuleLink> link, const Profile &profile)
	: link_(std::move(link)), marker_(new uint8_t(0)), profile_(profile)
{
}

FPAPI_ImageModule::~FPAPI_ImageModule() = default;

COSRet FPAPI_ImageModule::checkObjects() const
{
	if (!link_ || !link_->present())
		return COS_BASEAPI_INVALID;
	if (!marker_)
		return COS_RECVPARSER_INVALID;
	return COS_OK;
}

const _cosDeviceContext *FPAPI_ImageModule::timed(const void *caller, uint64_t ms,
						  _cosDeviceContext &local)
{
	// The caller's context is copied first. hasTimeout is then forced on, so the fixed time-out
	// overrides whatever the caller set.
	BaseAPIEx::init_cosctx(static_cast<const _cosDeviceContext *>(caller), &local);
	local.hasTimeout = 1;
	local.timeout = ms;
	return &local;
}

COSRet FPAPI_ImageModule::run(void *handle, const _cosDeviceContext *context, uint8_t code,
			      const uint8_t *data, size_t length, std::vector<uint8_t> *replyData)
{
	CmdSet_SModule request;
	// A compose failure is returned before anything is sent.
	COSRet ret = request.compose(code, data, length);
	if (ret != COS_OK)
		return ret;
	CmdSet_SModule reply;
	// Reply buffers are prepared only when data is wanted back.
	if (replyData) {
		ret = reply.resetInData();
		if (ret != COS_OK)
			return ret;
	}
	ret = link_->exchange(handle, context, request, reply);
	if (ret != COS_OK)
		return ret;
	// A completed exchange can still fail on the module's status word, which is mapped to a COSRet
	// here.
	ret = RecvParser_SModule::receiveData2COSRet(reply.getStatus());
	if (ret != COS_OK)
		return ret;
	if (replyData) {
		const size_t n = reply.getResponseLength();
		const unsigned char *bytes = reply.getResponseData();
		// A length beyond the response capacity, or a non-zero length with no data, is refused.
		if (n > CmdSet::kResponseCapacity || (n && !bytes))
			return COS_RECEIVE_DATA_INVALID;
		replyData->assign(bytes, bytes + n);
	}
	return COS_OK;
}

COSRet FPAPI_ImageModule::deliver(const std::vector<uint8_t> &data, unsigned char *buffer,
				  size_t *length)
{
	// A null buffer is a size query: only the length is set. For example, 300 reply bytes give
	// *length 300.
	if (!buffer) {
		*length = data.size();
		return COS_OK;
	}
	// When the buffer is too small, *length is left as given, not set to the size needed.
	if (*length < data.size())
		return COS_BUFFER_TOO_SMALL;
	if (!data.empty())
		std::memcpy(buffer, data.data(), data.size());
	*length = data.size();
	return COS_OK;
}

COSRet FPAPI_ImageModule::abortFP(void *handle, void *context)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	_cosDeviceContext local;
	const _cosDeviceContext *ctx = timed(context, kAbortMs, local);
	// beforeAbort runs after the checks and the context copy, so a failed checkObjects skips it.
	beforeAbort();
	return run(handle, ctx, kCmdAbort, nullptr, 0, nullptr);
}

COSRet FPAPI_ImageModule::calibrateFP(void *handle, void *context)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	_cosDeviceContext local;
	// Without ownCalibrateContext the caller's context goes through unchanged, time-out included.
	const _cosDeviceContext *ctx = profile_.ownCalibrateContext
					       ? timed(context, kCalibrateMs, local)
					       : static_cast<const _cosDeviceContext *>(context);
	return run(handle, ctx, kCmdCalibrate, nullptr, 0, nullptr);
}

COSRet FPAPI_ImageModule::getSensorImage(void *handle, void *context, unsigned char mode,
					 unsigned char *image, size_t *length)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	if (!length)
		return COS_ARGUMENTBAD;
	static const uint8_t kFrameArg = 0x00;
	uint8_t code = 0;
	const uint8_t *data = nullptr;
	size_t dataLength = 0;
	switch (mode) {
	case 0: code = kCmdImageKind0; break;
	case 1: code = kCmdImageKind1; break;
	case 2: code = kCmdImageKind2; break;
	// Kind 4 is the frame command with argument 0x00. It is refused when the profile lacks it.
	case 4:
		if (!profile_.imageKind4)
			return COS_NOT_SUPPORTED;
		code = kCmdFrame;
		data = &kFrameArg;
		dataLength = 1;
		break;
	// Mode 3 and modes above 4 are not supported.
	default: return COS_NOT_SUPPORTED;
	}
	_cosDeviceContext local;
	std::vector<uint8_t> reply;
	ret = run(handle, timed(context, kImageMs, local), code, data, dataLength, &reply);
	if (ret != COS_OK)
		return ret;
	return deliver(reply, image, length);
}

COSRet FPAPI_ImageModule::frame(void *handle, void *context, uint8_t value, unsigned char *buffer,
				size_t *length)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	if (!length)
		return COS_ARGUMENTBAD;
	_cosDeviceContext local;
	std::vector<uint8_t> reply;
	// Like a kind-4 image, but it carries the caller's value and uses kFrameMs.
	ret = run(handle, timed(context, kFrameMs, local), kCmdFrame, &value, 1, &reply);
	if (ret != COS_OK)
		return ret;
	return deliver(reply, buffer, length);
}

COSRet FPAPI_ImageModule::setFPSensorParam(void *handle, void *context,
					   const _COSAPI_FPSensorParam *param)
{
	// Profiles without sensor parameters fall back to FPAPI before any object check.
	if (!profile_.sensorParams)
		return FPAPI::setFPSensorParam(handle, context, param);
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	if (!param)
		return COS_ARGUMENTBAD;
	// Each parameter is truncated to its low byte, and any bytes past the third stay zero.
	uint8_t data[kSensorParamBytes] = {};
	data[0] = uint8_t(param->param0);
	data[1] = uint8_t(param->param1);
	data[2] = uint8_t(param->param2);
	// Sensor parameter commands use the caller's context without a time-out of their own.
	return run(handle, static_cast<const _cosDeviceContext *>(context), kCmdSetSensorParam, data,
		   sizeof(data), nullptr);
}

COSRet FPAPI_ImageModule::getFPSensorParam(void *handle, void *context,
					   _COSAPI_FPSensorParam *param)
{
	if (!profile_.sensorParams)
		return FPAPI::getFPSensorParam(handle, context, param);
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	if (!param)
		return COS_ARGUMENTBAD;
	std::vector<uint8_t> reply;
	ret = run(handle, static_cast<const _cosDeviceContext *>(context), kCmdGetSensorParam,
		  nullptr, 0, &reply);
	if (ret != COS_OK)
		return ret;
	// A reply of fewer than three bytes is invalid; extra bytes are ignored.
	if (reply.size() < 3)
		return COS_RECEIVE_DATA_INVALID;
	param->param0 = reply[0];
	param->param1 = reply[1];
	param->param2 = reply[2];
	return COS_OK;
}
