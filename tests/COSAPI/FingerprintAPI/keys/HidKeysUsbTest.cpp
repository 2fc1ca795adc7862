/* The HID fingerprint keys (FE command set) and module keys through
 * COSAPI_Connect on an emulated HID device: enrol, verify a presented
 * finger (match) and another (no match), list, delete, device information;
 * the image read and the template export and import; the refusals that
 * must not reach the key. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include <typeinfo>

#include "COSAPI/COSAPI.h"
#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/DeviceAPI/Key/DevAPI_HIDKey.h"
#include "COSAPI/DeviceAPI/Key/DevAPI_HIDLegacyKey.h"
#include "COSAPI/DeviceAPI/Key/DevAPI_ModuleKey.h"
#include "COSAPI/Factory/COSInstance.h"
#include "COSAPI/FingerprintAPI/Key/FPAPI_Key.h"
#include "COSAPI/FingerprintAPI/Key/FPAPI_ModuleKey.h"
#include "COSAPI/DeviceIo/UsbDeviceIds.h"
#include "FingerprintGenerator.h"
#include "KeyRoad.h"
#include "sim/hidkey/HidKeySim.h"
#include "sim/hidkey/HidKeyUsbEndpoint.h"
#include "sim/key/FpKeyModel.h"
#include "sim/usb/UsbDeviceDesc.h"
#include "sim/usb/UsbTestbed.h"
#include "support/FakeClock.h"

namespace {

using cosapi::sim::FpKeyModel;
using Bytes = std::vector<unsigned char>;
using namespace keyroad;

// Finger B is never enrolled, so presenting it is how a verification is made to fail.
constexpr uint32_t kFingerA = 11;
constexpr uint32_t kFingerB = 12;

// costype is the device type COSAPI_Connect is given, product is the emulated device's product id,
// and flavour chooses how the key model answers.
struct KeyType {
	_COSAPI_COSTYPE costype;
	uint16_t product;
	FpKeyModel::Flavour flavour;
};

// Types 7 and 40 share product 0x0B01 and the FE flavour; type 16 is the module key. The loops
// below run the same steps on each of these rows.
const std::vector<KeyType> kKeyTypes = {
	{ 7, 0x0B01, FpKeyModel::Flavour::FeKey },
	{ 40, 0x0B01, FpKeyModel::Flavour::FeKey },
	{ 16, 0x0C01, FpKeyModel::Flavour::ModuleKey },
};

/* Starts an enrolment with a default message; the start's code. */
COSRet startEnroll(_COSAPIContext *connection)
{
	// The message is freed right after the start call returns, so later state polls run without
	// it.
	_COSAPI_EnrollFPMessage message;
	COSAPI_InitEnrollFPMessage(&message);
	const COSRet ret = COSAPI_EnrollFP(connection, nullptr, &message);
	COSAPI_FreeEnrollFPMessage(&message);
	return ret;
}

/* Starts a verification against every finger; the start's code. */
COSRet startVerify(_COSAPIContext *connection)
{
	_COSAPI_VerifyFPMessage message;
	COSAPI_InitVerifyFPMessage(&message);
	const COSRet ret = COSAPI_VerifyFP(connection, nullptr, &message);
	COSAPI_FreeVerifyFPMessage(&message);
	return ret;
}

/* One emulated HID key served by the model, connected as costype. */
class HidKeyBed
{
public:
	// The handler copies each APDU under apduLock, since sent and mark read the same vector, and
	// then returns the model's answer. The device is at address 5, so its path is "0001:0005:00".
	// Without redirection the constructor returns before connecting, leaving connectResult at
	// COS_UNKOWN and connection null; that is why every test asserts redirected() first.
	HidKeyBed(_COSAPI_COSTYPE costype, uint16_t product, FpKeyModel::Flavour flavour)
		: model(flavour), endpoint(hid)
	{
		hid.setHandler([this](const Bytes &apdu) {
			{
				std::lock_guard<std::mutex> lock(apduLock);
				apdus.push_back(apdu);
			}
			return model.answer(apdu);
		});
		bed.addDevice(cosapi::sim::UsbDeviceDesc::hidClass(COSAPI_USB_VID_MAKER, product, 5),
			      &endpoint);
		if (!bed.redirected())
			return;
		const _COSAPI_ENUM_ELEMENT e = element(costype, "0001:0005:00");
		connectResult = COSAPI_Connect(&e, nullptr, &connection);
	}
	// A bed whose connect never ran or failed has a null connection and skips the disconnect.
	~HidKeyBed()
	{
		if (connection)
			COSAPI_DisConnect(connection, nullptr);
	}

	cosapi::test::FakeClock clock;
	cosapi::sim::HidKeySim hid;
	FpKeyModel model;
	cosapi::sim::HidKeyUsbEndpoint endpoint;
	cosapi::sim::UsbTestbed bed;
	_COSAPIContext *connection = nullptr;
	COSRet connectResult = COS_UNKOWN;

	/* The APDUs the key received from mark on, as sent. */
	std::vector<Bytes> sent(size_t mark = 0)
	{
		std::lock_guard<std::mutex> lock(apduLock);
		return std::vector<Bytes>(apdus.begin() + static_cast<long>(std::min(mark, apdus.size())),
					  apdus.end());
	}
	// The current APDU count, taken before a phase so that sent(mark) returns only that phase's
	// traffic.
	size_t mark()
	{
		std::lock_guard<std::mutex> lock(apduLock);
		return apdus.size();
	}

private:
	std::mutex apduLock;
	std::vector<Bytes> apdus;
};

// a is taken by value, so the caller's bytes are not changed.
Bytes cat(Bytes a, const Bytes &b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

// strlen stops before the NUL, so "u2f enroll fp" gives 13 bytes, matching the 0x0D length byte in
// front of it in the expected APDUs.
Bytes text(const char *t)
{
	return Bytes(t, t + std::strlen(t));
}

// Appends the ISO 7816 success status 90 00 after the data, so okReply() alone is a bare success
// with no data.
Bytes okReply(Bytes data = {})
{
	data.push_back(0x90);
	data.push_back(0x00);
	return data;
}

TEST(HidKeys, CatalogueRowsBuildTheirBundles)
{
	// dev is held by reference and fp by pointer, so a null fp means no fingerprint API is
	// expected in the bundle.
	struct Row {
		_COSAPI_COSTYPE costype;
		uint16_t product;
		const std::type_info &dev;
		const std::type_info *fp;
	};
	const std::vector<Row> rows = {
		{ 7, 0x0B01, typeid(DevAPI_HIDKey), &typeid(FPAPI_Key) },
		{ 40, 0x0B01, typeid(DevAPI_HIDKey), &typeid(FPAPI_Key) },
		{ 41, 0x0B01, typeid(DevAPI_HIDKey), nullptr },
		{ 16, 0x0C01, typeid(DevAPI_ModuleKey), &typeid(FPAPI_ModuleKey) },
		{ 70, 0x0803, typeid(DevAPI_HIDLegacyKey), nullptr },
	};
	// Each row gets a fresh bed connected with the FE flavour, and SCOPED_TRACE tags any failure
	// with the row's device type.
	for (const Row &row : rows) {
		SCOPED_TRACE(testing::Message() << "device type " << row.costype);
		HidKeyBed key(row.costype, row.product, FpKeyModel::Flavour::FeKey);
		ASSERT_TRUE(key.bed.redirected()) << "run under umockdev-wrapper";
		ASSERT_EQ(key.connectResult, COS_OK);
		// The bundle belongs to the connection's instance. The dynamic_cast checks that its base
		// API is the HID key adapter.
		const COSInstance &bundle = *key.connection->instance;
		ASSERT_NE(bundle.baseAPI(), nullptr);
		const auto *adapter = dynamic_cast<const BaseAPIEx_HIDKey *>(bundle.baseAPI());
		ASSERT_NE(adapter, nullptr);
		/* The keyboard's adapter never reads the trailing report. */
		EXPECT_EQ(adapter->hasExtraReadOverride(), row.costype == 41);
		EXPECT_EQ(adapter->getExtraReadOverride(), 0);
		/* The device API set up the adapter's inter-process lock. */
		EXPECT_NE(adapter->getLockHandle(), nullptr);
		ASSERT_NE(bundle.devAPI(), nullptr);
		// typeid on a dereferenced polymorphic pointer gives the dynamic type, and the comparison
		// is exact, so a subclass would not match.
		EXPECT_EQ(typeid(*bundle.devAPI()), row.dev);
		if (row.fp) {
			ASSERT_NE(bundle.fpAPI(), nullptr);
			EXPECT_EQ(typeid(*bundle.fpAPI()), *row.fp);
		} else {
			EXPECT_EQ(bundle.fpAPI(), nullptr);
		}
	}
}

TEST(HidKeys, EnrolVerifyListDeleteOnEveryKeyType)
{
	for (const KeyType &type : kKeyTypes) {
		SCOPED_TRACE(testing::Message() << "device type " << type.costype);
		HidKeyBed key(type.costype, type.product, type.flavour);
		ASSERT_TRUE(key.bed.redirected()) << "run under umockdev-wrapper";
		ASSERT_EQ(key.connectResult, COS_OK);
		// The flavour decides what a record looks like: module keys return data records holding
		// the stored entry, while FE keys return index records.
		const bool moduleKey = type.flavour == FpKeyModel::Flavour::ModuleKey;

		/* Enrol finger A: the key takes three touches and picks slot 0. */
		key.model.present(kFingerA);
		Record enrolled;
		std::vector<COSRet> states;
		// The collected states must begin with waiting and include at least one good-finger state
		// before the final OK.
		ASSERT_EQ(enroll(key.connection, enrolled.get(), &states), COS_OK);
		EXPECT_EQ(states.front(), COS_DEV_WAITING);
		EXPECT_NE(std::find(states.begin(), states.end(), COS_DEV_FP_GOOD_FINGER),
			  states.end());
		ASSERT_EQ(key.model.slots().size(), 1u);
		if (moduleKey) {
			EXPECT_EQ(enrolled.get().kind, COSAPI_FPDATA_DATA);
			EXPECT_EQ(bytesOf(enrolled.get()), FpKeyModel::entryFor(0, kFingerA));
		} else {
			EXPECT_EQ(enrolled.get().kind, COSAPI_FPDATA_INDEX);
			EXPECT_EQ(enrolled.get().index, 0u);
		}

		/* Verify A: a match. The FE keys name no finger; module keys
		 * hand back the matched entry. */
		Results results(4);
		size_t count = 0;
		// FE keys finish with count 0 because no finger is named; the module key reports exactly
		// one matched entry.
		EXPECT_EQ(verify(key.connection, results.get(), count), COS_OK);
		if (moduleKey) {
			ASSERT_EQ(count, 1u);
			EXPECT_EQ(bytesOf(results.get()[0].record), FpKeyModel::entryFor(0, kFingerA));
		} else {
			EXPECT_EQ(count, 0u);
		}

		/* Verify B: the key's failure state. */
		key.model.present(kFingerB);
		EXPECT_EQ(verify(key.connection, results.get(), count), COS_DEV_FP_COMMON_ERROR);

		/* The list holds the one finger; delete it by its slot. */
		size_t listed = 0;
		// A null buffer asks only for the count.
		ASSERT_EQ(COSAPI_GetFPList(key.connection, nullptr, nullptr, &listed), COS_OK);
		EXPECT_EQ(listed, 1u);
		// Both flavours delete by index record 0, the slot the enrolment chose.
		_COSAPI_FPRecord slot{};
		COSAPI_InitFPRecord_Index(&slot, 0);
		ASSERT_EQ(COSAPI_DeleteFP(key.connection, nullptr, &slot, 1), COS_OK);
		EXPECT_TRUE(key.model.slots().empty());
		EXPECT_EQ(COSAPI_GetFPList(key.connection, nullptr, nullptr, &listed), COS_OK);
		EXPECT_EQ(listed, 0u);

		/* Device information: the serial number from the key. */
		_COSAPI_DevInfo info{};
		ASSERT_EQ(COSAPI_GetDeviceInfo(key.connection, nullptr, COSAPI_DEVINFO_SERIALNUMBER,
					       &info),
			  COS_OK);
		// Only as many bytes as the model's serial are compared; the rest of pbSerialNumber is not
		// checked.
		const Bytes serial = key.model.serial();
		EXPECT_EQ(Bytes(info.pbSerialNumber, info.pbSerialNumber + serial.size()), serial);

		// Calibration is refused on every key type here. Violations count HID protocol breaches
		// across the whole scenario.
		EXPECT_EQ(COSAPI_CalibrateFP(key.connection, nullptr), COS_NOT_SUPPORTED);
		EXPECT_EQ(key.hid.violations(), 0u);
	}
}

TEST(HidKeys, AbortEndsAnEnrolmentAsCancelled)
{
	// The finger is present, yet the first state is still waiting. The abort then turns the next
	// state query into a cancel with no slot stored.
	HidKeyBed key(7, 0x0B01, FpKeyModel::Flavour::FeKey);
	ASSERT_TRUE(key.bed.redirected()) << "run under umockdev-wrapper";
	ASSERT_EQ(key.connectResult, COS_OK);
	key.model.present(kFingerA);
	_COSAPI_EnrollFPMessage message;
	COSAPI_InitEnrollFPMessage(&message);
	ASSERT_EQ(COSAPI_EnrollFP(key.connection, nullptr, &message), COS_OK);
	Record record;
	EXPECT_EQ(COSAPI_GetEnrollFPState(key.connection, nullptr, &record.get()), COS_DEV_WAITING);
	ASSERT_EQ(COSAPI_AbortFP(key.connection, nullptr), COS_OK);
	EXPECT_EQ(COSAPI_GetEnrollFPState(key.connection, nullptr, &record.get()),
		  COS_DEV_OP_CANCEL);
	EXPECT_TRUE(key.model.slots().empty());
	/* The finger list is read before the enrolment start. */
	const auto commands = key.model.commands();
	ASSERT_GE(commands.size(), 2u);
	EXPECT_EQ(commands[0].ins, 0x76);
	EXPECT_EQ(commands[1].ins, 0x71);
	EXPECT_EQ(Bytes(commands[1].data.begin(), commands[1].data.end()),
		  Bytes({ 'u', '2', 'f', ' ', 'e', 'n', 'r', 'o', 'l', 'l', ' ', 'f', 'p' }));
	// The message is freed only after the command checks, so it lives across the start, poll and
	// abort.
	COSAPI_FreeEnrollFPMessage(&message);
}

TEST(HidKeys, SensorImageInChunksThenAbort)
{
	/* A generated impression, served in 3400-byte chunks. */
	kvfpgen::FingerprintGenerator generator(14, 29);
	// The loop appends whole copies of the impression until the image exceeds one 3400-byte chunk.
	// For example, a 2000-byte impression becomes 4000 bytes, read as chunks of 3400 and 600.
	const kvfpgen::Impression impression = generator.impression(3, 0);
	Bytes image(impression.pixels.begin(), impression.pixels.end());
	/* Long enough for more than one chunk. */
	while (image.size() <= 3400)
		image.insert(image.end(), impression.pixels.begin(), impression.pixels.end());

	HidKeyBed key(7, 0x0B01, FpKeyModel::Flavour::FeKey);
	ASSERT_TRUE(key.bed.redirected()) << "run under umockdev-wrapper";
	ASSERT_EQ(key.connectResult, COS_OK);
	key.model.setImage(image, 3400);

	size_t length = 0;
	// The first call with a null buffer only learns the length; the second, with a buffer of that
	// length, reads the image. Kind 3 is accepted on this FE key.
	ASSERT_EQ(COSAPI_GetSensorImage(key.connection, nullptr, 3, nullptr, &length), COS_OK);
	EXPECT_EQ(length, image.size());
	Bytes out(length);
	ASSERT_EQ(COSAPI_GetSensorImage(key.connection, nullptr, 3, out.data(), &length), COS_OK);
	EXPECT_EQ(out, image);
	EXPECT_EQ(key.model.count(0x10), 2u); /* one abort after each read */

	/* Another kind is refused, and the capture is still aborted. */
	EXPECT_EQ(COSAPI_GetSensorImage(key.connection, nullptr, 1, out.data(), &length),
		  COS_NOT_SUPPORTED);
	EXPECT_EQ(key.model.count(0x10), 3u);
}

TEST(HidKeys, ModuleKeyTemplatesAndImage)
{
	HidKeyBed key(16, 0x0C01, FpKeyModel::Flavour::ModuleKey);
	ASSERT_TRUE(key.bed.redirected()) << "run under umockdev-wrapper";
	ASSERT_EQ(key.connectResult, COS_OK);

	const Bytes templ = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
	// The model must store exactly the imported bytes. A null template with length 4 is refused as
	// a bad argument.
	ASSERT_EQ(COSAPI_ImportFPData(key.connection, nullptr, templ.data(), templ.size()), COS_OK);
	EXPECT_EQ(key.model.lastImport(), templ);
	EXPECT_EQ(COSAPI_ImportFPData(key.connection, nullptr, nullptr, 4), COS_ARGUMENTBAD);
	size_t length = 0;
	// The enrol data length is learned with a null buffer; the enrol module call then returns the
	// same ten bytes as imported.
	ASSERT_EQ(COSAPI_GetEnrollFPData(key.connection, nullptr, nullptr, &length), COS_OK);
	EXPECT_EQ(length, templ.size());
	Bytes out(length);
	ASSERT_EQ(COSAPI_GetEnrollFPModule(key.connection, nullptr, out.data(), &length), COS_OK);
	EXPECT_EQ(out, templ);

	/* Image chunks of 100 and 50 bytes; a 120-byte buffer is too small
	 * and learns the length needed through the failing chunk. */
	Bytes image(150);
	// Each byte is i*7 cut to 8 bits; for example, i = 40 gives 280, stored as 24. With 100-byte
	// chunks, 150 bytes arrive as 100 then 50.
	for (size_t i = 0; i < image.size(); ++i)
		image[i] = static_cast<unsigned char>(i * 7);
	key.model.setImage(image, 100);
	Bytes small(120);
	length = small.size();
	EXPECT_EQ(COSAPI_GetSensorImage(key.connection, nullptr, 1, small.data(), &length),
		  COS_BUFFER_TOO_SMALL);
	// Unlike the FE key's too-small read, which leaves the length as passed, this module key
	// reports the full 150 needed.
	EXPECT_EQ(length, 150u);
	length = 0;
	EXPECT_EQ(COSAPI_GetSensorImage(key.connection, nullptr, 1, nullptr, &length), COS_OK);
	EXPECT_EQ(length, 150u);
	// Kind 3, accepted by the FE key, is refused here, while kind 1 is accepted.
	EXPECT_EQ(COSAPI_GetSensorImage(key.connection, nullptr, 3, nullptr, &length),
		  COS_NOT_SUPPORTED);

	/* Device word, serial and firmware version in one request. */
	_COSAPI_DevInfo info{};
	// The serial is not compared here; only the feature word and the firmware text are checked.
	ASSERT_EQ(COSAPI_GetDeviceInfo(key.connection, nullptr, 0x8018, &info), COS_OK);
	const unsigned char word[4] = { 1, 2, 3, 4 };
	EXPECT_EQ(std::memcmp(&info.featureWord, word, 4), 0);
	EXPECT_STREQ(info.firmwareVersion, "MK-1.0");
	EXPECT_EQ(COSAPI_GetDeviceInfo(key.connection, nullptr, COSAPI_DEVINFO_CHIPID, &info),
		  COS_NOT_SUPPORTED);
}

TEST(HidKeys, DeletesThatCannotBeAddressedNeverReachTheKey)
{
	for (const KeyType &type : kKeyTypes) {
		SCOPED_TRACE(testing::Message() << "device type " << type.costype);
		HidKeyBed key(type.costype, type.product, type.flavour);
		ASSERT_TRUE(key.bed.redirected()) << "run under umockdev-wrapper";
		ASSERT_EQ(key.connectResult, COS_OK);
		// Slot 3 holds finger A, and the count of model commands is taken before the refused
		// deletes.
		key.model.storeFinger(3, kFingerA);
		const size_t before = key.model.commands().size();

		_COSAPI_FPRecord high;
		COSAPI_InitFPRecord_Index(&high, 255);
		// An index of 255 and a data record are both refused as bad arguments. The command count
		// stays the same and the slot is kept, so neither delete reached the key.
		EXPECT_EQ(COSAPI_DeleteFP(key.connection, nullptr, &high, 1), COS_ARGUMENTBAD);
		const unsigned char bytes[2] = { 1, 2 };
		_COSAPI_FPRecord data{};
		COSAPI_InitFPRecord(&data);
		COSAPI_InitFPRecord_Data(&data, bytes, 2);
		EXPECT_EQ(COSAPI_DeleteFP(key.connection, nullptr, &data, 1), COS_ARGUMENTBAD);
		COSAPI_FreeFPRecord(&data);
		EXPECT_EQ(key.model.commands().size(), before);
		EXPECT_EQ(key.model.slots().size(), 1u);

		/* Slot 3 is addressed as slot + 1. */
		_COSAPI_FPRecord three{};
		COSAPI_InitFPRecord_Index(&three, 3);
		ASSERT_EQ(COSAPI_DeleteFP(key.connection, nullptr, &three, 1), COS_OK);
		// The module key carries the shifted slot in P2, with P1 0x01 and the unshifted slot 3 as
		// its one data byte. The FE key carries the shifted slot in P1.
		const auto last = key.model.commands().back();
		if (type.flavour == FpKeyModel::Flavour::ModuleKey) {
			EXPECT_EQ(last.p1, 0x01);
			EXPECT_EQ(last.p2, 0x04);
			EXPECT_EQ(last.data, Bytes({ 0x03 }));
		} else {
			EXPECT_EQ(last.p1, 0x04);
		}
		EXPECT_TRUE(key.model.slots().empty());
	}
}

/* Every command of the FE keys as the key receives it (Le n is 00 and n as
 * two bytes; the texts are 13 bytes without NUL). */
TEST(HidKeys, FeKeyCommandsOnTheWire)
{
	HidKeyBed key(7, 0x0B01, FpKeyModel::Flavour::FeKey);
	ASSERT_TRUE(key.bed.redirected()) << "run under umockdev-wrapper";
	ASSERT_EQ(key.connectResult, COS_OK);
	// Every list in this test is sent as the same 7-byte APDU with P1 0x80 and a zero Le, and the
	// abort is a 4-byte APDU with no body.
	const Bytes list{ 0xFE, 0x76, 0x80, 0x00, 0x00, 0x00, 0x00 };
	const Bytes abort{ 0xFE, 0x10, 0x00, 0x00 };

	size_t mark = key.mark();
	ASSERT_EQ(startEnroll(key.connection), COS_OK);
	Record record;
	EXPECT_EQ(COSAPI_GetEnrollFPState(key.connection, nullptr, &record.get()), COS_DEV_WAITING);
	ASSERT_EQ(COSAPI_AbortFP(key.connection, nullptr), COS_OK);
	// The enrol phase sends four APDUs: the list read, the start with its 13-byte text, one state
	// query expecting one byte, and the abort.
	EXPECT_EQ(key.sent(mark),
		  (std::vector<Bytes>{ list,
				       cat({ 0xFE, 0x71, 0x00, 0x00, 0x00, 0x00, 0x0D }, text("u2f enroll fp")),
				       { 0xFE, 0x75, 0x00, 0x00, 0x00, 0x00, 0x01 }, abort }));

	mark = key.mark();
	ASSERT_EQ(startVerify(key.connection), COS_OK);
	size_t count = 0;
	ASSERT_EQ(COSAPI_GetFPList(key.connection, nullptr, nullptr, &count), COS_OK);
	key.model.storeFinger(1, kFingerA);
	key.model.storeFinger(2, kFingerB);
	ASSERT_EQ(COSAPI_DeleteFP(key.connection, nullptr, nullptr, 0), COS_OK);
	key.model.storeFinger(1, kFingerA);
	key.model.storeFinger(2, kFingerB);
	_COSAPI_FPRecord slots[2] = {};
	COSAPI_InitFPRecord_Index(&slots[0], 1);
	COSAPI_InitFPRecord_Index(&slots[1], 2);
	ASSERT_EQ(COSAPI_DeleteFP(key.connection, nullptr, slots, 2), COS_OK);
	EXPECT_TRUE(key.model.slots().empty());
	const Bytes deleteText = text("u2f delete fp");
	// Here the verify start goes out first, followed by the list from GetFPList. The delete of no
	// records carries P1 0, while slots 1 and 2 go as P1 2 and 3, each with the same 13-byte text.
	EXPECT_EQ(key.sent(mark),
		  (std::vector<Bytes>{ cat({ 0xFE, 0x72, 0x00, 0x00, 0x00, 0x00, 0x0D }, text("u2f verify fp")),
				       list, cat({ 0xFE, 0x73, 0x00, 0x00, 0x00, 0x00, 0x0D }, deleteText),
				       cat({ 0xFE, 0x73, 0x02, 0x00, 0x00, 0x00, 0x0D }, deleteText),
				       cat({ 0xFE, 0x73, 0x03, 0x00, 0x00, 0x00, 0x0D }, deleteText) }));

	/* The image: start, state, the chunks (P1 01, P2 = chunk), abort. */
	key.model.setImage(Bytes(150, 0x44), 100);
	mark = key.mark();
	count = 0;
	ASSERT_EQ(COSAPI_GetSensorImage(key.connection, nullptr, 3, nullptr, &count), COS_OK);
	EXPECT_EQ(count, 150u);
	// A 150-byte image in 100-byte chunks needs two chunk reads, with P2 0 and then 1, before the
	// abort.
	EXPECT_EQ(key.sent(mark), (std::vector<Bytes>{ { 0xFE, 0x77, 0x00, 0x00 },
						      { 0xFE, 0x78, 0x00, 0x00 },
						      { 0xFE, 0x78, 0x01, 0x00 },
						      { 0xFE, 0x78, 0x01, 0x01 },
						      abort }));
}

/* The FE keys' answers: a done verification names no finger (count 0); an
 * enrolment that added two fingers; deletes of an empty list and of a list
 * with a data record; image states that keep the read going, a state of
 * one byte, chunks of 3400 and 3401 bytes, a buffer too small. */
TEST(HidKeys, FeKeyAnswers)
{
	HidKeyBed key(7, 0x0B01, FpKeyModel::Flavour::FeKey);
	ASSERT_TRUE(key.bed.redirected()) << "run under umockdev-wrapper";
	ASSERT_EQ(key.connectResult, COS_OK);

	ASSERT_EQ(startVerify(key.connection), COS_OK);
	key.model.overrideNext(0x75, okReply({ 0xF1 }));
	Results results(2);
	size_t count = 5;
	// A verification that ends with the one-byte 0xF1 state is OK and overwrites the caller's
	// count of 5 with 0.
	EXPECT_EQ(COSAPI_GetVerifyFPState(key.connection, nullptr, results.get().data(), &count), COS_OK);
	EXPECT_EQ(count, 0u);

	ASSERT_EQ(startEnroll(key.connection), COS_OK);
	key.model.storeFinger(4, kFingerA);
	key.model.storeFinger(6, kFingerB);
	key.model.overrideNext(0x75, okReply({ 0xE1 }));
	Record record;
	// Two fingers stored during the enrolment cannot fit the single record, so the poll returns
	// buffer-too-small.
	EXPECT_EQ(COSAPI_GetEnrollFPState(key.connection, nullptr, &record.get()), COS_BUFFER_TOO_SMALL);

	size_t mark = key.mark();
	_COSAPI_FPRecord mixed[2] = {};
	COSAPI_InitFPRecord_Index(&mixed[0], 4);
	COSAPI_InitFPRecord(&mixed[1]);
	const unsigned char bytes[1] = { 6 };
	COSAPI_InitFPRecord_Data(&mixed[1], bytes, 1);
	// A count of 0 with a non-null array is refused before anything is sent.
	EXPECT_EQ(COSAPI_DeleteFP(key.connection, nullptr, mixed, 0), COS_CMD_TYPE_INVALID);
	EXPECT_TRUE(key.sent(mark).empty());
	// The records are handled in order: index 4 is deleted with one APDU, and the data record that
	// follows is refused. Slot 4 is therefore gone while slot 6 stays.
	EXPECT_EQ(COSAPI_DeleteFP(key.connection, nullptr, mixed, 2), COS_ARGUMENTBAD);
	EXPECT_EQ(key.sent(mark).size(), 1u);
	EXPECT_EQ(key.model.slots().count(4), 0u);
	EXPECT_EQ(key.model.slots().count(6), 1u);
	COSAPI_FreeFPRecord(&mixed[1]);

	/* "No finger" and "lift the finger": ask again. */
	const Bytes image(3400 + 10, 0x5C);
	// 3410 bytes in 3400-byte chunks take two chunk reads. The first two state replies are
	// overridden with the wait states named in the comment above, so the read asks again before it
	// goes on.
	key.model.setImage(image, 3400);
	key.model.overrideNext(0x78, okReply({ 0xF4, 0x00 }));
	key.model.overrideNth(0x78, 2, okReply({ 0xD6, 0x00 }));
	Bytes out(image.size());
	size_t length = out.size() - 1;
	EXPECT_EQ(COSAPI_GetSensorImage(key.connection, nullptr, 3, out.data(), &length),
		  COS_BUFFER_TOO_SMALL);
	// The FE key leaves the length as the caller passed it (one short) instead of reporting the
	// size it needs.
	EXPECT_EQ(length, out.size() - 1);
	length = out.size();
	ASSERT_EQ(COSAPI_GetSensorImage(key.connection, nullptr, 3, out.data(), &length), COS_OK);
	EXPECT_EQ(out, image);

	// A state reply of only one byte is rejected as invalid input data.
	key.model.overrideNext(0x78, okReply({ 0xF1 }));
	EXPECT_EQ(COSAPI_GetSensorImage(key.connection, nullptr, 3, out.data(), &length),
		  COS_IN_DATA_INVALID);
	// A chunk of 3401 bytes, one more than the 3400 chunk size, is rejected the same way. A null
	// length pointer is refused as a bad argument.
	key.model.overrideNext(0x78, okReply({ 0xF1, 0x01 }));
	key.model.overrideNth(0x78, 2, okReply(Bytes(3401, 1)));
	EXPECT_EQ(COSAPI_GetSensorImage(key.connection, nullptr, 3, out.data(), &length),
		  COS_IN_DATA_INVALID);
	EXPECT_EQ(COSAPI_GetSensorImage(key.connection, nullptr, 3, out.data(), nullptr),
		  COS_ARGUMENTBAD);
}

/* Every command of the module key as the key receives it. */
TEST(HidKeys, ModuleKeyCommandsOnTheWire)
{
	HidKeyBed key(16, 0x0C01, FpKeyModel::Flavour::ModuleKey);
	ASSERT_TRUE(key.bed.redirected()) << "run under umockdev-wrapper";
	ASSERT_EQ(key.connectResult, COS_OK);
	// Builds the module key's 7-byte APDU with a zero Le and no body. Most commands take this
	// form; only the enrol state query, the one-slot delete and the imports carry more.
	auto le0 = [](uint8_t ins, uint8_t p1 = 0, uint8_t p2 = 0) {
		return Bytes{ 0xFE, ins, p1, p2, 0x00, 0x00, 0x00 };
	};

	size_t mark = key.mark();
	ASSERT_EQ(startEnroll(key.connection), COS_OK);
	Record record;
	EXPECT_EQ(COSAPI_GetEnrollFPState(key.connection, nullptr, &record.get()), COS_DEV_WAITING);
	ASSERT_EQ(COSAPI_AbortFP(key.connection, nullptr), COS_OK);
	ASSERT_EQ(startVerify(key.connection), COS_OK);
	key.model.overrideNext(0x75, okReply({ 0xF1 }));
	size_t count = 0;
	ASSERT_EQ(COSAPI_GetVerifyFPState(key.connection, nullptr, nullptr, &count), COS_OK);
	// In call order: list, enrol start, the one-byte state query, an abort that differs from the
	// FE key's, verify start, then the state query, followed by a second read with P1 0x01 after
	// the 0xF1 state. The null results buffer with count 0 is accepted.
	EXPECT_EQ(key.sent(mark),
		  (std::vector<Bytes>{ le0(0x76, 0x80), le0(0x71),
				       { 0xFE, 0x75, 0x00, 0x00, 0x00, 0x00, 0x01 }, le0(0x74), le0(0x72),
				       le0(0x75), le0(0x75, 0x01) }));

	mark = key.mark();
	ASSERT_EQ(COSAPI_DeleteFP(key.connection, nullptr, nullptr, 0), COS_OK);
	key.model.storeFinger(3, kFingerA);
	_COSAPI_FPRecord three{};
	COSAPI_InitFPRecord_Index(&three, 3);
	ASSERT_EQ(COSAPI_DeleteFP(key.connection, nullptr, &three, 1), COS_OK);
	ASSERT_EQ(COSAPI_EnrollImage(key.connection, nullptr), COS_OK);
	const Bytes templ{ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
	ASSERT_EQ(COSAPI_ImportFPData(key.connection, nullptr, templ.data(), templ.size()), COS_OK);
	ASSERT_EQ(COSAPI_ImportFPModule(key.connection, nullptr, templ.data(), templ.size()), COS_OK);
	size_t length = 0;
	ASSERT_EQ(COSAPI_GetEnrollFPData(key.connection, nullptr, nullptr, &length), COS_OK);
	ASSERT_EQ(COSAPI_GetEnrollFPModule(key.connection, nullptr, nullptr, &length), COS_OK);
	key.model.setImage(Bytes(150, 0x21), 100);
	ASSERT_EQ(COSAPI_GetSensorImage(key.connection, nullptr, 1, nullptr, &length), COS_OK);
	// In call order: delete all, the slot 3 delete, enrol image, data import and module import
	// with Lc 0x0A for ten bytes, the two template length reads, then the image header and two
	// chunk reads for 150 bytes in 100-byte chunks.
	EXPECT_EQ(key.sent(mark),
		  (std::vector<Bytes>{ le0(0x73), { 0xFE, 0x73, 0x01, 0x04, 0x00, 0x00, 0x01, 0x03 },
				       le0(0x77), cat({ 0xFE, 0x7E, 0x00, 0x00, 0x00, 0x00, 0x0A }, templ),
				       cat({ 0xFE, 0x7C, 0x00, 0x00, 0x00, 0x00, 0x0A }, templ), le0(0x7F),
				       le0(0x7D), le0(0x79), le0(0x79, 0x01, 0x00), le0(0x79, 0x01, 0x01) }));
}

/* The module key's answers: lists of whole 32-byte entries, a list too
 * long for the caller (data records give up their bytes), deletes that
 * are not one index record, template and image buffers too small, an
 * image header without data or without chunks. */
TEST(HidKeys, ModuleKeyAnswers)
{
	HidKeyBed key(16, 0x0C01, FpKeyModel::Flavour::ModuleKey);
	ASSERT_TRUE(key.bed.redirected()) << "run under umockdev-wrapper";
	ASSERT_EQ(key.connectResult, COS_OK);

	Bytes seventy(70);
	for (size_t i = 0; i < seventy.size(); ++i)
		seventy[i] = static_cast<unsigned char>(i);
	// 70 bytes hold two whole 32-byte entries plus 6 left over. The leftover is dropped, so with
	// room for 3 records the count becomes 2.
	key.model.overrideNext(0x76, okReply(seventy));
	_COSAPI_FPRecord records[3] = {};
	for (_COSAPI_FPRecord &r : records)
		COSAPI_InitFPRecord(&r);
	size_t count = 3;
	ASSERT_EQ(COSAPI_GetFPList(key.connection, nullptr, records, &count), COS_OK);
	ASSERT_EQ(count, 2u);
	EXPECT_EQ(bytesOf(records[0]), Bytes(seventy.begin(), seventy.begin() + 32));
	EXPECT_EQ(bytesOf(records[1]), Bytes(seventy.begin() + 32, seventy.begin() + 64));
	for (_COSAPI_FPRecord &r : records)
		COSAPI_FreeFPRecord(&r);

	/* Two matches, room for one: the count and no entry. */
	ASSERT_EQ(startVerify(key.connection), COS_OK);
	key.model.overrideNext(0x75, okReply({ 0xF1 }));
	// After the 0xF1 state, a 64-byte list holds two entries. With room for one, the count becomes
	// 2, and the old three-byte data record is left with a null data pointer.
	key.model.overrideNth(0x75, 2, okReply(Bytes(seventy.begin(), seventy.begin() + 64)));
	Results one(1);
	const unsigned char old[3] = { 7, 7, 7 };
	COSAPI_InitFPRecord_Data(&one.get()[0].record, old, 3);
	count = 1;
	EXPECT_EQ(COSAPI_GetVerifyFPState(key.connection, nullptr, one.get().data(), &count),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(count, 2u);
	EXPECT_EQ(one.get()[0].record.data, nullptr);

	const size_t mark = key.mark();
	_COSAPI_FPRecord two[2] = {};
	COSAPI_InitFPRecord_Index(&two[0], 1);
	COSAPI_InitFPRecord_Index(&two[1], 2);
	// The module key deletes only one index record per call, so two records are refused with
	// nothing sent.
	EXPECT_EQ(COSAPI_DeleteFP(key.connection, nullptr, two, 2), COS_ARGUMENTBAD);
	EXPECT_TRUE(key.sent(mark).empty());

	const Bytes templ{ 1, 2, 3, 4, 5 };
	ASSERT_EQ(COSAPI_ImportFPData(key.connection, nullptr, templ.data(), templ.size()), COS_OK);
	Bytes out(8, 0);
	size_t length = 4;
	EXPECT_EQ(COSAPI_GetEnrollFPData(key.connection, nullptr, out.data(), &length),
		  COS_BUFFER_TOO_SMALL);
	// A 5-byte template does not fit in 4. The length stays 4 rather than reporting the 5 needed.
	EXPECT_EQ(length, 4u);

	/* The kind is checked before the length pointer. */
	EXPECT_EQ(COSAPI_GetSensorImage(key.connection, nullptr, 3, nullptr, nullptr), COS_NOT_SUPPORTED);
	// Kind 1 passes the kind check, so a null length pointer is then refused as a bad argument.
	EXPECT_EQ(COSAPI_GetSensorImage(key.connection, nullptr, 1, nullptr, nullptr), COS_ARGUMENTBAD);
	// An image header with no data, only the status, is rejected as invalid received data.
	key.model.overrideNext(0x79, okReply());
	EXPECT_EQ(COSAPI_GetSensorImage(key.connection, nullptr, 1, out.data(), &length),
		  COS_RECEIVE_DATA_INVALID);
	const size_t before = key.mark();
	key.model.overrideNext(0x79, okReply({ 0x00 }));
	length = out.size();
	EXPECT_EQ(COSAPI_GetSensorImage(key.connection, nullptr, 1, out.data(), &length), COS_OK);
	EXPECT_EQ(length, 0u);
	// A header of one zero byte gives length 0 and ends the read after that single APDU, with no
	// chunk reads.
	EXPECT_EQ(key.sent(before).size(), 1u);
}

} /* namespace */
