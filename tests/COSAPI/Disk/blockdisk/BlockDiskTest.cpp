/* The crypt-store block disk: requests carried in the device context only,
 * whole 512-byte blocks, and the device API's empty information mask. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/Disk/BlockDisk/DevAPI_CCoreBlockDisk.h"
#include "COSAPI/Disk/BlockDisk/DiskAPI_CCoreBlockDisk.h"
#include "COSAPI/Factory/COSInstance.h"
#include "sim/blockdisk/BlockDiskSimDevice.h"

namespace {

using cosapi::sim::BlockDiskSimDevice;
using Bytes = std::vector<uint8_t>;

constexpr _COSAPI_COSTYPE kCostype = 44;
constexpr uint32_t kDeviceKind = 41;
// A 16-block disk, so block 15 is the last one.
constexpr size_t kDiskBytes = 16 * 512;

class BlockDisk : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The simulated device must be registered before COSAPI_Connect can open its path.
		ASSERT_EQ(disk.registered(), DEVIO_OK);
		_COSAPI_ENUM_ELEMENT e;
		std::memset(&e, 0, sizeof(e));
		e.costype = kCostype;
		std::snprintf(e.path, sizeof(e.path), "%s", disk.path().c_str());
		ASSERT_EQ(COSAPI_Connect(&e, nullptr, &connection), COS_OK);
		ASSERT_NE(connection->instance->diskAPI(), nullptr);
		// Kept for the tests. Connection is left for TearDown, which expects the disconnect to
		// succeed.
		blocks = connection->instance->diskAPI();
	}
	void TearDown() override
	{
		if (connection) {
			EXPECT_EQ(COSAPI_DisConnect(connection, nullptr), COS_OK);
		}
	}

	BlockDiskSimDevice disk{ kDeviceKind, "blockdisk0", kDiskBytes };
	_COSAPIContext *connection = nullptr;
	DiskAPI *blocks = nullptr;
};

TEST_F(BlockDisk, WriteThenReadWholeBlocks)
{
	Bytes data(3 * 512);
	for (size_t i = 0; i < data.size(); ++i)
		data[i] = static_cast<uint8_t>(i * 7 + 1);
	// Three blocks from block 8: the bytes land at offsets 4096 to 5631 of the device's store.
	ASSERT_EQ(blocks->writeBlockData(connection->deviceHandle, nullptr, 8, data.data(), 3),
		  COS_OK);
	Bytes back(3 * 512, 0);
	ASSERT_EQ(blocks->readBlockData(connection->deviceHandle, nullptr, 8, back.data(), 3),
		  COS_OK);
	EXPECT_EQ(back, data);
	const Bytes stored = disk.contents();
	EXPECT_EQ(Bytes(stored.begin() + 8 * 512, stored.begin() + 11 * 512), data);

	// One request per call, a write (kind 3) then a read (kind 4). Each names block 8 and 3 × 512
	// = 1536 bytes, and no payload travels in the request.
	const auto seen = disk.seen();
	ASSERT_EQ(seen.size(), 2u);
	EXPECT_EQ(seen[0].kind, 3u);
	EXPECT_EQ(seen[1].kind, 4u);
	for (const auto &s : seen) {
		EXPECT_EQ(s.block, 8u);
		EXPECT_EQ(s.length, 1536u);
		EXPECT_FALSE(s.hadBytes);
	}
}

TEST_F(BlockDisk, SizeRequestAndTheFixedBlockSize)
{
	disk.reportSize(4096);
	uint64_t size = 0;
	ASSERT_EQ(blocks->getSectorSize(connection->deviceHandle, nullptr, &size), COS_OK);
	EXPECT_EQ(size, 4096u);
	/* A failed size request writes nothing to the caller. */
	disk.failNext(DEVIO_COMMUNICATE_FAIL);
	size = 77;
	EXPECT_EQ(blocks->getSectorSize(connection->deviceHandle, nullptr, &size),
		  COS_COMMUNICATE_FAIL);
	EXPECT_EQ(size, 77u);

	/* The caller's transfer mode travels with the request. */
	_cosDeviceContext context{};
	context.mode = 2;
	Bytes buffer(512);
	ASSERT_EQ(blocks->readBlockData(connection->deviceHandle, &context, 1, buffer.data(), 1),
		  COS_OK);
	ASSERT_EQ(blocks->writeBlockData(connection->deviceHandle, nullptr, 0, buffer.data(), 0),
		  COS_OK);
	const auto seen = disk.seen();
	// Four requests: the size query (kind 2, mode 0 with no context), the failed size query, the
	// read with mode 2, and the zero-block write. The zero-block write is still sent, with length
	// 0.
	ASSERT_EQ(seen.size(), 4u);
	EXPECT_EQ(seen[0].kind, 2u);
	EXPECT_EQ(seen[0].mode, 0u);
	EXPECT_EQ(seen[2].length, 512u);
	EXPECT_EQ(seen[2].mode, 2u);
	EXPECT_EQ(seen[3].kind, 3u);
	EXPECT_EQ(seen[3].length, 0u);
}

TEST_F(BlockDisk, RefusalsTouchNothing)
{
	uint64_t lun = 0;
	EXPECT_EQ(blocks->lockDisk(connection->deviceHandle, nullptr, lun), COS_NOT_SUPPORTED);
	EXPECT_EQ(blocks->unlockDisk(connection->deviceHandle, nullptr, lun), COS_NOT_SUPPORTED);
	unsigned char status = 0;
	EXPECT_EQ(blocks->getLockStatus(connection->deviceHandle, nullptr, lun, &status),
		  COS_NOT_SUPPORTED);
	/* A block count whose byte count overflows is refused, not wrapped. */
	Bytes buffer(512);
	// size_t max blocks times 512 would wrap, so the call is refused before any request.
	EXPECT_EQ(blocks->readBlockData(connection->deviceHandle, nullptr, 0, buffer.data(),
					std::numeric_limits<size_t>::max()),
		  COS_DATA_LEN_ERROR);
	EXPECT_EQ(blocks->getSectorSize(connection->deviceHandle, nullptr, nullptr),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(blocks->writeBlockData(connection->deviceHandle, nullptr, 0, nullptr, 1),
		  COS_ARGUMENTBAD);
	// No refused call so far produced a request.
	EXPECT_TRUE(disk.seen().empty());

	/* Blocks past the end: the device kind's failure comes back. */
	EXPECT_EQ(blocks->readBlockData(connection->deviceHandle, nullptr, 15, buffer.data(), 2),
		  COS_ARGUMENTBAD);

	_COSAPI_DevInfo info{};
	// Only mask 0 succeeds; any bit asked for is refused, matching the empty mask.
	EXPECT_EQ(COSAPI_GetDeviceInfo(connection, nullptr, 0, &info), COS_OK);
	EXPECT_EQ(COSAPI_GetDeviceInfo(connection, nullptr, 1, &info), COS_NOT_SUPPORTED);
	EXPECT_EQ(COSAPI_GetDeviceInfo(connection, nullptr, 0x8, &info), COS_NOT_SUPPORTED);
	uint32_t mask = 9;
	EXPECT_EQ(connection->instance->devAPI()->getSupportedDevInfo(&mask), COS_OK);
	EXPECT_EQ(mask, 0u);
}

TEST(BlockDiskApis, MissingTransportAndContextHelpers)
{
	DiskAPI_CCoreBlockDisk blocks(nullptr);
	DevAPI_CCoreBlockDisk dev(nullptr);
	uint64_t size = 0;
	// With no transport, every call tried fails as COS_BASEAPI_INVALID.
	EXPECT_EQ(blocks.getSectorSize(nullptr, nullptr, &size), COS_BASEAPI_INVALID);
	_COSAPI_DevInfo info{};
	EXPECT_EQ(dev.getDeviceInfo(nullptr, nullptr, 0, &info), COS_BASEAPI_INVALID);
	EXPECT_EQ(dev.initdevice(nullptr, nullptr, nullptr, 0), COS_BASEAPI_INVALID);

	_cosDeviceContext context{};
	_device_paramter_read_sd record{};
	unsigned char buffer[4];
	// The helper sets option 4 and points value at the record, which holds block, buffer and byte
	// length. The buffer size is not checked against the length.
	ASSERT_EQ(DiskAPI_CCoreBlockDisk::init_read_sd_context(&context, &record, 8, buffer, 1536),
		  COS_OK);
	EXPECT_EQ(context.option, 4u);
	EXPECT_EQ(context.value, reinterpret_cast<uintptr_t>(&record));
	EXPECT_EQ(record.block, 8u);
	EXPECT_EQ(record.data, buffer);
	EXPECT_EQ(record.length, 1536u);
	// A null context or a null size record is refused.
	EXPECT_EQ(DiskAPI_CCoreBlockDisk::init_read_sd_context(nullptr, &record, 0, buffer, 0),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(DiskAPI_CCoreBlockDisk::init_getsize_sd_context(&context, nullptr),
		  COS_ARGUMENTBAD);
}

} /* namespace */
