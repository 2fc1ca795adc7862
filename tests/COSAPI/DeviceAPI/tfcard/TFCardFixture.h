/* A simulated TF card on the application's device kind, connected through
 * COSAPI_Connect for the length of one test. */
#ifndef TESTS_COSAPI_DEVICEAPI_TFCARD_TFCARDFIXTURE_H
#define TESTS_COSAPI_DEVICEAPI_TFCARD_TFCARDFIXTURE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "sim/tfcard/TFCardSimDevice.h"

namespace tfcardtest {

using cosapi::sim::TFBytes;
using cosapi::sim::TFCardSimDevice;

/* The card's COSTYPE on the device kind the application registers. */
constexpr _COSAPI_COSTYPE kCostype = 43;
constexpr uint32_t kDeviceKind = 40;

inline TFBytes bytes(std::initializer_list<int> values)
{
	TFBytes out;
	for (int v : values)
		out.push_back(static_cast<uint8_t>(v));
	return out;
}

inline TFBytes concat(TFBytes a, const TFBytes &b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

class TFCardConnected : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_EQ(card.registered(), DEVIO_OK);
		_COSAPI_ENUM_ELEMENT e;
		std::memset(&e, 0, sizeof(e));
		e.costype = kCostype;
		std::snprintf(e.path, sizeof(e.path), "%s", card.path().c_str());
		ASSERT_EQ(COSAPI_Connect(&e, nullptr, &connection), COS_OK);
	}
	void TearDown() override
	{
		if (connection) {
			EXPECT_EQ(COSAPI_DisConnect(connection, nullptr), COS_OK);
		}
	}

	TFBytes lastRequest() const
	{
		const auto all = card.requests();
		return all.empty() ? TFBytes() : all.back();
	}

	TFCardSimDevice card{ kDeviceKind, "tfcard0" };
	_COSAPIContext *connection = nullptr;
};

} /* namespace tfcardtest */

#endif
