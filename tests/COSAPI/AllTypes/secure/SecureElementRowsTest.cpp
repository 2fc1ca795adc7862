/* The secure-element rows of the all-types table: each type connects to its
 * simulated device through COSAPI_Connect and runs one operation of its
 * Core, checked against what the simulator holds or saw.
 * - TF card on the application's device kind: a raw APDU (the card's
 *   identity) through COSAPI_SendCommand.
 * - TF card on the mass-storage TF card kind: that kind carries SCSI
 *   command blocks, so the raw pass-through sends an INQUIRY; the card's own
 *   APDUs are refused there without reaching the device.
 * - Crypt-store block disk: a block write and read through the connection's
 *   block API (no COSAPI_* function reaches it). */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "AllTypesTable.h"
#include "COSAPI/COSAPI.h"
#include "COSAPI/COSDeviceContext.h"
#include "COSAPI/DeviceIo/DeviceIo.h"
#include "COSAPI/DeviceIo/MassStorage.h"
#include "COSAPI/DeviceIo/massstorage/ScsiTestBed.h"
#include "COSAPI/Factory/COSInstance.h"
#include "sim/blockdisk/BlockDiskSimDevice.h"
#include "sim/scsi/ScsiDeviceSim.h"
#include "sim/scsi/ScsiSysfsTree.h"
#include "sim/tfcard/TFCardKeyStore.h"
#include "sim/tfcard/TFCardSimDevice.h"
#include "support/FakeClock.h"

namespace {

using alltypes::TypeGroup;
using alltypes::TypeRow;
using Bytes = std::vector<uint8_t>;

/* One connection, closed at the end of the scope. */
class Connection
{
public:
	Connection(int costype, const std::string &path)
	{
		_COSAPI_ENUM_ELEMENT e;
		std::memset(&e, 0, sizeof(e));
		e.costype = static_cast<_COSAPI_COSTYPE>(costype);
		std::snprintf(e.path, sizeof(e.path), "%s", path.c_str());
		result = COSAPI_Connect(&e, nullptr, &context_);
	}
	~Connection()
	{
		if (context_) {
			EXPECT_EQ(COSAPI_DisConnect(context_, nullptr), COS_OK);
		}
	}
	Connection(const Connection &) = delete;
	Connection &operator=(const Connection &) = delete;

	_COSAPIContext *get() const { return context_; }

	COSRet result = COS_UNKOWN;

private:
	_COSAPIContext *context_ = nullptr;
};

void tfCardOnUserKind(const TypeRow &row)
{
	cosapi::sim::TFCardSimDevice card(static_cast<uint32_t>(row.devType), "se-tfcard");
	ASSERT_EQ(card.registered(), DEVIO_OK);
	const Connection connection(row.costype, card.path());
	ASSERT_EQ(connection.result, COS_OK);
	_COSAPIContext *c = connection.get();
	const Bytes whoAmI = { 0x80, 0x56, 0x00, 0x00, 0x00, 0x00, 0x00 };
	Bytes reply(64);
	size_t length = reply.size();
	ASSERT_EQ(COSAPI_SendCommand(c, nullptr, whoAmI.data(), whoAmI.size(), reply.data(),
				     &length),
		  COS_OK);
	reply.resize(length);
	Bytes expected = cosapi::sim::TFCardKeyStore::kWhoAmI;
	expected.push_back(0x90);
	expected.push_back(0x00);
	EXPECT_EQ(reply, expected);
	EXPECT_EQ(card.requests(), std::vector<Bytes>{ whoAmI });
}

void tfCardOnMassStorage(const TypeRow &row)
{
	ASSERT_EQ(row.devType, 38) << "the bed below serves the mass-storage TF card kind";
	cosapi::test::FakeClock clock;
	cosapi::test::ScsiTestBed bed;
	cosapi::sim::ScsiDeviceSim scsi("KRVN", "TF Card");
	cosapi::sim::ScsiSysfsDevice entry;
	entry.device = &scsi;
	bed.tree.add(entry);
	const auto found = cosapi::test::ScsiTestBed::enumerate(MassStorage_EnumDevice_TFCard_Ex);
	ASSERT_EQ(found.paths.size(), 1u);
	const Connection connection(row.costype, found.paths[0]);
	ASSERT_EQ(connection.result, COS_OK);
	_COSAPIContext *c = connection.get();

	/* The kind's read mode: a length-prefixed INQUIRY. The kind hands
	 * back its whole reply area (it does not learn of a short transfer),
	 * so the caller asks for the size first. */
	_cosDeviceContext read{};
	read.mode = DEVIO_MODE_READ_ONLY;
	const Bytes inquiry = { 0x06, 0x12, 0x00, 0x00, 0x00, 0x24, 0x00 };
	size_t length = 0;
	ASSERT_EQ(COSAPI_SendCommand(c, &read, inquiry.data(), inquiry.size(), nullptr, &length),
		  COS_OK);
	ASSERT_GE(length, 36u);
	Bytes reply(length);
	ASSERT_EQ(COSAPI_SendCommand(c, &read, inquiry.data(), inquiry.size(), reply.data(),
				     &length),
		  COS_OK);
	EXPECT_EQ(std::string(reply.begin() + 8, reply.begin() + 32), "KRVN    TF Card         ");
	ASSERT_EQ(scsi.commandCount(), 2u);
	for (const auto &command : scsi.commands())
		EXPECT_EQ(command.commandBlock, Bytes(inquiry.begin() + 1, inquiry.end()));

	/* A class-80 APDU is no command block: refused before the device. */
	unsigned char state = 0;
	EXPECT_EQ(COSAPI_GetPINInitState(c, nullptr, 1, &state), COS_NOT_SUPPORTED);
	EXPECT_EQ(COSAPI_GetPINInitState(c, &read, 1, &state), COS_ARGUMENTBAD);
	EXPECT_EQ(scsi.commandCount(), 2u);
}

void blockDisk(const TypeRow &row)
{
	constexpr size_t kBlock = 512;
	cosapi::sim::BlockDiskSimDevice disk(static_cast<uint32_t>(row.devType), "se-blockdisk",
					     8 * kBlock);
	ASSERT_EQ(disk.registered(), DEVIO_OK);
	const Connection connection(row.costype, disk.path());
	ASSERT_EQ(connection.result, COS_OK);
	_COSAPIContext *c = connection.get();
	DiskAPI *blocks = c->instance->diskAPI();
	ASSERT_NE(blocks, nullptr);
	Bytes data(2 * kBlock);
	for (size_t i = 0; i < data.size(); ++i)
		data[i] = static_cast<uint8_t>(i * 13 + 5);
	ASSERT_EQ(blocks->writeBlockData(c->deviceHandle, nullptr, 3, data.data(), 2), COS_OK);
	const Bytes stored = disk.contents();
	EXPECT_EQ(Bytes(stored.begin() + 3 * kBlock, stored.begin() + 5 * kBlock), data);
	Bytes back(2 * kBlock);
	ASSERT_EQ(blocks->readBlockData(c->deviceHandle, nullptr, 3, back.data(), 2), COS_OK);
	EXPECT_EQ(back, data);
	EXPECT_EQ(disk.seen().size(), 2u);
}

class SecureElementRows : public ::testing::TestWithParam<TypeRow>
{
};

TEST_P(SecureElementRows, ConnectsAndRunsItsOperation)
{
	const TypeRow row = GetParam();
	switch (row.costype) {
	case 39:
		tfCardOnMassStorage(row);
		break;
	case 43:
		tfCardOnUserKind(row);
		break;
	case 44:
		blockDisk(row);
		break;
	default:
		ADD_FAILURE() << "no runner for costype " << row.costype;
	}
}

INSTANTIATE_TEST_SUITE_P(AllTypes, SecureElementRows,
			 ::testing::ValuesIn(alltypes::rowsOf(TypeGroup::SecureElement)),
			 [](const ::testing::TestParamInfo<TypeRow> &info) {
				 return "type_" + std::to_string(info.param.costype);
			 });

} /* namespace */
