/* Base64 text from files and devices: decoded, and what decodes encodes
 * back to the same bytes. */
#include <cstring>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "FuzzInput.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const ExactCopy text(data, size);

	size_t needed = 0;
	// A first call with no output buffer only asks for the size the decoder needs; its return code
	// is not checked, so on failure `needed` stays 0 and the buffer below has zero length.
	CommUtil_DecodeBase64(text.data(), text.size(), nullptr, &needed);
	size_t length = needed;
	// The buffer is exactly `needed` bytes on the heap, so a decoder that writes past the size it
	// reported is caught.
	std::unique_ptr<unsigned char[]> plain(new unsigned char[length]);
	if (CommUtil_DecodeBase64(text.data(), text.size(), plain.get(), &length) != COMMUTIL_OK)
		return 0;
	// The second call may report fewer bytes than the sizing call promised, never more.
	require(length <= needed);

	const ExactCopy decoded(plain.get(), length);
	size_t encodedLength = 0;
	CommUtil_EncodeBase64(decoded.data(), decoded.size(), nullptr, &encodedLength);
	std::vector<unsigned char> encoded(encodedLength);
	if (CommUtil_EncodeBase64(decoded.data(), decoded.size(), encoded.data(),
				  &encodedLength) != COMMUTIL_OK)
		return 0;
	size_t againLength = length;
	// At least one byte, so `data()` points at storage even when nothing was decoded;
	// `againLength` still starts at the first decode's length.
	std::vector<unsigned char> again(againLength ? againLength : 1);
	// The last byte the encoder counted is left out of the text decoded again; an encoded length
	// of 0 gives an empty copy instead of wrapping to SIZE_MAX.
	const ExactCopy reencoded(encoded.data(), encodedLength ? encodedLength - 1 : 0);
	require(CommUtil_DecodeBase64(reencoded.data(), reencoded.size(), again.data(),
				      &againLength) == COMMUTIL_OK);
	require(againLength == length && std::memcmp(again.data(), decoded.data(), length) == 0);
	return 0;
}
