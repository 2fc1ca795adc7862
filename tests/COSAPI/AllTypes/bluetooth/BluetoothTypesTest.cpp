/* Each firmware type of a Bluetooth device kind: the I/O layer's own kind
 * refuses it; over the simulated device served on that kind it connects and
 * passes a raw command through, or, for a retired type without a Core, the
 * device is opened and the connection then refused. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "AllTypesTable.h"
#include "COSAPI/COSAPI.h"
#include "sim/bluetooth/BluetoothSim.h"
#include "sim/spikey/EndpointDeviceKind.h"

namespace {

using alltypes::TypeGroup;
using alltypes::TypeRow;
using cosapi::sim::BluetoothSim;
using cosapi::sim::Bytes;
using cosapi::sim::EndpointDeviceKind;

enum class Expect { PassThrough, Retired, Unknown };

/* What each type of the group is. */
Expect expectationOf(int costype)
{
	switch (costype) {
	case 42: /* keyboard */
	case 69: /* printer */
		return Expect::PassThrough;
	case 11: /* retired, on the common Bluetooth kind */
		return Expect::Retired;
	default:
		return Expect::Unknown;
	}
}

/* The common kind sits below the user slots: only a stand-in reaches it. */
EndpointDeviceKind::Placement placementFor(int devType)
{
	return devType == 15 ? EndpointDeviceKind::Placement::BuiltinStandIn
			     : EndpointDeviceKind::Placement::UserKind;
}

_COSAPI_ENUM_ELEMENT elementFor(const TypeRow &row, const std::string &path)
{
	_COSAPI_ENUM_ELEMENT e;
	std::memset(&e, 0, sizeof(e));
	e.costype = row.costype;
	std::snprintf(e.path, sizeof(e.path), "%s", path.c_str());
	return e;
}

class BluetoothTypes : public ::testing::TestWithParam<TypeRow>
{
};

TEST_P(BluetoothTypes, ConnectsAndRunsItsOperation)
{
	const TypeRow row = GetParam();
	const Expect expect = expectationOf(row.costype);
	if (expect == Expect::Unknown) {
		ADD_FAILURE() << "no runner for type " << row.costype;
		return;
	}
	const std::string path = "bt-type" + std::to_string(row.costype) + ":0";
	const _COSAPI_ENUM_ELEMENT element = elementFor(row, path);

	/* The I/O layer's own Bluetooth kinds open nothing. */
	_COSAPIContext *connection = nullptr;
	EXPECT_EQ(COSAPI_Connect(&element, nullptr, &connection), COS_NOT_SUPPORTED);
	EXPECT_EQ(connection, nullptr);

	BluetoothSim device;
	EndpointDeviceKind kind(static_cast<uint32_t>(row.devType), path, device,
				placementFor(row.devType));
	ASSERT_EQ(kind.status(), DEVIO_OK);

	if (expect == Expect::Retired) {
		EXPECT_EQ(COSAPI_Connect(&element, nullptr, &connection), COS_NOT_SUPPORTED);
		EXPECT_EQ(connection, nullptr);
		/* Found and opened, then closed again once refused. */
		EXPECT_EQ(kind.connectCount(), 1u);
		EXPECT_EQ(kind.openCount(), 0u);
		EXPECT_TRUE(device.requests().empty());
		return;
	}

	ASSERT_EQ(COSAPI_Connect(&element, nullptr, &connection), COS_OK);
	EXPECT_EQ(kind.openCount(), 1u);
	const Bytes command = { 0x1D, 0x49, 0x01, static_cast<uint8_t>(row.costype) };
	Bytes reply(32, 0);
	size_t length = reply.size();
	EXPECT_EQ(COSAPI_SendCommand(connection, nullptr, command.data(), command.size(),
				     reply.data(), &length),
		  COS_OK);
	/* The device saw the bytes as they were and echoed them. */
	EXPECT_EQ(device.requests(), std::vector<Bytes>{ command });
	reply.resize(length);
	EXPECT_EQ(reply, command);
	EXPECT_EQ(COSAPI_DisConnect(connection, nullptr), COS_OK);
	EXPECT_EQ(kind.openCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Group, BluetoothTypes,
			 ::testing::ValuesIn(alltypes::rowsOf(TypeGroup::Bluetooth)),
			 [](const ::testing::TestParamInfo<TypeRow> &info) {
				 return "type_" + std::to_string(info.param.costype);
			 });

} /* namespace */
