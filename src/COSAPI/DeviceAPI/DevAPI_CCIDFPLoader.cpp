/*
 * Drives a THM loader behind a CCID reader. initdevice takes the communication lock and then
 * resets the reader; downloadCOS unpacks its variadic arguments into downloadCOSFile, which parses
 * the text image into APDU lines, sends each as a case-3 command and checks each status word
 * through the SKF parser. sendCommand is the plain pass-through for callers that build their own
 * APDUs.
 */
#include "COSAPI/DeviceAPI/DevAPI_CCIDFPLoader.h"

#include <cstdarg>

#include "COSAPI/CommandChannel/BaseAPIEx_CCIDKey.h"
#include "COSAPI/CommandChannel/CmdSet_UKey.h"
#include "COSAPI/CommandChannel/ProtocalParam_CCIDKey.h"
#include "COSAPI/DeviceAPI/CCIDPassThrough.h"
#include "COSAPI/DeviceAPI/CCIDReaderWire.h"
#include "COSAPI/DeviceAPI/DevAPIVarArgs.h"
#include "COSAPI/DeviceAPI/Loader/ApduLineScript.h"
#include "COSAPI/DeviceAPI/Loader/DownloadProgress.h"

using cosapi::loader::ApduLineScript;
using cosapi::loader::DownloadProgress;

DevAPI_CCIDFPLoader::DevAPI_CCIDFPLoader(BaseAPIEx_CCIDKey *transport)
	: transport_(transport), parser_(std::make_unique<RecvParser_SKF>())
{
}

DevAPI_CCIDFPLoader::~DevAPI_CCIDFPLoader() = default;

COSRet DevAPI_CCIDFPLoader::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = 0;
	return COS_OK;
}

COSRet DevAPI_CCIDFPLoader::getDeviceInfo(void *, void *, uint32_t, _COSAPI_DevInfo *)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI_CCIDFPLoader::initdevice(void *handle, void *context, const unsigned char *path,
				       size_t length)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	COSRet ret = transport_->initCommunicateMutex(path, length);
	if (ret != COS_OK)
		return ret;
	// The reset runs only once the lock is set up; a failing lock returns before the reader is
	// touched.
	return transport_->resetReader(static_cast<DevHandle *>(handle),
				       static_cast<const _cosDeviceContext *>(context), nullptr,
				       nullptr);
}

COSRet DevAPI_CCIDFPLoader::downloadCOS(void *handle, void *context, ...)
{
	va_list args;
	va_start(args, context);
	const unsigned char *image = va_arg(args, const unsigned char *);
	const size_t length = va_arg(args, size_t);
	COSAPI_ProgressCallback callback = va_arg(args, COSAPI_ProgressCallback);
	void *user = va_arg(args, void *);
	va_end(args);
	// Only the image pointer is checked here; length, callback and user pointer go on as given.
	if (!image)
		return COS_ARGUMENTBAD;
	return downloadCOSFile(handle, context, image, length, callback, user);
}

COSRet DevAPI_CCIDFPLoader::downloadCOSFile(void *handle, void *context,
					    const unsigned char *image, size_t length,
					    COSAPI_ProgressCallback callback, void *user)
{
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	if (!transport_)
		return COS_BASEAPI_INVALID;
	// The whole script is parsed before anything is sent, so a malformed line anywhere leaves the
	// device untouched.
	ApduLineScript script;
	COSRet ret = ApduLineScript::parse(image, length, script);
	if (ret != COS_OK)
		return ret;

	const DownloadProgress progress(callback, user, length);
	for (const cosapi::loader::ApduLine &line : script.lines) {
		// Progress is reported before the line is sent, from that line's offset in the image text.
		progress.report(line.offset);
		const auto &apdu = line.apdu;
		CmdSet_UKey request;
		CmdSet_UKey reply;
		ret = request.compose(apdu[0], apdu[1], apdu[2], apdu[3],
				      apdu.data() + cosapi::ccidreader::kApduHeaderLength,
				      apdu[cosapi::ccidreader::kLcOffset]);
		if (ret != COS_OK)
			return ret;
		ProtocalParam_CCIDKey param;
		ret = transport_->sendCommand(static_cast<DevHandle *>(handle),
					      static_cast<const _cosDeviceContext *>(context),
					      nullptr, nullptr, &param, &request, &reply);
		if (ret != COS_OK)
			return ret;
		// The first status word that is not success ends the download; earlier lines stay sent and
		// progress never reaches finish.
		ret = parser_->receiveData2COSRet(reply.getStatusWord());
		if (ret != COS_OK)
			return ret;
	}
	progress.report(script.endOffset);
	progress.finish();
	return COS_OK;
}

COSRet DevAPI_CCIDFPLoader::sendCommand(void *handle, void *context, ...)
{
	va_list args;
	va_start(args, context);
	const cosapi::fpdev::CommandArgs a = cosapi::fpdev::readCommandArgs(args);
	va_end(args);
	return sendCommand(handle, context, a.data, a.length, a.output, a.outputLength);
}

COSRet DevAPI_CCIDFPLoader::sendCommand(void *handle, void *context,
					const unsigned char *command, size_t length,
					unsigned char *out, size_t *outLength)
{
	return cosapi::ccidreader::passThrough(transport_, handle, context, command, length, out,
					       outLength);
}
