/* A framing under test with its parameters and the SM4-CBC test key:
 * wrap asks for the length first (null buffer), then wraps for real. */
#ifndef TESTS_COSAPI_COMMANDCHANNEL_FRAMINGFIXTURE_H
#define TESTS_COSAPI_COMMANDCHANNEL_FRAMINGFIXTURE_H

#include <gtest/gtest.h>

#include "COSAPI/CommandChannel/CmdCryptParam.h"
#include "TestBytes.h"

namespace channeltest {

template <class Framing, class Param>
class FramingFixture : public ::testing::Test
{
protected:
	void SetUp() override
	{
		const Bytes k = testKey(), iv = testIv();
		key.setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC, k.data(), k.size(), iv.data(),
			       iv.size());
	}

	COSRet wrap(const CmdSet &set, Bytes &out, const CmdCryptParam *k = nullptr)
	{
		size_t length = 0;
		COSRet ret = framing.wrapCmd(k, &param, &set, nullptr, &length);
		if (ret != 0)
			return ret;
		out.assign(length, 0xEE);
		size_t given = out.size();
		ret = framing.wrapCmd(k, &param, &set, out.data(), &given);
		EXPECT_EQ(given, length);
		return ret;
	}

	COSRet unwrap(const Bytes &in, CmdSet &reply, const CmdCryptParam *k = nullptr)
	{
		return framing.unwrapCmd(k, &param, in.data(), in.size(), &reply);
	}

	Framing framing;
	Param param;
	CmdCryptParam key;
};

} /* namespace channeltest */

#endif
