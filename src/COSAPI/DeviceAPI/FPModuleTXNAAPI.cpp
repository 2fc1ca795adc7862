/*
 * Turns each per-finger request into one module command, carried by FPModuleDevSteps over the
 * owned link on the Active channel. Every public call first runs objectCheck, then checks its own
 * arguments, and sends only after both pass. Slot commands lead with one slot byte taken from the
 * record. Writes go through writeSlot, which stages the payload in a wiped buffer and ignores
 * reply data. Reads go through readSlot or parse the reply themselves, and touch the caller's
 * outputs only after a successful exchange.
 */
#include "COSAPI/DeviceAPI/FPModuleTXNAAPI.h"

#include <cstring>

#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/DeviceAPI/FPModuleDevCmd.h"
#include "COSAPI/DeviceAPI/FPModuleDevReply.h"
#include "COSAPI/DeviceAPI/FPModuleDevSteps.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoSecretBuffer.h"

using namespace cosapi::fpdev;

namespace {

// A slot is a non-null record of kind COSAPI_FPDATA_INDEX; callers answer any other record with
// COS_ARGUMENTBAD.
bool isSlot(const _COSAPI_FPRecord *record)
{
	return record && record->kind == COSAPI_FPDATA_INDEX;
}

// Only the low byte of the index is sent, so index 0x105 goes out as slot 0x05.
unsigned char slotByte(const _COSAPI_FPRecord &record)
{
	return static_cast<unsigned char>(record.index & 0xFF);
}

} /* namespace */

FPModuleTXNAAPI::FPModuleTXNAAPI(std::unique_ptr<FPModuleLink> link)
	: presence_(std::make_unique<RecvParser_SModule>()), link_(std::move(link))
{
}

FPModuleTXNAAPI::~FPModuleTXNAAPI() = default;

// Fails when the link or the presence parser is missing. It must run before steps(), which
// dereferences link_.
COSRet FPModuleTXNAAPI::objectCheck() const
{
	return FPModuleDevSteps::checkObjects(link_.get(), presence_.get());
}

// A fresh step object is bound to the link for each command, so no state is carried from one
// command to the next.
FPModuleDevSteps FPModuleTXNAAPI::steps() const
{
	return FPModuleDevSteps(*link_, presence_.get());
}

// The Active channel takes whatever crypt parameters the link holds at that moment. readyReply
// false is used where only the status counts.
COSRet FPModuleTXNAAPI::run(void *handle, void *context, unsigned char command,
			    const unsigned char *data, size_t length, CmdSet_SModule &reply,
			    bool readyReply)
{
	return steps().run(handle, static_cast<const _cosDeviceContext *>(context),
			   command, data, length,
			   FPModuleDevSteps::Channel::Active, reply, readyReply);
}

COSRet FPModuleTXNAAPI::readSlot(void *handle, void *context, unsigned char command,
				 const _COSAPI_FPRecord *record, unsigned char *output,
				 size_t *length)
{
	COSRet ret = objectCheck();
	if (ret != COS_OK)
		return ret;
	// The length pointer is required even when output is null, because a null output is how the
	// caller asks for the length.
	if (!isSlot(record) || !length)
		return COS_ARGUMENTBAD;
	const unsigned char slot = slotByte(*record);
	CmdSet_SModule reply;
	ret = run(handle, context, command, &slot, 1, reply, true);
	if (ret != COS_OK)
		return ret;
	// copyOut applies the output rule to the reply data: a null output gets the length, a short
	// buffer gets BUFFER_TOO_SMALL.
	return FPModuleDevReply::copyOut(reply.getResponseData(), reply.getResponseLength(), output,
					 length);
}

// Precondition: record already passed isSlot, since it is dereferenced without a check; every
// caller tests it first.
COSRet FPModuleTXNAAPI::writeSlot(void *handle, void *context, unsigned char command,
				  const _COSAPI_FPRecord *record, const unsigned char *data,
				  size_t length)
{
	/* Templates and hashes are the user's biometric data: the copy is wiped. */
	cosapi::crypto::SecretBuffer body(length + 1);
	if (!body.ok())
		return COS_HOST_MEMORY;
	// A 32-byte hash becomes a 33-byte body, with the slot byte at offset 0 and the hash at
	// offsets 1 to 32.
	body.data()[0] = slotByte(*record);
	// A zero length skips the copy, so data is never read in that case.
	if (length)
		std::memcpy(body.data() + 1, data, length);
	CmdSet_SModule reply;
	// The reply is not readied because the caller gets only the status.
	return run(handle, context, command, body.data(), body.size(), reply, false);
}

COSRet FPModuleTXNAAPI::setSelfData(void *handle, void *context, const unsigned char *data,
				    size_t length)
{
	COSRet ret = objectCheck();
	if (ret != COS_OK)
		return ret;
	if (!data)
		return COS_ARGUMENTBAD;
	// Any length other than kSelfDataLength is refused before sending, both shorter and longer.
	if (length != kSelfDataLength)
		return COS_DATA_LEN_ERROR;
	CmdSet_SModule reply;
	return run(handle, context, kCmdSetSelfData, data, length, reply, false);
}

COSRet FPModuleTXNAAPI::setTemplate(void *handle, void *context, const _COSAPI_FPRecord *record,
				    const unsigned char *data, size_t length)
{
	COSRet ret = objectCheck();
	if (ret != COS_OK)
		return ret;
	// An empty template is refused along with null data.
	if (!isSlot(record) || !data || !length)
		return COS_ARGUMENTBAD;
	return writeSlot(handle, context, kCmdSetTemplate, record, data, length);
}

COSRet FPModuleTXNAAPI::getTemplate(void *handle, void *context, const _COSAPI_FPRecord *record,
				    unsigned char *data, size_t *length)
{
	return readSlot(handle, context, kCmdGetTemplate, record, data, length);
}

COSRet FPModuleTXNAAPI::setHash(void *handle, void *context, const _COSAPI_FPRecord *record,
				const unsigned char *hash, size_t length)
{
	COSRet ret = objectCheck();
	if (ret != COS_OK)
		return ret;
	if (!isSlot(record) || !hash)
		return COS_ARGUMENTBAD;
	if (length != kFingerHashLength)
		return COS_DATA_LEN_ERROR;
	return writeSlot(handle, context, kCmdSetHash, record, hash, length);
}

COSRet FPModuleTXNAAPI::getHash(void *handle, void *context, const _COSAPI_FPRecord *record,
				unsigned char *hash, size_t *length)
{
	return readSlot(handle, context, kCmdGetHash, record, hash, length);
}

COSRet FPModuleTXNAAPI::setFingerName(void *handle, void *context, const _COSAPI_FPRecord *record,
				      const char *name)
{
	COSRet ret = objectCheck();
	if (ret != COS_OK)
		return ret;
	if (!isSlot(record) || !name)
		return COS_ARGUMENTBAD;
	/* Looks no further than one character past the longest name. */
	const size_t nameLength = strnlen(name, kFingerNameMaxLength + 1);
	if (nameLength > kFingerNameMaxLength)
		return COS_DATA_LEN_ERROR;
	// The name always travels in a zero-filled field of fixed size, so a shorter name arrives
	// padded with zeros and the module gets sizeof(field) bytes every time.
	unsigned char field[kFingerNameFieldLength] = {};
	std::memcpy(field, name, nameLength);
	return writeSlot(handle, context, kCmdSetFingerName, record, field, sizeof(field));
}

COSRet FPModuleTXNAAPI::getFingerName(void *handle, void *context, const _COSAPI_FPRecord *record,
				      char *name, size_t *length)
{
	COSRet ret = objectCheck();
	if (ret != COS_OK)
		return ret;
	if (!isSlot(record) || !length)
		return COS_ARGUMENTBAD;
	const unsigned char slot = slotByte(*record);
	CmdSet_SModule reply;
	ret = run(handle, context, kCmdGetFingerName, &slot, 1, reply, true);
	if (ret != COS_OK)
		return ret;

	/* The name runs to the first zero inside the reply data, or to its end. */
	cosapi::ByteReader r(reply.getResponseData(), reply.getResponseLength());
	size_t nameLength = 0;
	uint8_t c = 0;
	// The count stops at the first zero byte, or when peek finds no byte at that offset. A reply
	// 'A','b',0,'x' gives 2; a three-byte reply with no zero gives 3.
	while (r.peek(nameLength, c) && c != 0)
		++nameLength;
	const uint8_t *text = nullptr;
	// The counted bytes are taken as one view of the reply; a failed view is reported as invalid
	// received data.
	if (!r.view(nameLength, text))
		return COS_RECEIVE_DATA_INVALID;
	// One extra byte is needed for the terminator, so the name "Ab" needs 3.
	const size_t needed = nameLength + 1;
	if (!name) {
		*length = needed;
		return COS_OK;
	}
	// A short buffer returns BUFFER_TOO_SMALL and leaves *length unchanged, so the caller must ask
	// again with a null name to learn the size.
	if (*length < needed)
		return COS_BUFFER_TOO_SMALL;
	if (nameLength)
		std::memcpy(name, text, nameLength);
	name[nameLength] = '\0';
	*length = needed;
	return COS_OK;
}

COSRet FPModuleTXNAAPI::sendFidoCommand(void *handle, void *context, const unsigned char *request,
					size_t length, unsigned char *reply, size_t *replyLength)
{
	COSRet ret = objectCheck();
	if (ret != COS_OK)
		return ret;
	// The reply buffer may be null to ask for the length, but the request must be non-empty.
	if (!request || !length || !replyLength)
		return COS_ARGUMENTBAD;
	CmdSet_SModule answer;
	ret = run(handle, context, kCmdFidoCommand, request, length, answer, true);
	if (ret != COS_OK)
		return ret;
	return FPModuleDevReply::copyOut(answer.getResponseData(), answer.getResponseLength(), reply,
					 replyLength);
}

COSRet FPModuleTXNAAPI::setMultiFingerFlag(void *handle, void *context, unsigned char flag)
{
	COSRet ret = objectCheck();
	if (ret != COS_OK)
		return ret;
	// Any non-zero flag maps to kMultiFingerOn, so 7 and 1 both send the same byte.
	const unsigned char data = flag ? kMultiFingerOn : kMultiFingerOff;
	CmdSet_SModule reply;
	return run(handle, context, kCmdSetMultiFinger, &data, 1, reply, true);
}

COSRet FPModuleTXNAAPI::getMultiFingerFlag(void *handle, void *context, unsigned char *flag)
{
	COSRet ret = objectCheck();
	if (ret != COS_OK)
		return ret;
	if (!flag)
		return COS_ARGUMENTBAD;
	CmdSet_SModule reply;
	ret = run(handle, context, kCmdGetMultiFinger, nullptr, 0, reply, true);
	if (ret != COS_OK)
		return ret;
	cosapi::ByteReader r(reply.getResponseData(), reply.getResponseLength());
	uint8_t state = 0;
	// An empty reply is invalid. Only the first byte is read, and any value other than
	// kMultiFingerOn is reported as 0.
	if (!r.u8(state))
		return COS_RECEIVE_DATA_INVALID;
	*flag = state == kMultiFingerOn ? 1 : 0;
	return COS_OK;
}
