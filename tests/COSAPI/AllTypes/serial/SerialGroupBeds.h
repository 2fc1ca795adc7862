/* The rows of the serial, CCID and user-kind group, each with the bed its
 * runner brings up. The group's rows are shared out over a few test
 * programs by bed; a row of the group that has no bed here goes to the
 * serial-module program, which fails it by name. */
#ifndef TESTS_COSAPI_ALLTYPES_SERIAL_SERIALGROUPBEDS_H
#define TESTS_COSAPI_ALLTYPES_SERIAL_SERIALGROUPBEDS_H

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "AllTypesTable.h"
#include "COSAPI/COSAPI.h"

namespace serialrows {

enum class Bed {
	None,         /* no runner knows the row */
	SerialModule, /* fingerprint module behind a pseudo-terminal */
	PureModule,   /* the same, plain channel only */
	PassThrough,  /* raw bytes on a pseudo-terminal */
	LockModule,   /* lock-type module behind a pseudo-terminal */
	SkfSerial,    /* SKF key behind the module framing on a pseudo-terminal */
	Retired,      /* no Core: opened, then refused */
	Loader,       /* boot loader behind a pseudo-terminal */
	UserKind,     /* a device kind without a built-in transport */
	Ccid,         /* reader on the emulated USB bus */
};

Bed bedOf(int costype);

/* The group's rows on one of the beds. */
std::vector<alltypes::TypeRow> rowsOn(std::initializer_list<Bed> beds);

struct RowName {
	std::string operator()(const testing::TestParamInfo<alltypes::TypeRow> &info) const
	{
		return "type_" + std::to_string(info.param.costype);
	}
};

_COSAPI_ENUM_ELEMENT element(int costype, const std::string &path);
/* Connects the row's type to the device at path, runs the operation on the
 * connection and disconnects. */
template<class Operation>
void onConnection(int costype, const std::string &path, _cosDeviceContext *context,
		  Operation operation)
{
	const _COSAPI_ENUM_ELEMENT e = element(costype, path);
	_COSAPIContext *connection = nullptr;
	ASSERT_EQ(COSAPI_Connect(&e, context, &connection), COS_OK);
	ASSERT_NE(connection, nullptr);
	operation(connection);
	EXPECT_EQ(COSAPI_DisConnect(connection, context), COS_OK);
}

/* A serial line as the caller sets it: 8 data bits, no parity, one stop bit. */
_cosDeviceContext serialContext(uint32_t baud, uint64_t timeoutMs);

} /* namespace serialrows */

namespace alltypes {

/* A failing row prints as its device type and kind. */
inline void PrintTo(const TypeRow &row, std::ostream *os)
{
	*os << "device type " << row.costype << " on kind " << row.devType;
}

} /* namespace alltypes */

#endif
