/* The Bluetooth e-wallet transport's encrypted data block. */
#include "COSAPI/DeviceIo/BtEWallet.h"

#include <cstdint>
#include <vector>

#include "COSAPI/DeviceIo/BtEWalletWire.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoSecretBuffer.h"
#include "COSAPI/DeviceIo/DEVComm.h"

using cosapi::ByteReader;
using cosapi::ByteWriter;
using cosapi::crypto::SecretBuffer;
using namespace cosapi::btewallet;

namespace {

/* The cipher needs room for one block more than its input. */
constexpr size_t kCipherSlack = kBlockSize;

// Both pointers must be non-null and the key exactly 32 bytes, while an IV longer than 16 bytes
// passes.
bool keyAndIvUsable(const unsigned char *key, size_t keyLength, const unsigned char *iv,
		    size_t ivLength)
{
	/* The IV is read for a whole block: a shorter one would be over-read. */
	return key && keyLength == kKeySize && iv && ivLength >= kIvSize;
}

} /* namespace */

extern "C" {

DeviceIoRet BtEWallet_Inner_SendData_Encrypt(const unsigned char *key, size_t keyLength,
					     const unsigned char *iv, size_t ivLength,
					     const unsigned char *payload, size_t payloadLength,
					     unsigned char *output, size_t *outputLength)
{
	if (!keyAndIvUsable(key, keyLength, iv, ivLength) || !payload || payloadLength == 0 ||
	    !outputLength)
		return DEVIO_ARGUMENTBAD;
	/* The length field has 16 bits. */
	if (payloadLength > kMaxPayload)
		return DEVIO_ARGUMENTBAD;
	const size_t framed = kLengthFieldSize + payloadLength;
	// Pads to the next 16-byte multiple and adds nothing when already aligned: a 20-byte payload
	// frames to 22, padding 10, total 32; a 30-byte payload frames to 32, padding 0, total 32.
	const size_t padding = (kBlockSize - framed % kBlockSize) % kBlockSize;
	const size_t total = framed + padding;
	// A null output only reports the framed length; the copy below checks again against what the
	// cipher actually produced.
	if (!output) {
		*outputLength = total;
		return DEVIO_OK;
	}
	if (*outputLength < total) {
		*outputLength = total;
		return DEVIO_BUFFER_TOO_SMALL;
	}

	SecretBuffer plain(total);
	if (!plain.ok())
		return DEVIO_HOST_MEMORY;
	ByteWriter writer(plain.data(), plain.size());
	if (!writer.be16(static_cast<uint16_t>(payloadLength)) ||
	    !writer.bytes(payload, payloadLength) ||
	    !writer.fill(static_cast<uint8_t>(padding), padding))
		return DEVIO_ARGUMENTBAD;

	// One block over the input, per kCipherSlack, so the cipher has room whatever it appends.
	std::vector<unsigned char> sealed(total + kCipherSlack);
	size_t sealedLength = 0;
	const CommUtilRet rc = CommUtil_aes256_cbc(key, iv, plain.data(), total, sealed.data(),
						   &sealedLength, 0, 1);
	if (rc != COMMUTIL_OK)
		return DEVComm_CommUtilRetConvert(rc);
	// Copying through a writer bounded by the caller's size turns an overflow into
	// BUFFER_TOO_SMALL with the needed length written back.
	ByteWriter out(output, *outputLength);
	if (!out.bytes(sealed.data(), sealedLength)) {
		*outputLength = sealedLength;
		return DEVIO_BUFFER_TOO_SMALL;
	}
	*outputLength = sealedLength;
	return DEVIO_OK;
}

DeviceIoRet BtEWallet_Inner_ReceiveData_Decrypt(const unsigned char *key, size_t keyLength,
						const unsigned char *iv, size_t ivLength,
						const unsigned char *block, size_t blockLength,
						unsigned char *payload, size_t *payloadLength)
{
	if (!keyAndIvUsable(key, keyLength, iv, ivLength) || !block || blockLength == 0 ||
	    !payloadLength)
		return DEVIO_ARGUMENTBAD;
	// Keeps blockLength plus the one-block slack from wrapping around.
	if (blockLength > SIZE_MAX - kCipherSlack)
		return DEVIO_ARGUMENTBAD;

	SecretBuffer plain(blockLength + kCipherSlack);
	if (!plain.ok())
		return DEVIO_HOST_MEMORY;
	size_t opened = 0;
	const CommUtilRet rc =
		CommUtil_aes256_cbc(key, iv, block, blockLength, plain.data(), &opened, 0, 0);
	if (rc != COMMUTIL_OK)
		return DEVComm_CommUtilRetConvert(rc);

	// The first two bytes give the payload length, which must fit in what was decrypted; data
	// points into plain, so it is valid only while plain lives.
	ByteReader in(plain.data(), opened);
	uint16_t length = 0;
	const uint8_t *data = nullptr;
	if (!in.be16(length) || !in.view(length, data))
		return DEVIO_RECEIVE_DATA_INVALID;
	// Every byte after the payload must equal the count of such bytes: ten trailing bytes must
	// each be 10, and none at all also passes.
	const uint8_t padding = static_cast<uint8_t>(in.remaining());
	uint8_t byte = 0;
	while (in.u8(byte))
		if (byte != padding)
			return DEVIO_RECEIVE_DATA_INVALID;

	// A null payload buffer skips the copy, so the call then only reports the length.
	if (payload) {
		ByteWriter out(payload, *payloadLength);
		if (!out.bytes(data, length)) {
			*payloadLength = length;
			return DEVIO_BUFFER_TOO_SMALL;
		}
	}
	*payloadLength = length;
	return DEVIO_OK;
}

} /* extern "C" */
