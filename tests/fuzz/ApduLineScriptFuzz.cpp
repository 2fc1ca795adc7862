/* Loader scripts of hexadecimal APDU lines: every accepted line holds its
 * header and exactly the data its Lc announces, and starts inside the
 * image. */
#include "COSAPI/DeviceAPI/Loader/ApduLineScript.h"
#include "FuzzInput.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const ExactCopy in(data, size);
	cosapi::loader::ApduLineScript script;
	if (cosapi::loader::ApduLineScript::parse(in.data(), in.size(), script) != COS_OK)
		return 0;
	require(script.endOffset <= size);
	for (const auto &line : script.lines) {
		require(line.offset < size);
		require(line.apdu.size() >= 5 && line.apdu.size() == 5u + line.apdu[4]);
	}
	return 0;
}
