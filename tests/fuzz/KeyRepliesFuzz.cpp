/* What the fingerprint keys' APIs make of their replies: finger lists of
 * slot bytes and of 32-byte entries, state bytes, user ids, image chunks,
 * templates and the device information of the HID keys. The replies come
 * from a stand-in device: a byte stream for the SPI key, HID reports for
 * the others. Input: a selector byte (which operation), then the device's
 * bytes. */
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/COSDeviceContext.h"
#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SPIKey.h"
#include "COSAPI/DeviceAPI/Key/DevAPI_HIDKey.h"
#include "COSAPI/DeviceAPI/Key/DevAPI_ModuleKey.h"
#include "COSAPI/DeviceIo/CommUtility/Seams.h"
#include "COSAPI/FingerprintAPI/Key/FPAPI_Key.h"
#include "COSAPI/FingerprintAPI/Key/FPAPI_ModuleKey.h"
#include "COSAPI/FingerprintAPI/Key/FPAPI_SKFSPIKey.h"
#include "FakeUsbTransport.h"
#include "FuzzInput.h"

using namespace fuzzsupport;

namespace {

// Stands in for the adapter's clock so pauses cost nothing: sleepUs only advances a counter in
// whole milliseconds, so sleepUs(2500) adds 2 and any sleep under 1000 µs adds nothing.
class NoWaitClock : public cosapi::seam::Clock
{
public:
	void sleepUs(uint64_t microseconds) override { now_ += microseconds / 1000; }
	uint64_t nowMs() override { return now_; }

private:
	uint64_t now_ = 0;
};

/* Records of both kinds, freed at the end. */
struct Records {
	// Even-indexed records get one byte of data and odd ones stay just initialized, so every list
	// handed to the API mixes both; with 4 records, 0 and 2 carry data.
	explicit Records(size_t n) : records(n)
	{
		static const unsigned char seed[1] = { 0 };
		for (size_t i = 0; i < n; ++i) {
			COSAPI_InitFPRecord(&records[i]);
			if (i % 2 == 0)
				COSAPI_InitFPRecord_Data(&records[i], seed, 1);
		}
	}
	~Records()
	{
		for (auto &r : records)
			COSAPI_FreeFPRecord(&r);
	}
	std::vector<_COSAPI_FPRecord> records;
};

struct Results {
	// The same mix for verify results: the data goes into the record inside results 0 and 2.
	explicit Results(size_t n) : results(n)
	{
		static const unsigned char seed[1] = { 0 };
		for (size_t i = 0; i < n; ++i) {
			COSAPI_InitVerifyFPResult(&results[i]);
			if (i % 2 == 0)
				COSAPI_InitFPRecord_Data(&results[i].record, seed, 1);
		}
	}
	~Results()
	{
		for (auto &r : results)
			COSAPI_FreeVerifyFPResult(&r);
	}
	std::vector<_COSAPI_VerifyFPResult> results;
};

void spiKey(DevHandle *device, uint8_t op)
{
	// Static, so one adapter serves every run, while the API object wrapping it is made anew per
	// call.
	static BaseAPIEx_SPIKey adapter;
	FPAPI_SKFSPIKey api(&adapter);
	_cosDeviceContext context{};
	Records records(4);
	size_t count = records.records.size();
	switch (op % 3) {
	case 0:
		api.getFPList(device, &context, records.records.data(), &count);
		break;
	case 1:
		// records[1] is one of the records left without data.
		api.getEnrollFPState(device, &context, nullptr, &records.records[1]);
		break;
	default: {
		Results results(4);
		count = results.results.size();
		api.getVerifyFPState(device, &context, nullptr, results.results.data(), &count);
		break;
	}
	}
}

void hidKey(DevHandle *device, uint8_t op)
{
	static BaseAPIEx_HIDKey adapter;
	_cosDeviceContext context{};
	Records records(4);
	Results results(4);
	// count and length enter as the capacities of the four records or results and of the 200-byte
	// buffer.
	size_t count = 4;
	std::vector<unsigned char> buffer(200);
	size_t length = buffer.size();
	_COSAPI_DevInfo info{};
	// op only reaches 0 to 127 here, as the caller sends selectors with bit 7 clear; selector 9
	// gives 9 % 7 = 2, the verify-state read.
	switch (op % 7) {
	case 0: {
		FPAPI_Key api(&adapter);
		api.getFPList(device, &context, records.records.data(), &count);
		break;
	}
	case 1: {
		FPAPI_Key api(&adapter);
		api.getSensorImage(device, &context, 3, buffer.data(), &length);
		break;
	}
	case 2: {
		FPAPI_ModuleKey api(&adapter);
		api.getVerifyFPState(device, &context, nullptr, results.results.data(), &count);
		break;
	}
	case 3: {
		FPAPI_ModuleKey api(&adapter);
		api.getSensorImage(device, &context, 1, buffer.data(), &length);
		break;
	}
	case 4: {
		FPAPI_ModuleKey api(&adapter);
		api.getEnrollFPData(device, &context, buffer.data(), &length);
		break;
	}
	case 5: {
		DevAPI_ModuleKey api(&adapter);
		api.getDeviceInfo(device, &context, 0x8018, &info);
		break;
	}
	default: {
		DevAPI_HIDKey api(&adapter);
		api.getDeviceInfo(device, &context, 0x8, &info);
		break;
	}
	}
}

} /* namespace */

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static NoWaitClock clock;
	// A function-local static, so setClock runs only on the first input and the clock stays
	// installed for the process; previous is kept just to make that call.
	static cosapi::seam::Clock *previous = cosapi::seam::setClock(&clock);
	(void)previous;
	DevHandle *device = FakeUsbTransport::device();
	require(device != nullptr);

	Splitter split(data, size);
	const uint8_t selector = split.byte();
	// Bit 7 picks the SPI key with a streamed reply and the low seven bits as op: 0x85 gives op 5,
	// and 5 % 3 = 2 is the verify-state read.
	if (selector & 0x80) {
		const FakeUsbTransport::Feed feed(split, FakeUsbTransport::Mode::Stream);
		spiKey(device, selector & 0x7F);
	} else {
		// Otherwise the device answers with HID transfers; the feed lives until the call returns.
		const FakeUsbTransport::Feed feed(split, FakeUsbTransport::Mode::Transfers);
		hidKey(device, selector);
	}
	return 0;
}
