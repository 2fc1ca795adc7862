/*
 * Runs the encrypted-block firmware update. It derives the 24-byte block key from the loader
 * settings, encrypts each slice of the image on its own, wraps it in a download command and hands
 * it to the caller's road, then sends the 33-byte digest record. Any non-OK status from key
 * derivation, encryption, command building or the road ends the run at once. The key lives in a
 * guard that wipes it on every exit path.
 */
#include "COSAPI/DeviceAPI/Loader/EncryptedBlockUpdate.h"

#include <array>
#include <cstring>

#include <openssl/crypto.h>

#include "COSAPI/COSCommon.h"
#include "COSAPI/DeviceAPI/Loader/DownloadProgress.h"
#include "COSAPI/DeviceAPI/Loader/EncryptedBlockWire.h"
#include "COSAPI/DeviceAPI/Loader/ImageDigest.h"
#include "COSAPI/DeviceAPI/Loader/LoaderSettings.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"

namespace cosapi {
namespace loader {

using namespace blockwire;

namespace {

/* Wipes the key when the update ends, however it ends. */
struct KeyGuard {
	std::array<unsigned char, kBlockKeyLength> key{};
	~KeyGuard() { OPENSSL_cleanse(key.data(), key.size()); }
};

/* Header and data of one loader command into out. */
COSRet buildCommand(uint8_t p1, uint8_t p2, const unsigned char *data, size_t length,
		    std::array<unsigned char, kHeaderLength + kCipherCapacity> &out,
		    size_t &outLength)
{
	ByteWriter w(out.data(), out.size());
	if (length > 0xFFFF)
		return COS_DATA_LEN_ERROR;
	// The header is E0 02 P1 P2 00 followed by the length, low byte first; for example, a full
	// 4096-byte block padded to 4104 bytes gives length bytes 08 10 and a 4111-byte command.
	if (!w.u8(kCla) || !w.u8(kInsDownload) || !w.u8(p1) || !w.u8(p2) || !w.u8(0x00) ||
	    !w.le16(static_cast<uint16_t>(length)) || !w.bytes(data, length))
		return COS_DATA_LEN_ERROR;
	outLength = w.size();
	return COS_OK;
}

} /* namespace */

COSRet EncryptedBlockUpdate::deriveBlockKey(unsigned char key[24])
{
	const LoaderSettings settings = LoaderSettings::current();
	std::array<unsigned char, kDerivedKeyLength + kCipherBlock> derived{};
	size_t derivedLength = 0;
	CommUtilRet c = CommUtil_3des_ede3_ecb(settings.blockKeyDerivation.data(),
					       settings.blockKeyInput.data(),
					       settings.blockKeyInput.size(), derived.data(),
					       &derivedLength, 0, 0);
	// Only exactly 16 derived bytes are accepted; any other length becomes ARGUMENTBAD before
	// conversion.
	if (c == COMMUTIL_OK && derivedLength != kDerivedKeyLength)
		c = COMMUTIL_ARGUMENTBAD;
	if (c == COMMUTIL_OK) {
		std::memcpy(key, derived.data(), kDerivedKeyLength);
		// The last eight key bytes repeat the first eight derived ones.
		std::memcpy(key + kDerivedKeyLength, derived.data(), kBlockKeyLength - kDerivedKeyLength);
	}
	OPENSSL_cleanse(derived.data(), derived.size());
	return c == COMMUTIL_OK ? COS_OK : COSCommon_CommUtilRetConvert(c);
}

COSRet EncryptedBlockUpdate::encryptBlock(const unsigned char key[24], const unsigned char *plain,
					  size_t length, unsigned char *out, size_t *outLength)
{
	if (length > kPlainBlock || !out || !outLength)
		return COS_ARGUMENTBAD;
	static const unsigned char kNothing = 0;
	// When plain is null a static byte stands in, so the utility always receives a pointer;
	// derivation uses 0, 0 for the last two arguments where this call uses 1, 1.
	const CommUtilRet c = CommUtil_3des_ede3_ecb(key, plain ? plain : &kNothing, length, out,
						     outLength, 1, 1);
	return c == COMMUTIL_OK ? COS_OK : COSCommon_CommUtilRetConvert(c);
}

COSRet EncryptedBlockUpdate::run(const unsigned char *image, size_t length,
				 COSAPI_ProgressCallback callback, void *user,
				 const LoaderCommandRoad &road)
{
	if (!image && length)
		return COS_ARGUMENTBAD;
	KeyGuard guard;
	COSRet ret = deriveBlockKey(guard.key.data());
	if (ret != COS_OK)
		return ret;

	const DownloadProgress progress(callback, user, length);
	std::array<unsigned char, kCipherCapacity> cipher{};
	std::array<unsigned char, kHeaderLength + kCipherCapacity> command{};
	size_t offset = 0;
	while (offset < length) {
		// Progress is reported before each block: for 10,000 bytes it gives 0, 40 and 81.
		progress.report(offset);
		const size_t remaining = length - offset;
		uint8_t p1;
		size_t take;
		// Offset 0 always goes as the first block, even when shorter; a later full block is a
		// further block, and only a short tail is a closing one. For example, 10,000 bytes go as
		// 4096 (P1 00), 4096 (P1 01) and 1808 (P1 02), while 8,192 bytes end with a further block
		// and send no closing one.
		if (offset == 0) {
			p1 = kP1FirstBlock;
			take = remaining < kPlainBlock ? remaining : kPlainBlock;
		} else if (remaining >= kPlainBlock) {
			p1 = kP1FurtherBlock;
			take = kPlainBlock;
		} else {
			p1 = kP1ClosingBlock;
			take = remaining;
		}
		size_t cipherLength = 0;
		if ((ret = encryptBlock(guard.key.data(), image + offset, take, cipher.data(),
					&cipherLength)) != COS_OK)
			return ret;
		size_t commandLength = 0;
		if ((ret = buildCommand(p1, kP2Block, cipher.data(), cipherLength, command,
					commandLength)) != COS_OK)
			return ret;
		if ((ret = road(command.data(), commandLength)) != COS_OK)
			return ret;
		offset += take;
	}

	std::array<unsigned char, kDigestRecordLength> record{};
	if ((ret = imageDigest(image, length, record.data())) != COS_OK)
		return ret;
	// The digest record is 32 digest bytes then the 0x01 trailer, sent with P1 03 and P2 01; an
	// empty image sends only this.
	record[kDigestLength] = kDigestTrailer;
	size_t commandLength = 0;
	if ((ret = buildCommand(kP1Digest, kP2Digest, record.data(), record.size(), command,
				commandLength)) != COS_OK)
		return ret;
	if ((ret = road(command.data(), commandLength)) != COS_OK)
		return ret;
	progress.finish();
	return COS_OK;
}

} /* namespace loader */
} /* namespace cosapi */
