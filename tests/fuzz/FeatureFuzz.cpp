/* The feature decoders over the identification bytes a device reports.
 * Input: device type byte, length of the first block, first block, second
 * block. */
#include "COSAPI/COSFeature_FPModule.h"
#include "COSAPI/COSFeature_USBMultiCard.h"
#include "FuzzInput.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	Splitter split(data, size);
	const _COSAPI_COSTYPE costype = split.byte();
	const ExactCopy first = split.piece();
	const ExactCopy second = split.rest();

	COSFeature_FPModule module;
	module.setFeatures(costype, first.data(), first.size(), second.data(), second.size());
	COSFeature_FPModule::isSerialCOSType(costype);

	COSFeature_USBMultiCard reader;
	reader.setFeatures(first.data(), first.size(), second.data(), second.size());
	reader.setFeatures(costype, first.data(), first.size(), second.data(), second.size());
	return 0;
}
