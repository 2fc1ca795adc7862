/* The module side's own codec of the fingerprint-module wire formats, kept
 * apart from the library's framing so that tests compare two independent
 * implementations: a bitwise CRC-16/KERMIT, the module frame, the "KRVN"
 * tag and SM4-CBC straight from libcrypto. */
#ifndef TESTS_SIM_FPMODULE_FPSIMCODEC_H
#define TESTS_SIM_FPMODULE_FPSIMCODEC_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace cosapi {
namespace sim {

using Bytes = std::vector<uint8_t>;

class FpSimCodec
{
public:
	/* Bit by bit, reflected polynomial 0x8408, initial value 0. */
	static uint16_t crc16(const Bytes &data);

	/* SM4-CBC with PKCS#7 padding; nullopt when libcrypto refuses (a bad
	 * padding on decryption, a length that is not whole blocks). */
	static std::optional<Bytes> sm4Encrypt(const Bytes &key, const Bytes &iv, const Bytes &plain);
	static std::optional<Bytes> sm4Decrypt(const Bytes &key, const Bytes &iv, const Bytes &cipher);

	/* EF 01 FF FF 00 flag len(BE16) body crc(BE16, high byte first). */
	static Bytes frame(const Bytes &body, uint8_t flag);

	struct Frame {
		uint8_t flag = 0;
		Bytes body;       /* as sent */
		bool crcOk = false;
		size_t size = 0;  /* bytes the frame takes */
	};
	/* A whole frame at the start of bytes, or nullopt when the bytes do not
	 * start with the sync or hold less than the frame. */
	static std::optional<Frame> parseFrame(const Bytes &bytes);

	/* "KRVN" followed by the tag byte. */
	static Bytes tag(uint8_t last);
	/* Tag, BE16 payload length, payload. */
	static Bytes tagged(const Bytes &payload, uint8_t last = 0xC0);

	static void appendBe16(Bytes &out, size_t value);
};

} /* namespace sim */
} /* namespace cosapi */

#endif
