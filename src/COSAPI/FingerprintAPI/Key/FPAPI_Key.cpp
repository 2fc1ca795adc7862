/*
 * FE fingerprint key commands built on FEKeyFPAPI. Enrol, verify and delete carry a fixed text as
 * data, and the list reply is turned into slot records by KeyFingerList. An image read starts the
 * key's capture and polls its state until it maps to OK or to a terminal state. It then fetches
 * the chunk count named in the state reply's second byte and concatenates those chunks.
 * getSensorImage aborts the capture afterwards in every case.
 */
#include "COSAPI/FingerprintAPI/Key/FPAPI_Key.h"

#include <cstring>
#include <new>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/KeyApdu/KeyWire.h"

using namespace cosapi::keywire;

namespace {

// Reinterprets the text constants as the unsigned bytes that KeyApdu::data takes.
const unsigned char *text(const char *s)
{
	return reinterpret_cast<const unsigned char *>(s);
}

KeyApdu stateCommand()
{
	// One state poll asking for one reply byte, shared by the enrolment and verification polls.
	return KeyApdu::le(kFeCla, kFeState, 0x00, 0x00, 1);
}

/* Image polls that mean "ask again". */
bool imageStillRunning(COSRet state)
{
	// These four states keep the image poll going; any other non-OK state ends it as the result.
	return state == COS_DEV_WAITING || state == COS_DEV_FP_NO_FINGER ||
	       state == COS_DEV_FP_NOT_FULL_FINGER || state == COS_DEV_FP_WAIT_FINGEROFF;
}

} /* namespace */

FPAPI_Key::FPAPI_Key(BaseAPIEx_HIDKey *transport) : FEKeyFPAPI(transport)
{
}

FPAPI_Key::~FPAPI_Key() = default;

COSRet FPAPI_Key::enrollFP(void *handle, void *context, const _COSAPI_EnrollFPMessage *)
{
	// The message argument is not used; only the fixed enrol text is sent.
	return startEnroll(handle, context,
			   KeyApdu::data(kFeCla, kFeEnroll, 0x00, 0x00, text(kFeEnrollText),
					 kFeTextLength));
}

COSRet FPAPI_Key::getEnrollFPState(void *handle, void *context, const _COSAPI_GetFPStatusParam *,
				   _COSAPI_FPRecord *record)
{
	return enrollState(handle, context, stateCommand(), record);
}

COSRet FPAPI_Key::verifyFP(void *handle, void *context, const _COSAPI_VerifyFPMessage *)
{
	return command(handle, context,
		       KeyApdu::data(kFeCla, kFeVerify, 0x00, 0x00, text(kFeVerifyText),
				     kFeTextLength));
}

COSRet FPAPI_Key::getVerifyFPState(void *handle, void *context, const _COSAPI_GetFPStatusParam *,
				   _COSAPI_VerifyFPResult *, size_t *count)
{
	COSRet ret = usable();
	if (ret != COS_OK)
		return ret;
	// count is required because on done it is always set to 0.
	if (!count)
		return COS_ARGUMENTBAD;
	ret = pollState(handle, ctxOf(context), stateCommand());
	if (ret != COS_OK)
		return ret;
	*count = 0;
	return COS_OK;
}

COSRet FPAPI_Key::abortFP(void *handle, void *context)
{
	return command(handle, context, KeyApdu::header(kFeCla, kFeAbort, 0x00, 0x00));
}

COSRet FPAPI_Key::getFPList(void *handle, void *context, _COSAPI_FPRecord *records,
			    size_t *count)
{
	COSRet ret = usable();
	if (ret != COS_OK)
		return ret;
	if (!count)
		return COS_ARGUMENTBAD;
	Bytes reply;
	// The whole list reply goes to KeyFingerList::handOutSlots, which fills records and count.
	ret = link_.transact(handle, ctxOf(context), KeyApdu::le(kFeCla, kFeList, kFeListP1, 0x00, 0),
			     &reply);
	if (ret != COS_OK)
		return ret;
	return KeyFingerList::handOutSlots(reply, records, count);
}

COSRet FPAPI_Key::deleteFP(void *handle, void *context, const _COSAPI_FPRecord *records,
			   size_t count)
{
	COSRet ret = usable();
	if (ret != COS_OK)
		return ret;
	// Null records deletes every finger with P1 0, whatever count says.
	if (!records)
		return link_.transact(handle, ctxOf(context),
				      KeyApdu::data(kFeCla, kFeDelete, 0x00, 0x00,
						    text(kFeDeleteText), kFeTextLength),
				      nullptr);
	/* Nothing composed: the command layer refuses the empty exchange. */
	if (count == 0)
		return COS_CMD_TYPE_INVALID;
	// One delete command per record. A failure stops the loop, and the slots handled before it
	// stay deleted.
	for (size_t i = 0; i < count; ++i) {
		const _COSAPI_FPRecord &record = records[i];
		/* P1 = slot + 1: slot 255 and above would wrap to "all fingers". */
		if (record.kind != COSAPI_FPDATA_INDEX || record.index > kMaxDeleteSlot)
			return COS_ARGUMENTBAD;
		// Example: slot 4 goes out as P1 5, and slot 254 as P1 255.
		const uint8_t p1 = static_cast<uint8_t>(record.index + 1);
		ret = link_.transact(handle, ctxOf(context),
				     KeyApdu::data(kFeCla, kFeDelete, p1, 0x00, text(kFeDeleteText),
						   kFeTextLength),
				     nullptr);
		if (ret != COS_OK)
			return ret;
	}
	return COS_OK;
}

COSRet FPAPI_Key::imageRead(void *handle, const _cosDeviceContext *ctx, unsigned char kind,
			    unsigned char *image, size_t *length)
{
	if (!length)
		return COS_ARGUMENTBAD;
	// Only kind 3 can be read here; any other kind returns before anything is sent.
	if (kind != 3)
		return COS_NOT_SUPPORTED;
	COSRet ret = link_.transact(handle, ctx,
				    KeyApdu::header(kFeCla, kFeImageStart, 0x00, 0x00).onChannel(),
				    nullptr);
	if (ret != COS_OK)
		return ret;
	Bytes state;
	// The loop ends only when the state maps to OK or to a state imageStillRunning rejects; it has
	// no retry count.
	for (;;) {
		ret = link_.transact(handle, ctx,
				     KeyApdu::header(kFeCla, kFeImageState, 0x00, 0x00).onChannel(),
				     &state);
		if (ret != COS_OK)
			return ret;
		ret = mapState(state);
		if (ret == COS_OK)
			break;
		if (!imageStillRunning(ret))
			return ret;
	}
	// A finished state reply must carry the chunk count in its second byte.
	if (state.size() < 2)
		return COS_IN_DATA_INVALID;
	// The count is one byte, so at most 255 chunks. With every chunk at most kFeChunkMax, the
	// reservation covers the whole image.
	const size_t chunks = state[1];
	Bytes buffer;
	try {
		buffer.reserve(chunks * kFeChunkMax);
	} catch (const std::bad_alloc &) {
		return COS_HOST_MEMORY;
	}
	for (size_t i = 0; i < chunks; ++i) {
		Bytes chunk;
		// Each chunk is read with the state instruction, the chunk P1 and its index as P2; i fits
		// a byte because chunks does.
		ret = link_.transact(handle, ctx,
				     KeyApdu::header(kFeCla, kFeImageState, kFeImageChunkP1,
						     static_cast<uint8_t>(i))
					     .onChannel(),
				     &chunk);
		if (ret != COS_OK)
			return ret;
		// Rejecting an oversized chunk keeps the total within the reserved size.
		if (chunk.size() > kFeChunkMax)
			return COS_IN_DATA_INVALID;
		buffer.insert(buffer.end(), chunk.begin(), chunk.end());
	}
	const size_t total = buffer.size();
	// A null image is a size query, yet the whole image has already been read from the key.
	if (!image) {
		*length = total;
		return COS_OK;
	}
	// length is left unchanged on BUFFER_TOO_SMALL; the needed size comes from a null-image call.
	if (*length < total)
		return COS_BUFFER_TOO_SMALL;
	if (total)
		std::memcpy(image, buffer.data(), total);
	*length = total;
	return COS_OK;
}

COSRet FPAPI_Key::getSensorImage(void *handle, void *context, unsigned char kind,
				 unsigned char *image, size_t *length)
{
	COSRet ret = usable();
	if (ret != COS_OK)
		return ret;
	// imageRead checks length and kind itself, so a null length or a wrong kind still reaches the
	// abort below.
	ret = imageRead(handle, ctxOf(context), kind, image, length);
	/* Ends the key's capture whatever happened. */
	(void)abortFP(handle, context);
	return ret;
}
