/* The SKF key's structured replies: the first byte picks the parser, the
 * rest is the reply. */
#include <cstdint>
#include <cstring>
#include <memory>

#include "COSAPI/SKF/SKFReplyParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
		return 0;
	const uint8_t selector = data[0];
	const size_t length = size - 1;
	/* An exact-size copy, so that any read past the reply is caught. */
	std::unique_ptr<unsigned char[]> reply(new unsigned char[length ? length : 1]);
	if (length)
		std::memcpy(reply.get(), data + 1, length);
	const unsigned char *p = reply.get();

	SKFReplyParser::Secret block;
	uint32_t bits = 0;
	size_t end = 0;
	const unsigned char *view = nullptr;
	size_t viewLength = 0;
	switch (selector % 8) {
	case 0:
		SKFReplyParser::cipherReply(p, length, bits, block, end);
		break;
	case 1:
		SKFReplyParser::deviceCipherBlock(p, length, 64, block);
		break;
	case 2:
		SKFReplyParser::bitsAndPoint(p, length, bits, view, viewLength, end);
		break;
	case 3:
		SKFReplyParser::lengthPrefixed(p, length, view, viewLength);
		break;
	case 4: {
		unsigned char form = 0;
		SKFReplyParser::publicKey(p, length, bits, form, view, viewLength);
		break;
	}
	case 5: {
		_COSAPI_SKF_RSAPRIVATEKEYBLOB key;
		const uint16_t bitsAsked = static_cast<uint16_t>((selector >> 3) * 128);
		SKFReplyParser::rsaKeyPair(p, length, bitsAsked, key);
		break;
	}
	case 6: {
		_COSAPI_SKF_AppOpenInfo info;
		SKFReplyParser::appOpenInfo(p, length, info);
		_COSAPI_SKF_FileInfo file;
		SKFReplyParser::fileInfo(p, length, file);
		break;
	}
	default: {
		_COSAPI_SKF_ContainerInfo info;
		SKFReplyParser::containerInfo(p, length, info);
		break;
	}
	}
	/* What came out stays inside the reply. */
	if (view && (view < p || view + viewLength > p + length))
		__builtin_trap();
	return 0;
}
