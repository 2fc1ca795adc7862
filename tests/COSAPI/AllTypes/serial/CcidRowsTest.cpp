/* The CCID rows of the group connect through COSAPI_Connect to a simulated
 * reader on the emulated USB bus: the common reader passes one APDU
 * through to the card and back; the secure-chip loader downloads a script
 * of APDUs made here from a seed, which the card receives one by one. */
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <random>
#include <string>

#include "COSAPI/COSAPI.h"
#include "COSAPI/CommandChannel/BaseAPIEx_CCIDKey.h"
#include "COSAPI/DeviceAPI/loader/LoaderTestSupport.h"
#include "COSAPI/DeviceIo/CCIDWire.h"
#include "COSAPI/Factory/COSInstance.h"
#include "SerialGroupBeds.h"
#include "sim/ccid/CcidReaderSim.h"
#include "sim/usb/UsbDeviceDesc.h"
#include "sim/usb/UsbTestbed.h"
#include "support/FakeClock.h"

namespace {

using alltypes::TypeRow;
using cosapi::sim::CcidReaderSim;
using Bytes = std::vector<uint8_t>;

/* A card that keeps every APDU and answers with its data reversed. */
class ReversingCard
{
public:
	CcidReaderSim::ApduResponder responder()
	{
		return [this](const Bytes &apdu) {
			std::lock_guard<std::mutex> lock(mutex_);
			apdus_.push_back(apdu);
			Bytes reply;
			if (apdu.size() > 5)
				reply.assign(apdu.rbegin(), apdu.rend() - 5);
			reply.push_back(0x90);
			reply.push_back(0x00);
			return reply;
		};
	}
	std::vector<Bytes> apdus() const
	{
		std::lock_guard<std::mutex> lock(mutex_);
		return apdus_;
	}

private:
	mutable std::mutex mutex_;
	std::vector<Bytes> apdus_;
};

/* APDUs with data, each on a line of hexadecimal text; an empty line ends
 * the script. */
std::vector<Bytes> seededApdus(uint32_t seed)
{
	std::mt19937 rng(seed);
	std::vector<Bytes> apdus;
	for (int i = 0; i < 24; ++i) {
		const size_t lc = 1 + rng() % 200;
		Bytes apdu = { 0x80, static_cast<uint8_t>(0xD0 + i % 8), static_cast<uint8_t>(i),
			       0x00, static_cast<uint8_t>(lc) };
		for (size_t k = 0; k < lc; ++k)
			apdu.push_back(static_cast<uint8_t>(rng()));
		apdus.push_back(apdu);
	}
	return apdus;
}

class CcidRows : public testing::TestWithParam<TypeRow>
{
protected:
	void SetUp() override
	{
		bed = std::make_unique<cosapi::sim::UsbTestbed>();
		ASSERT_TRUE(bed->redirected()) << "run under umockdev-wrapper";
		reader.setAtr({ 0x3B, 0x8F, 0x80, 0x01 });
		reader.respondWith(card.responder());
	}
	void TearDown() override { bed.reset(); }

	_COSAPIContext *connect(int costype, const char *path)
	{
		const _COSAPI_ENUM_ELEMENT e = serialrows::element(costype, path);
		_COSAPIContext *c = nullptr;
		EXPECT_EQ(COSAPI_Connect(&e, nullptr, &c), COS_OK);
		return c;
	}

	cosapi::test::FakeClock clock;
	std::unique_ptr<cosapi::sim::UsbTestbed> bed;
	CcidReaderSim reader;
	ReversingCard card;
};

TEST_P(CcidRows, ConnectAndRunTheCoresOperation)
{
	const TypeRow &row = GetParam();
	if (row.costype == 27) {
		bed->addDevice(cosapi::sim::UsbDeviceDesc::ccidReader(COSAPI_USB_VID_CCID_VENDOR_P,
								      0x0010, 5, "Reader"),
			       &reader);
		_COSAPIContext *c = connect(row.costype, "0001:0005:00:Reader");
		ASSERT_NE(c, nullptr);
		/* The common reader leaves the card's power to its user. */
		auto *adapter = dynamic_cast<BaseAPIEx_CCIDKey *>(c->instance->baseAPI());
		ASSERT_NE(adapter, nullptr);
		ASSERT_EQ(adapter->resetReader(c->deviceHandle, nullptr, nullptr, nullptr), COS_OK);
		const Bytes command = { 0x00, 0xDA, 0x01, 0x02, 0x03, 0x11, 0x22, 0x33 };
		Bytes out(16);
		size_t length = out.size();
		ASSERT_EQ(COSAPI_SendCommand(c, nullptr, command.data(), command.size(), out.data(),
					     &length),
			  COS_OK);
		EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(length)),
			  (Bytes{ 0x33, 0x22, 0x11, 0x90, 0x00 }));
		EXPECT_EQ(card.apdus(), std::vector<Bytes>{ command });
		EXPECT_EQ(COSAPI_DisConnect(c, nullptr), COS_OK);
	} else if (row.costype == 60) {
		bed->addDevice(cosapi::sim::UsbDeviceDesc::ccidReader(cosapi::ccid::kVendorTHM,
								      0x9026, 6, "Loader"),
			       &reader);
		_COSAPIContext *c = connect(row.costype, "0001:0006:00:Loader");
		ASSERT_NE(c, nullptr);
		const std::vector<Bytes> apdus = seededApdus(static_cast<uint32_t>(row.costype));
		std::string script;
		for (const Bytes &apdu : apdus)
			script += loadertest::digits(apdu) + "\n";
		script += "\n";
		loadertest::ProgressLog progress;
		EXPECT_EQ(COSAPI_FPModule_DownloadCOS(
			      c, nullptr, reinterpret_cast<const unsigned char *>(script.data()),
			      script.size(), &loadertest::ProgressLog::callback, &progress),
			  COS_OK);
		EXPECT_EQ(card.apdus(), apdus);
		ASSERT_FALSE(progress.reports.empty());
		EXPECT_EQ(progress.reports.back(), 100u);
		EXPECT_EQ(COSAPI_DisConnect(c, nullptr), COS_OK);
	} else {
		ADD_FAILURE() << "no CCID runner for device type " << row.costype;
	}
}

INSTANTIATE_TEST_SUITE_P(AllTypes, CcidRows,
			 testing::ValuesIn(serialrows::rowsOn({ serialrows::Bed::Ccid })),
			 serialrows::RowName());

} /* namespace */
