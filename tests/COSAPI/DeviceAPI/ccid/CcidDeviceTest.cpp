/* The common CCID reader and the THM secure-chip loader through COSAPI_*:
 * both connect to a simulated reader on the emulated USB bus, pass APDUs
 * through, and the loader downloads a text script of APDUs. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

#include "../../CommandChannel/RecordingKind.h"
#include "COSAPI/COSAPI.h"
#include "COSAPI/CommandChannel/BaseAPIEx_CCIDKey.h"
#include "COSAPI/DeviceAPI/DevAPI_CCIDCommon.h"
#include "COSAPI/DeviceAPI/DevAPI_CCIDFPLoader.h"
#include "COSAPI/DeviceAPI/ReaderAPI_CCIDCommon.h"
#include "COSAPI/DeviceIo/CCIDWire.h"
#include "COSAPI/Factory/COSInstance.h"
#include "sim/ccid/CcidReaderSim.h"
#include "sim/usb/UsbDeviceDesc.h"
#include "sim/usb/UsbTestbed.h"
#include "support/FakeClock.h"

namespace {

using cosapi::sim::CcidReaderSim;
using cosapi::sim::UsbDeviceDesc;
using cosapi::sim::UsbTestbed;
using Bytes = std::vector<uint8_t>;

// Answer-to-reset given to both simulated readers in SetUp; no test here reads it back.
const Bytes kAtr = { 0x3B, 0x8F, 0x80, 0x01 };

// Builds the entry COSAPI_Connect takes. Zeroing it first leaves every other field 0 and the path
// NUL-terminated, and snprintf cuts a path that is longer than the field.
_COSAPI_ENUM_ELEMENT element(_COSAPI_COSTYPE costype, const char *path)
{
	_COSAPI_ENUM_ELEMENT e;
	std::memset(&e, 0, sizeof(e));
	e.costype = costype;
	std::snprintf(e.path, sizeof(e.path), "%s", path);
	return e;
}

// Copies a script string byte for byte, embedded NULs included, which the NUL row of the loader
// test relies on.
Bytes text(const std::string &s)
{
	return Bytes(s.begin(), s.end());
}

// Collects each percentage a download reports; record is the plain callback handed to
// COSAPI_FPModule_DownloadCOS, and the Progress object comes back to it as user.
struct Progress {
	std::vector<unsigned long> reports;
	static void record(void *user, unsigned long percent)
	{
		static_cast<Progress *>(user)->reports.push_back(percent);
	}
};

/* A card that logs every APDU and answers 90 00, or the set status word
 * for one instruction. */
class LoggingCard
{
public:
	// The responder captures this, so the card must stay alive as long as the simulator may call
	// it. The failing instruction is checked before 0xCA, so fail(0xCA, ...) overrides the 01 02
	// 03 reply. An APDU shorter than two bytes has no instruction byte and gets 90 00.
	CcidReaderSim::ApduResponder responder()
	{
		return [this](const Bytes &apdu) {
			std::lock_guard<std::mutex> lock(mutex_);
			apdus_.push_back(apdu);
			if (apdu.size() >= 2 && apdu[1] == failIns_)
				return Bytes{ static_cast<uint8_t>(failSw_ >> 8),
					      static_cast<uint8_t>(failSw_) };
			Bytes reply = { 0x90, 0x00 };
			if (apdu.size() >= 2 && apdu[1] == 0xCA)
				reply = { 0x01, 0x02, 0x03, 0x90, 0x00 };
			return reply;
		};
	}
	// Sets which instruction byte gets status word sw; e.g. fail(0xE2, 0x6A80) makes 80 E2 ...
	// answer 6A 80.
	void fail(uint8_t ins, uint16_t sw)
	{
		std::lock_guard<std::mutex> lock(mutex_);
		failIns_ = ins;
		failSw_ = sw;
	}
	// Returns a copy, so the caller can compare it without holding the lock.
	std::vector<Bytes> apdus() const
	{
		std::lock_guard<std::mutex> lock(mutex_);
		return apdus_;
	}
	// Empties the log but keeps any fail setting.
	void clear()
	{
		std::lock_guard<std::mutex> lock(mutex_);
		apdus_.clear();
	}

private:
	// Guards the log and the fail settings for the responder and the test's own calls alike.
	mutable std::mutex mutex_;
	std::vector<Bytes> apdus_;
	// With these defaults an APDU with instruction 00 matches and gets 90 00, the same as the
	// ordinary answer, so nothing fails until fail is called.
	uint8_t failIns_ = 0;
	uint16_t failSw_ = 0x9000;
};

class CcidDevices : public testing::Test
{
protected:
	void SetUp() override
	{
		// A fresh testbed per test; when redirected() is false the process is not running under
		// the emulated USB wrapper, and the assertion ends the test there.
		bed = std::make_unique<UsbTestbed>();
		ASSERT_TRUE(bed->redirected()) << "run under umockdev-wrapper";
		for (CcidReaderSim *r : { &reader, &loader }) {
			r->setAtr(kAtr);
		}
		reader.respondWith(readerCard.responder());
		loader.respondWith(loaderCard.responder());
		// Device numbers 5 and 6 reappear as 0005 and 0006 in the paths the tests connect to.
		bed->addDevice(UsbDeviceDesc::ccidReader(COSAPI_USB_VID_CCID_VENDOR_P, 0x0010, 5,
							 "Reader"),
			       &reader);
		bed->addDevice(UsbDeviceDesc::ccidReader(cosapi::ccid::kVendorTHM, 0x9026, 6,
							 "Loader"),
			       &loader);
	}
	// Removes the emulated devices before the simulators and cards they point at are destroyed.
	void TearDown() override { bed.reset(); }

	_COSAPIContext *connect(_COSAPI_COSTYPE costype, const char *path)
	{
		const _COSAPI_ENUM_ELEMENT e = element(costype, path);
		_COSAPIContext *c = nullptr;
		// EXPECT rather than ASSERT, since gtest's ASSERT cannot be used in a function that
		// returns a value; callers check for nullptr themselves.
		EXPECT_EQ(COSAPI_Connect(&e, nullptr, &c), COS_OK);
		return c;
	}

	COSRet download(_COSAPIContext *c, const Bytes &image, Progress &progress)
	{
		return COSAPI_FPModule_DownloadCOS(c, nullptr, image.data(), image.size(),
						   &Progress::record, &progress);
	}

	cosapi::test::FakeClock clock;
	std::unique_ptr<UsbTestbed> bed;
	CcidReaderSim reader;
	CcidReaderSim loader;
	LoggingCard readerCard;
	LoggingCard loaderCard;
};

TEST_F(CcidDevices, EachDeviceTypePassesAnApduThrough)
{
	struct Row {
		_COSAPI_COSTYPE costype;
		const char *path;
		LoggingCard &card;
	};
	// Costype 27 goes with the reader at device 5 and 60 with the loader at device 6; each row
	// checks its own card's log.
	const Row rows[] = {
		{ 27, "0001:0005:00:Reader", readerCard },
		{ 60, "0001:0006:00:Loader", loaderCard },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(testing::Message() << "device type " << row.costype);
		_COSAPIContext *c = connect(row.costype, row.path);
		ASSERT_NE(c, nullptr);
		_COSAPI_DevInfo info{};
		// Neither kind offers device information, here asked for bit 1.
		EXPECT_EQ(COSAPI_GetDeviceInfo(c, nullptr, 1, &info), COS_NOT_SUPPORTED);
		/* The loader powers its card on at connect; the common reader
		 * leaves that to its user, here through the bundle's adapter. */
		EXPECT_EQ((row.costype == 60), loader.cardPowered());
		// Only the common reader has its card reset through the adapter before it sends an APDU.
		if (row.costype == 27) {
			auto *adapter = dynamic_cast<BaseAPIEx_CCIDKey *>(c->instance->baseAPI());
			ASSERT_NE(adapter, nullptr);
			ASSERT_EQ(adapter->resetReader(c->deviceHandle, nullptr, nullptr, nullptr),
				  COS_OK);
		}
		// 80 CA is the instruction LoggingCard answers with 01 02 03 90 00, five bytes in all.
		const Bytes command = { 0x80, 0xCA, 0x00, 0x00, 0x03 };
		Bytes out(16);
		size_t length = out.size();
		ASSERT_EQ(COSAPI_SendCommand(c, nullptr, command.data(), command.size(), out.data(),
					     &length),
			  COS_OK);
		/* The whole reply, status word included. */
		EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(length)),
			  (Bytes{ 0x01, 0x02, 0x03, 0x90, 0x00 }));
		EXPECT_EQ(row.card.apdus().back(), command);
		// Room for 2 bytes against a 5-byte reply is refused, not cut short.
		length = 2;
		EXPECT_EQ(COSAPI_SendCommand(c, nullptr, command.data(), command.size(), out.data(),
					     &length),
			  COS_BUFFER_TOO_SMALL);
		EXPECT_EQ(COSAPI_DisConnect(c, nullptr), COS_OK);
	}
}

/* 00 A4 04 00 FF and 255 zero bytes: what a 2,048-character line sends. */
Bytes fullLine()
{
	// Lc FF promises 255 data bytes, so 260 bytes reach the card; the rest of the 1,024 bytes that
	// a 2,048-character line encodes lie past Lc and are not sent.
	Bytes apdu = { 0x00, 0xA4, 0x04, 0x00, 0xFF };
	apdu.resize(5 + 255, 0x00);
	return apdu;
}

TEST_F(CcidDevices, LoaderScriptsSendTheirApdusWithProgress)
{
	struct Row {
		const char *what;
		std::string script;
		COSRet result;
		std::vector<Bytes> apdus;
		std::vector<unsigned long> progress;
	};
	// In the rows that succeed, each report after 0 is the bytes consumed times 100 over the
	// script length, rounded down, and 100 closes the run. For example 11 of 12 bytes gives 91, 12
	// of 13 with the CR gives 92, and 11 of 21 gives 52. Error rows send and report nothing, not
	// even 0.
	const Row rows[] = {
		{ "one line then an empty one", "00A4040000\n\n", COS_OK,
		  { { 0x00, 0xA4, 0x04, 0x00, 0x00 } }, { 0, 91, 100 } },
		{ "carriage return before the line feed", "00a4040000\r\n\n", COS_OK,
		  { { 0x00, 0xA4, 0x04, 0x00, 0x00 } }, { 0, 92, 100 } },
		{ "last line without a line feed is not sent", "00A4040000\n80E2000000", COS_OK,
		  { { 0x00, 0xA4, 0x04, 0x00, 0x00 } }, { 0, 52, 100 } },
		{ "bytes past Lc are not sent", "80E2000003AABBCCDD\n", COS_OK,
		  { { 0x80, 0xE2, 0x00, 0x00, 0x03, 0xAA, 0xBB, 0xCC } }, { 0, 100, 100 } },
		{ "33 bytes: 10- and 20-character lines, then an empty one",
		  "0001020300\n0001020305AABBCCDDEE\n\n", COS_OK,
		  { { 0x00, 0x01, 0x02, 0x03, 0x00 },
		    { 0x00, 0x01, 0x02, 0x03, 0x05, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE } },
		  { 0, 33, 96, 100 } },
		/* Checked before anything is sent. */
		{ "blank CR LF line", "00A4040000\n\r\n", COS_ARGUMENTBAD, {}, {} },
		{ "odd digits", "00A4040000\n00A40400000\n", COS_ARGUMENTBAD, {}, {} },
		{ "not hexadecimal", "00A4040000\n00G4040000\n", COS_ARGUMENTBAD, {}, {} },
		{ "shorter than its Lc", "00A4040000\n0001020305AABB\n", COS_ARGUMENTBAD, {}, {} },
		{ "line over the buffer", "00A4040000\n" + std::string(2050, '0') + "\n",
		  COS_DATA_LEN_ERROR, {}, {} },
		/* 2,048 characters fill the line buffer exactly. */
		{ "line of exactly the buffer", "00A40400FF" + std::string(2038, '0') + "\n\n",
		  COS_OK, { fullLine() }, { 0, 99, 100 } },
		/* The search for the next line feed stops at a NUL. */
		{ "NUL ends the script", std::string("00A4040000\n") + '\0' + "80E2000000\n\n",
		  COS_OK, { { 0x00, 0xA4, 0x04, 0x00, 0x00 } }, { 0, 45, 100 } },
	};
	// One connection serves every row; clearing the card log per row lets each row compare only
	// its own APDUs.
	_COSAPIContext *c = connect(60, "0001:0006:00:Loader");
	ASSERT_NE(c, nullptr);
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		loaderCard.clear();
		Progress progress;
		EXPECT_EQ(download(c, text(row.script), progress), row.result);
		EXPECT_EQ(loaderCard.apdus(), row.apdus);
		EXPECT_EQ(progress.reports, row.progress);
	}

	/* A refused line stops the download without the closing 100. */
	loaderCard.clear();
	// Only the second line, instruction E2, is refused with 6A 80.
	loaderCard.fail(0xE2, 0x6A80);
	Progress progress;
	EXPECT_NE(download(c, text("00A4040000\n80E2000000\n0001020300\n\n"), progress), COS_OK);
	// The first APDU and the refused one reach the card; the third line is never sent.
	EXPECT_EQ(loaderCard.apdus().size(), 2u);
	// 32 is 11 of the 34 script bytes; the refused line reports nothing.
	EXPECT_EQ(progress.reports, (std::vector<unsigned long>{ 0, 32 }));
	// A null image with a nonzero length is refused as an argument error.
	EXPECT_EQ(COSAPI_FPModule_DownloadCOS(c, nullptr, nullptr, 4, nullptr, nullptr),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(COSAPI_DisConnect(c, nullptr), COS_OK);
}

TEST_F(CcidDevices, ReaderResetsAreRefusedByTheBuiltInKind)
{
	_COSAPIContext *c = connect(27, "0001:0005:00:Reader");
	ASSERT_NE(c, nullptr);
	/* The library offers no reset call: the bundle's reader API is driven
	 * as the facade would. */
	ReaderAPI *api = c->instance->readerAPI();
	ASSERT_NE(api, nullptr);
	// The built-in kind for costype 27 hands out exactly this reader class, not a subclass.
	EXPECT_EQ(typeid(*api), typeid(ReaderAPI_CCIDCommon));
	Bytes atr(64);
	size_t length = atr.size();
	EXPECT_EQ(api->warmReset(c->deviceHandle, nullptr, 0, atr.data(), &length),
		  COS_NOT_SUPPORTED);
	length = atr.size();
	EXPECT_EQ(api->coldReset(c->deviceHandle, nullptr, 0, atr.data(), &length),
		  COS_NOT_SUPPORTED);
	// A null length pointer gives ARGUMENTBAD rather than NOT_SUPPORTED, so arguments are checked
	// before the reset is refused.
	EXPECT_EQ(api->warmReset(c->deviceHandle, nullptr, 0, atr.data(), nullptr),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(COSAPI_DisConnect(c, nullptr), COS_OK);
}

/* A device kind that takes reset requests sees option 6 for a warm and 7
 * for a cold reset, with no input and the caller's answer-to-reset room. */
class CcidResetRequests : public channeltest::recording::Fixture
{
protected:
	CcidResetRequests()
		: Fixture(13 + 300, "reader", channeltest::recording::ReplyTo::AnyBuffer)
	{
	}
};

TEST_F(CcidResetRequests, WarmAndColdResetOptions)
{
	// Driven directly rather than through a connection; g_reply is the answer the recording
	// fixture gives to every send.
	BaseAPIEx_CCIDKey adapter;
	ReaderAPI_CCIDCommon reader(&adapter);
	channeltest::recording::g_reply = { 0x3B, 0x00 };
	Bytes atr(16);
	size_t length = atr.size();
	ASSERT_EQ(reader.warmReset(handle, nullptr, 0, atr.data(), &length), COS_OK);
	// The 2-byte g_reply comes back as the answer to reset.
	EXPECT_EQ(length, 2u);
	length = atr.size();
	ASSERT_EQ(reader.coldReset(handle, nullptr, 0, atr.data(), &length), COS_OK);
	const auto &sends = channeltest::recording::g_sends;
	ASSERT_EQ(sends.size(), 2u);
	EXPECT_EQ(sends[0].option, 6u);
	EXPECT_EQ(sends[1].option, 7u);
	// Input and output are checked on the warm reset only.
	EXPECT_FALSE(sends[0].hasInput);
	EXPECT_TRUE(sends[0].hasOutput);
}

TEST(CcidDeviceApis, MissingTransportAndArguments)
{
	// Built with a null transport, each class refuses every call below with COS_BASEAPI_INVALID.
	DevAPI_CCIDCommon common(nullptr);
	DevAPI_CCIDFPLoader loader(nullptr);
	ReaderAPI_CCIDCommon reader(nullptr);
	const unsigned char path[] = "p";
	unsigned char out[4];
	size_t length = sizeof(out);
	EXPECT_EQ(common.initdevice(nullptr, nullptr, path, 1), COS_BASEAPI_INVALID);
	EXPECT_EQ(loader.initdevice(nullptr, nullptr, path, 1), COS_BASEAPI_INVALID);
	EXPECT_EQ(common.sendCommand(nullptr, nullptr, path, 1, out, &length), COS_BASEAPI_INVALID);
	EXPECT_EQ(loader.sendCommand(nullptr, nullptr, path, 1, out, &length), COS_BASEAPI_INVALID);
	EXPECT_EQ(reader.warmReset(nullptr, nullptr, 0, out, &length), COS_BASEAPI_INVALID);
	BaseAPIEx_CCIDKey adapter;
	ReaderAPI_CCIDCommon withAdapter(&adapter);
	EXPECT_EQ(withAdapter.warmReset(nullptr, nullptr, 0, out, nullptr), COS_ARGUMENTBAD);
	// With a transport, power and APDU calls are not offered by this reader class.
	EXPECT_EQ(withAdapter.powerOn(nullptr, nullptr, 0, out, &length), COS_NOT_SUPPORTED);
	EXPECT_EQ(withAdapter.powerOff(nullptr, nullptr, 0), COS_NOT_SUPPORTED);
	EXPECT_EQ(withAdapter.sendAPDU(nullptr, nullptr, 0, path, 1, out, &length),
		  COS_NOT_SUPPORTED);
	DevAPI_CCIDCommon withTransport(&adapter);
	// A null command or a null length pointer is also COS_BASEAPI_INVALID, not an argument error.
	EXPECT_EQ(withTransport.sendCommand(nullptr, nullptr, nullptr, 1, out, &length),
		  COS_BASEAPI_INVALID);
	EXPECT_EQ(withTransport.sendCommand(nullptr, nullptr, path, 1, out, nullptr),
		  COS_BASEAPI_INVALID);
	// Starting from 3 shows that getSupportedDevInfo overwrites the mask with 0 instead of leaving
	// or masking it.
	uint32_t mask = 3;
	EXPECT_EQ(loader.getSupportedDevInfo(&mask), COS_OK);
	EXPECT_EQ(mask, 0u);
	mask = 3;
	EXPECT_EQ(common.getSupportedDevInfo(&mask), COS_OK);
	EXPECT_EQ(mask, 0u);
	EXPECT_EQ(common.getSupportedDevInfo(nullptr), COS_ARGUMENTBAD);
}

} /* namespace */
