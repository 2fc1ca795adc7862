/* One connection's road through the COSAPI_* functions: connect and arm
 * the channel, then enrol, list, verify, identify and delete, checking that
 * everything after arming reached the module encrypted. */
#ifndef TESTS_COSAPI_FINGERPRINTAPI_MOCROAD_H
#define TESTS_COSAPI_FINGERPRINTAPI_MOCROAD_H

#include <gtest/gtest.h>

#include <openssl/rand.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "MOCDriving.h"
#include "sim/fpmodule/FpFingerModel.h"
#include "sim/fpmodule/FpModuleSim.h"

namespace moctest {

using cosapi::sim::FpFingerModel;
using cosapi::sim::FpModuleSim;
using cosapi::sim::FpRequest;
using cosapi::sim::Touch;

/* Every byte of the element is zeroed before the fields are set, so unused fields and the tail of
   the path are zero; snprintf copies at most sizeof(e.path) - 1 characters and always ends the
   path with a NUL, cutting off a longer path. */
inline _COSAPI_ENUM_ELEMENT element(_COSAPI_COSTYPE costype, const std::string &path)
{
	_COSAPI_ENUM_ELEMENT e;
	std::memset(&e, 0, sizeof(e));
	e.costype = costype;
	std::snprintf(e.path, sizeof(e.path), "%s", path.c_str());
	return e;
}

/* Connected and armed; every later request must arrive encrypted. */
class Road
{
public:
	Road(FpModuleSim &sim, FpFingerModel &fingers) : sim_(sim), fingers_(fingers) {}

	/* Must run before enrolVerifyIdentifyDelete, which uses connection and context_. A failing
	   ASSERT returns from this method only, leaving the caller's test to go on. armedAt_ is taken
	   after the key is set, so the connect and key requests, sent before the channel was armed,
	   are left out of the encryption check. */
	void connect(const _COSAPI_ENUM_ELEMENT &e, _cosDeviceContext *context)
	{
		context_ = context;
		ASSERT_EQ(COSAPI_Connect(&e, context, &connection), kOK);
		unsigned char key[16];
		ASSERT_EQ(RAND_bytes(key, sizeof(key)), 1);
		ASSERT_EQ(COSAPI_SetCommCryptKey(connection, context, key, sizeof(key)), kOK);
		armedAt_ = sim_.requests().size();
	}

	void enrolVerifyIdentifyDelete()
	{
		/* The three touches are used in order: good, bad image, good. pollEnrol is then expected
		   to report good finger, bad image, and finally done with the record in slot 3. */
		fingers_.touch({ Touch::good(7), Touch::badImage(), Touch::good(7) });
		const _COSAPI_EnrollFPMessage enrol = enrolMessage(3, 2);
		ASSERT_EQ(COSAPI_EnrollFP(connection, context_, &enrol), kOK);
		_COSAPI_FPRecord record;
		EXPECT_EQ(pollEnrol(connection, record, context_),
			  (std::vector<COSRet>{ COS_DEV_FP_GOOD_FINGER, COS_DEV_FP_BAD_IMAGE, kOK }));
		EXPECT_EQ(record.index, 3u);
		bool ok = false;
		EXPECT_EQ(listSlots(connection, ok, context_), (std::vector<uint64_t>{ 3 }));

		fingers_.touch({ Touch::good(7) });
		const _COSAPI_VerifyFPMessage verify = verifyMessage(3);
		ASSERT_EQ(COSAPI_VerifyFP(connection, context_, &verify), kOK);
		_COSAPI_VerifyFPResult result;
		size_t count = 0;
		EXPECT_EQ(pollVerify(connection, result, count, context_), (std::vector<COSRet>{ kOK }));
		EXPECT_EQ(result.record.index, 3u);
		EXPECT_EQ(result.value, 500u);

		/* Candidate 1 has no enrolled finger, so the identification must still come back with slot
		   3. */
		std::vector<_COSAPI_FPRecord> candidates = indexRecords({ 1, 3 });
		const _COSAPI_VerifyFPMessage identify = identifyMessage(candidates);
		fingers_.touch({ Touch::good(7) });
		ASSERT_EQ(COSAPI_VerifyFP(connection, context_, &identify), kOK);
		EXPECT_EQ(pollVerify(connection, result, count, context_), (std::vector<COSRet>{ kOK }));
		EXPECT_EQ(result.record.index, 3u);

		/* Once slot 3 is deleted the slot listing is empty, which shows that the record is gone. */
		std::vector<_COSAPI_FPRecord> doomed = indexRecords({ 3 });
		EXPECT_EQ(COSAPI_DeleteFP(connection, context_, doomed.data(), doomed.size()), kOK);
		EXPECT_TRUE(listSlots(connection, ok, context_).empty());

		/* ASSERT_GT stops the check when nothing was sent after arming, which would otherwise pass
		   with no requests checked; a failing request is reported by its command in hex. */
		const auto requests = sim_.requests();
		ASSERT_GT(requests.size(), armedAt_);
		for (size_t i = armedAt_; i < requests.size(); ++i)
			EXPECT_TRUE(requests[i].encrypted) << std::hex << int(requests[i].command);
	}

	/* Does nothing when there is no connection. connection is cleared even if DisConnect fails, so
	   a second call never disconnects again. */
	void disconnect()
	{
		if (connection) {
			EXPECT_EQ(COSAPI_DisConnect(connection, context_), kOK);
		}
		connection = nullptr;
	}

	/* Set by COSAPI_Connect in connect and reset to null by disconnect. */
	_COSAPIContext *connection = nullptr;

private:
	FpModuleSim &sim_;
	FpFingerModel &fingers_;
	_cosDeviceContext *context_ = nullptr;
	/* Size of the simulator's request log at the moment the channel was armed; the first request
	   checked for encryption is at this index. */
	size_t armedAt_ = 0;
};

} /* namespace moctest */

#endif
