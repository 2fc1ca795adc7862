/*
 * VERIN PIN verify and change: each call checks ready() and the PIN lengths, fetches a challenge
 * over VerinLink, has VerinPinBlock build the masked block from positions in the current
 * DiskSettings, and frames the block into one exchange. Every secret buffer sits in a Wiped holder
 * whose destructor clears it on every return path, early errors included.
 */
#include "COSAPI/Disk/AuthAPI_FPDiskVERIN.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "COSAPI/CommandChannel/DiskSettings.h"
#include "COSAPI/Disk/VerinReply.h"
#include "COSAPI/Disk/VerinWire.h"

using namespace cosapi::verinwire;

namespace {

/* Wipes what it guards when it goes. */
template<typename T>
struct Wiped {
	// Value-initialised, so a frame buffer starts all zero.
	T value{};
	~Wiped() { OPENSSL_cleanse(&value, sizeof(value)); }
};

} /* namespace */

AuthAPI_FPDiskVERIN::AuthAPI_FPDiskVERIN(BaseAPIEx_HIDKey *transport)
	: AuthAPI_FPDiskVERIN(transport, std::make_unique<RecvParser_SKF>())
{
}

AuthAPI_FPDiskVERIN::AuthAPI_FPDiskVERIN(BaseAPIEx_HIDKey *transport,
					 std::unique_ptr<RecvParser_SKF> parser)
	: link_(transport), parser_(std::move(parser))
{
}

AuthAPI_FPDiskVERIN::~AuthAPI_FPDiskVERIN() = default;

COSRet AuthAPI_FPDiskVERIN::ready() const
{
	if (!link_.transport())
		return COS_BASEAPI_INVALID;
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	return COS_OK;
}

COSRet AuthAPI_FPDiskVERIN::fetchChallenge(void *handle, void *context,
					   VerinPinBlock::Sixteen &challenge) const
{
	VerinLink::Bytes reply;
	// The reply is wiped after parsing whether or not a challenge could be read from it; the parse
	// result is returned.
	COSRet ret = link_.exchange(handle, context, kChallengeRequest, sizeof(kChallengeRequest),
				    &reply);
	if (ret != COS_OK)
		return ret;
	ret = VerinReply::challenge(reply.data(), reply.size(), challenge);
	OPENSSL_cleanse(reply.data(), reply.size());
	return ret;
}

COSRet AuthAPI_FPDiskVERIN::sendBlock(void *handle, void *context, unsigned char command,
				      const unsigned char *block) const
{
	Wiped<std::array<uint8_t, kPinFrameSize>> frame;
	auto &bytes = frame.value;
	size_t at = 0;
	for (uint8_t b : kFrameHead)
		bytes[at++] = b;
	// Length is big-endian: high byte first.
	bytes[at++] = static_cast<uint8_t>(kPinFrameLength >> 8);
	bytes[at++] = static_cast<uint8_t>(kPinFrameLength);
	bytes[at++] = command;
	// block must hold at least kPinBlockLength bytes; exactly that many are copied.
	for (size_t i = 0; i < kPinBlockLength; ++i)
		bytes[at++] = block[i];
	/* The two trailing bytes stay zero. */
	return link_.exchange(handle, context, bytes.data(), bytes.size());
}

COSRet AuthAPI_FPDiskVERIN::verifyPIN(void *handle, void *context, unsigned char,
				      const unsigned char *pin, size_t length)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!pin || length != kPinLength)
		return COS_ARGUMENTBAD;
	Wiped<VerinPinBlock::Sixteen> challenge;
	if ((ret = fetchChallenge(handle, context, challenge.value)) != COS_OK)
		return ret;
	Wiped<VerinPinBlock::Sixteen> filler;
	// Filler is drawn only after a challenge was obtained; RAND_bytes reports success only as 1,
	// anything else is COS_CRYPTO_FAIL.
	if (RAND_bytes(filler.value.data(), static_cast<int>(filler.value.size())) != 1)
		return COS_CRYPTO_FAIL;
	// Settings are read on each call, so the filler positions follow the current DiskSettings.
	const DiskSettings settings = DiskSettings::current();
	Wiped<VerinPinBlock::Block> block;
	if ((ret = VerinPinBlock::verify(challenge.value, pin, settings.verinFillerPositions,
					 filler.value, block.value)) != COS_OK)
		return ret;
	return sendBlock(handle, context, kCmdVerifyPin, block.value.data());
}

COSRet AuthAPI_FPDiskVERIN::changePIN(void *handle, void *context, unsigned char,
				      const unsigned char *oldPin, size_t oldLength,
				      const unsigned char *newPin, size_t newLength)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	// Both PINs must be exactly kPinLength bytes; a change block takes no random filler.
	if (!oldPin || oldLength != kPinLength || !newPin || newLength != kPinLength)
		return COS_ARGUMENTBAD;
	Wiped<VerinPinBlock::Sixteen> challenge;
	if ((ret = fetchChallenge(handle, context, challenge.value)) != COS_OK)
		return ret;
	const DiskSettings settings = DiskSettings::current();
	Wiped<VerinPinBlock::Block> block;
	if ((ret = VerinPinBlock::change(challenge.value, oldPin, newPin,
					 settings.verinNewPinPositions, block.value)) != COS_OK)
		return ret;
	return sendBlock(handle, context, kCmdChangePin, block.value.data());
}
