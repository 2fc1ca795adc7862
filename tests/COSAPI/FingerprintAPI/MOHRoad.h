/* One match-on-host connection's road through the COSAPI_* functions, with
 * images of generated fingers from the module simulator and the real host
 * matcher: enrol, list, verify the same finger and another one, delete. The
 * host stores live under a temporary system root; their keys come from the
 * installation key file made there. */
#ifndef TESTS_COSAPI_FINGERPRINTAPI_MOHROAD_H
#define TESTS_COSAPI_FINGERPRINTAPI_MOHROAD_H

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/HostStore/LocalStorage_BMP.h"
#include "COSAPI/HostStore/StoreKeys.h"
#include "G3KeyStore.h"
#include "MOCDriving.h"
#include "sim/fpmodule/FpImageModel.h"
#include "sim/fpmodule/FpImageSource.h"
#include "support/TempDir.h"

namespace mohtest {

using cosapi::sim::Frame;
using cosapi::sim::FpImageModel;
using cosapi::sim::FpImageSource;
using moctest::kOK;
using Bytes = std::vector<uint8_t>;

constexpr uint64_t kSeed = 0x14a0c;
/* Enough impressions for any sample count in use (redundant ones are not
 * counted). */
constexpr uint32_t kEnrolImpressions = 40;
constexpr int kMaxPolls = 80;

inline Bytes readAll(const std::string &path)
{
	std::ifstream f(path, std::ios::binary);
	return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string &path)
{
	struct stat st {};
	return stat(path.c_str(), &st) == 0;
}

/* A temporary system root with the installation's keys made in it, and
 * the capture store switched on. */
class HostRoot
{
public:
	HostRoot() : scoped_(dir_.path())
	{
		dir_.makeDir("etc");
		g3_algorithm_keys_set(nullptr);
		StoreKeys::set(nullptr);
		LocalStorage_BMP::setCaptureEnabled(true);
	}
	~HostRoot()
	{
		LocalStorage_BMP::setCaptureEnabled(false);
		g3_algorithm_keys_set(nullptr);
	}
	std::string path(const std::string &absolute) const { return dir_.path() + absolute; }
	std::string templateFile(uint64_t slot) const
	{
		char name[16];
		std::snprintf(name, sizeof(name), "%08llu", static_cast<unsigned long long>(slot));
		return path("/etc/kvfingers/com.korvenith.tq38wn/") + name;
	}
	size_t captures(const char *store) const
	{
		size_t n = 0;
		const std::string dir = path("/etc/kvbiometric/") + "/" + store + "/";
		if (DIR *d = opendir(dir.c_str())) {
			while (struct dirent *e = readdir(d))
				n += e->d_name[0] != '.';
			closedir(d);
		}
		return n;
	}

private:
	cosapi::test::TempDir dir_;
	cosapi::test::ScopedRootDir scoped_;
};

inline _COSAPI_VerifyFPMessage verifySlots(uint64_t first, uint64_t count)
{
	_COSAPI_VerifyFPMessage m = moctest::verifyMessage(first);
	m.param = count;
	return m;
}

inline std::vector<COSRet> pollEnrol(_COSAPIContext *connection, _COSAPI_FPRecord &record,
				     _cosDeviceContext *context)
{
	std::vector<COSRet> codes;
	for (int i = 0; i < kMaxPolls; ++i) {
		std::memset(&record, 0, sizeof(record));
		const COSRet code = COSAPI_GetEnrollFPState(connection, context, &record);
		codes.push_back(code);
		if (!moctest::pollAgain(code))
			break;
	}
	return codes;
}

/* Enrols impressions 0.. of finger into slot; the last code. */
inline COSRet enrolFinger(_COSAPIContext *connection, _cosDeviceContext *context,
			  FpImageModel &images, FpImageSource &source, uint32_t finger,
			  uint64_t slot, std::vector<COSRet> *codes = nullptr)
{
	std::vector<Frame> frames{ Frame::noFinger(), Frame::badImage() };
	for (uint32_t i = 0; i < kEnrolImpressions; ++i)
		frames.push_back(Frame::image(source.impression(finger, i)));
	images.present(frames);
	const _COSAPI_EnrollFPMessage m = moctest::enrolMessage(slot, 0);
	EXPECT_EQ(COSAPI_EnrollFP(connection, context, &m), kOK);
	_COSAPI_FPRecord record;
	const std::vector<COSRet> got = pollEnrol(connection, record, context);
	images.discardFrames();
	if (codes)
		*codes = got;
	if (got.back() == kOK) {
		EXPECT_EQ(record.kind, COSAPI_FPDATA_INDEX);
		EXPECT_EQ(record.index, slot);
	}
	return got.back();
}

/* Verifies one impression against slots: the finger is still resting at
 * the start (dropped), lifts, then touches. Codes of every state call. */
inline std::vector<COSRet> verifyImpression(_COSAPIContext *connection, _cosDeviceContext *context,
					    FpImageModel &images, const Bytes &impression,
					    uint64_t first, uint64_t count,
					    std::vector<_COSAPI_VerifyFPResult> &results, size_t &matched)
{
	images.present({ Frame::image(impression), Frame::waiting(), Frame::image(impression) });
	const _COSAPI_VerifyFPMessage m = verifySlots(first, count);
	EXPECT_EQ(COSAPI_VerifyFP(connection, context, &m), kOK);
	std::vector<COSRet> codes;
	for (int i = 0; i < kMaxPolls; ++i) {
		for (_COSAPI_VerifyFPResult &r : results)
			std::memset(&r, 0, sizeof(r));
		matched = results.size();
		const COSRet code = COSAPI_GetVerifyFPState(connection, context, results.data(), &matched);
		codes.push_back(code);
		if (code != COS_DEV_WAITING)
			break;
	}
	images.discardFrames();
	return codes;
}

/* The whole road on one connection. */
inline void enrolVerifyDelete(_COSAPIContext *connection, _cosDeviceContext *context,
			      FpImageModel &images, FpImageSource &source, const HostRoot &root,
			      const std::string &decisionFile)
{
	std::vector<COSRet> codes;
	ASSERT_EQ(enrolFinger(connection, context, images, source, 1, 3, &codes), kOK);
	/* The rejected frames and the accepted samples were reported on the way. */
	EXPECT_EQ(codes[0], COS_DEV_FP_NO_FINGER);
	EXPECT_EQ(codes[1], COS_DEV_FP_BAD_IMAGE);
	EXPECT_NE(std::find(codes.begin(), codes.end(), COS_DEV_FP_GOOD_FINGER), codes.end());

	const Bytes file = readAll(root.templateFile(3));
	ASSERT_GT(file.size(), 4u + 16u + 288u);
	EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{ 2, 0, 0, 0 }));
	EXPECT_EQ((file.size() - 4) % 16, 0u);
	const Bytes decision = readAll(decisionFile);
	EXPECT_EQ(decision.size(), 64u);
	EXPECT_GT(root.captures("enroll"), 0u);

	bool ok = false;
	EXPECT_EQ(moctest::listSlots(connection, ok, context), (std::vector<uint64_t>{ 3 }));
	EXPECT_TRUE(ok);

	/* A new impression of the same finger matches slot 3. */
	std::vector<_COSAPI_VerifyFPResult> results(2);
	size_t matched = 0;
	std::vector<COSRet> v = verifyImpression(connection, context, images,
						 source.impression(1, kEnrolImpressions + 5), 3, 1,
						 results, matched);
	EXPECT_EQ(v, (std::vector<COSRet>{ COS_DEV_WAITING, COS_DEV_WAITING, kOK }));
	EXPECT_EQ(matched, 1u);
	EXPECT_EQ(results[0].record.kind, COSAPI_FPDATA_INDEX);
	EXPECT_EQ(results[0].record.index, 3u);
	EXPECT_GT(root.captures("verify"), 0u);
	/* Verification never writes the decision data back. */
	EXPECT_EQ(readAll(decisionFile), decision);

	/* A damaged record listed beside it does not keep the finger out. */
	{
		std::ofstream damaged(root.templateFile(2), std::ios::binary);
		damaged.write(reinterpret_cast<const char *>(file.data()), 40);
	}
	v = verifyImpression(connection, context, images, source.impression(1, kEnrolImpressions + 6), 2,
			     2, results, matched);
	EXPECT_EQ(v, (std::vector<COSRet>{ COS_DEV_WAITING, COS_DEV_WAITING, kOK }));
	EXPECT_EQ(matched, 1u);
	EXPECT_EQ(results[0].record.index, 3u);

	/* Another finger does not. */
	v = verifyImpression(connection, context, images, source.impression(2, 0), 3, 1, results,
			     matched);
	EXPECT_EQ(v.back(), COS_DEV_FP_COMMON_ERROR);
	/* The verification is over. */
	size_t count = 1;
	EXPECT_EQ(COSAPI_GetVerifyFPState(connection, context, results.data(), &count),
		  COS_DEV_STATE_INVALID);

	/* Deleting every record removes the store's directory. */
	EXPECT_EQ(COSAPI_DeleteFP(connection, context, nullptr, 0), kOK);
	EXPECT_TRUE(moctest::listSlots(connection, ok, context).empty());
	EXPECT_FALSE(exists(root.path("/etc/kvfingers/com.korvenith.tq38wn/")));
}

} /* namespace mohtest */

#endif
