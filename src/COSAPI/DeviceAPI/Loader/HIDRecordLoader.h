/* What the two HID record loaders share: the replay of an APDU record
 * image (each record a little-endian extended APDU, its status word mapped)
 * and the raw command, with the class's HID report set-up. */
#ifndef COSAPI_DEVICEAPI_LOADER_HIDRECORDLOADER_H
#define COSAPI_DEVICEAPI_LOADER_HIDRECORDLOADER_H

#include <cstddef>

#include "COSAPI/COSAPIType.h"
#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx_LittleEndian.h"
#include "COSAPI/CommandChannel/HIDKeyWire.h"
#include "COSAPI/CommandChannel/RecvParser_SKF.h"
#include "COSAPI/DeviceAPI/Loader/DownloadProgress.h"
#include "COSAPI/DeviceAPI/Loader/LoaderRawExchange.h"
#include "COSAPI/DeviceAPI/Loader/LoaderRecordImage.h"

namespace cosapi {
namespace loader {

template<class Param>
struct HIDRecordLoader {
	/* The whole image is checked before the first record goes. */
	static COSRet update(BaseAPIEx_HIDKey *transport, void *handle, void *context,
			     const unsigned char *image, size_t length,
			     COSAPI_ProgressCallback callback, void *user)
	{
		if (!transport)
			return COS_BASEAPI_INVALID;
		if (!image && length)
			return COS_ARGUMENTBAD;
		const DownloadProgress progress(callback, user, length);
		LoaderRecordImage records(image, length);
		/* Each record goes whole as one HID request, whose total the
		 * reports announce in 16 bits. */
		COSRet ret = records.check(hidwire::kMaxTotalLength);
		if (ret != COS_OK)
			return ret;
		while (!records.atEnd()) {
			progress.report(records.offset());
			LoaderRecord record;
			if ((ret = records.next(record)) != COS_OK)
				return ret;
			CmdSet_UKeyEx_LittleEndian request;
			CmdSet_UKeyEx_LittleEndian reply;
			if ((ret = request.compose(record.cla, record.ins, record.p1, record.p2,
						   record.data, record.lc)) != COS_OK ||
			    (ret = reply.resetInData()) != COS_OK)
				return ret;
			Param param;
			ret = transport->sendCommand(static_cast<DevHandle *>(handle),
						     static_cast<const _cosDeviceContext *>(context),
						     nullptr, nullptr, &param, &request, &reply);
			if (ret != COS_OK)
				return ret;
			if ((ret = RecvParser_SKF::receiveData2COSRet(reply.getStatusWord())) != COS_OK)
				return ret;
		}
		progress.finish();
		return COS_OK;
	}

	static COSRet raw(BaseAPIEx_HIDKey *transport, void *handle, void *context,
			  const RawCommandArgs &args)
	{
		Param param;
		CmdSet_BinStream request;
		CmdSet_BinStream reply;
		return rawExchangeOn(transport, &param, handle, context, request, reply, args);
	}
};

} /* namespace loader */
} /* namespace cosapi */

#endif
