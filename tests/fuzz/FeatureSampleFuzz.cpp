/* Feature samples read back from the framework's database: the stored
 * base64 text decoded into the fixed record, and what is accepted made into
 * a device record. */
#include <memory>

#include "FuzzInput.h"
#include "devices/FingerDevice.h"
#include "kvbio_database.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const ExactString text(data, size);
	/* The record on the heap at its exact size, so a write past it is seen. */
	std::unique_ptr<unsigned char[]> block(new unsigned char[KV_FEATURE_DATA_SIZE]);
	auto &bytes = *reinterpret_cast<unsigned char(*)[KV_FEATURE_DATA_SIZE]>(block.get());
	KvFeatureData sample;
	if (kvbio_decode_feature(text.c_str(), bytes, sample) != COS_OK)
		return 0;

	require(sample.marker == KV_FEATURE_MARKER);
	require(sample.type == COSAPI_FPDATA_INDEX ? sample.length == 4
						   : sample.type == COSAPI_FPDATA_DATA &&
							     sample.length >= 1 &&
							     sample.length <= KV_FEATURE_PAYLOAD_SIZE);
	require(sample.data >= block.get() + 45 &&
		sample.data + sample.length <= block.get() + KV_FEATURE_DATA_SIZE);

	_COSAPI_FPRecord *record = nullptr;
	const _COSAPI_FPDataType kind =
		sample.type == COSAPI_FPDATA_INDEX ? COSAPI_FPDATA_INDEX : COSAPI_FPDATA_DATA;
	require(FingerDevice::newFPRecord(kind, sample.data, sample.length, &record) == COS_OK);
	FingerDevice::freeFPRecord(record);
	return 0;
}
