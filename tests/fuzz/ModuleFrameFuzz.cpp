/* The module frame's body opener (plain copy or decryption, by the flag
 * byte) and its checksums, over received bytes. Input: flag byte, body. */
#include <vector>

#include "COSAPI/CommandChannel/CmdCryptParam.h"
#include "COSAPI/CommandChannel/FPModuleFrame.h"
#include "FuzzInput.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static CmdCryptParam key;
	static const bool armed = (armKey(key), true);
	(void)armed;

	Splitter split(data, size);
	const uint8_t flag = split.byte();
	const ExactCopy body = split.rest();
	const CmdCryptParam *keys[] = { nullptr, &key };
	for (const CmdCryptParam *k : keys) {
		std::vector<unsigned char> plain;
		if (FPModuleFrame::openBody(k, flag, body.data(), body.size(), plain) == COS_OK)
			require(plain.size() <= body.size());
	}
	FPModuleFrame::crc16(body.data(), body.size());
	FPModuleFrame::sum16(body.data(), body.size());
	return 0;
}
