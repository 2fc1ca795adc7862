/* Replies of the VERIN disk's controller: the status word and the challenge
 * are read only from inside the reply, and the challenge never reaches
 * into the status word. */
#include <cstring>

#include "COSAPI/Disk/VerinReply.h"
#include "FuzzInput.h"

using namespace fuzzsupport;
using namespace cosapi::verinwire;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const ExactCopy in(data, size);
	uint16_t status = 0;
	if (VerinReply::statusWord(in.data(), in.size(), status) == COS_OK) {
		require(in.size() >= kStatusWordLength);
		require(status == ((in.data()[in.size() - 2] << 8) | in.data()[in.size() - 1]));
	} else {
		require(in.size() < kStatusWordLength);
	}
	VerinReply::Challenge challenge{};
	if (VerinReply::challenge(in.data(), in.size(), challenge) == COS_OK) {
		require(in.size() >= kChallengeOffset + kChallengeLength + kStatusWordLength);
		require(std::memcmp(challenge.data(), in.data() + kChallengeOffset, kChallengeLength) ==
			0);
	}
	return 0;
}
