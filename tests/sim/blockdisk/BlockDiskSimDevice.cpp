/*
 * Emulates a block disk as a DeviceIo user device type. Each instance puts itself in a path-keyed
 * registry and registers its code, so connecting by path finds the instance and every send goes to
 * its serve. A request carries its operation in ctx.option and the address of a size or transfer
 * record in ctx.value. serve logs each request in seen_, answers size queries from reportedSize_,
 * and copies whole 512-byte blocks between the caller's buffer and disk_. g_registryMutex guards
 * the registry, and each disk's own mutex_ guards its state.
 */
#include "sim/blockdisk/BlockDiskSimDevice.h"

#include <cstring>
#include <map>

namespace cosapi {
namespace sim {
namespace {

/* The disk's side of the request records. */
struct SizeRecord {
	uint64_t size;
};
struct TransferRecord {
	uint64_t block;
	unsigned char *data;
	uint64_t length;
};
// These are the ctx.option values serve acts on; any other option is answered with
// DEVIO_DEV_FUNC_INVALID.
constexpr uint32_t kGetSize = 2, kWrite = 3, kRead = 4;
constexpr uint64_t kBlock = 512;

std::mutex g_registryMutex;
std::map<std::string, BlockDiskSimDevice *> g_disks;

DeviceIoRet connectDisk(const char *path, _deviceContext *, void **transport)
{
	std::lock_guard<std::mutex> lock(g_registryMutex);
	// A null path is looked up as the empty string.
	const auto found = g_disks.find(path ? path : "");
	if (found == g_disks.end())
		return DEVIO_CONNECT_FAIL;
	*transport = found->second;
	return DEVIO_OK;
}

DeviceIoRet disconnectDisk(void *, _deviceContext *)
{
	return DEVIO_OK;
}

DeviceIoRet sendDisk(void *transport, _deviceContext *ctx, const unsigned char *input, size_t,
		     unsigned char *output, size_t *outputLength)
{
	auto *disk = static_cast<BlockDiskSimDevice *>(transport);
	if (!disk || !ctx)
		return DEVIO_ARGUMENTBAD;
	// The request itself travels in ctx, so the byte buffers are only recorded as present or
	// absent.
	return disk->serve(*ctx, input || output || outputLength);
}

const DevFuncList kFuncs = { nullptr, connectDisk, disconnectDisk, sendDisk, nullptr };

} /* namespace */

BlockDiskSimDevice::BlockDiskSimDevice(uint32_t code, std::string path, size_t bytes)
	: code_(code), path_(std::move(path)), disk_(bytes, 0), reportedSize_(bytes)
{
	{
		std::lock_guard<std::mutex> lock(g_registryMutex);
		g_disks[path_] = this;
	}
	registered_ = DeviceIo_AddUserDeviceType(code_, &kFuncs);
}

BlockDiskSimDevice::~BlockDiskSimDevice()
{
	if (registered_ == DEVIO_OK)
		DeviceIo_DeleteUserDeviceType(code_);
	std::lock_guard<std::mutex> lock(g_registryMutex);
	g_disks.erase(path_);
}

void BlockDiskSimDevice::reportSize(uint64_t size)
{
	std::lock_guard<std::mutex> lock(mutex_);
	reportedSize_ = size;
}

std::vector<BlockDiskSimDevice::Seen> BlockDiskSimDevice::seen() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return seen_;
}

std::vector<uint8_t> BlockDiskSimDevice::contents() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return disk_;
}

void BlockDiskSimDevice::failNext(DeviceIoRet code)
{
	std::lock_guard<std::mutex> lock(mutex_);
	failNext_ = code;
}

DeviceIoRet BlockDiskSimDevice::serve(const _deviceContext &ctx, bool hadBytes)
{
	std::lock_guard<std::mutex> lock(mutex_);
	Seen s;
	s.kind = ctx.option;
	s.hadBytes = hadBytes;
	s.mode = ctx.mode;
	// A queued failure applies to one request only: the request is logged, the code is returned,
	// and the queue is reset to DEVIO_OK.
	if (failNext_ != DEVIO_OK) {
		seen_.push_back(s);
		const DeviceIoRet code = failNext_;
		failNext_ = DEVIO_OK;
		return code;
	}
	// A zero value is rejected before any record is dereferenced.
	if (ctx.value == 0) {
		seen_.push_back(s);
		return DEVIO_ARGUMENTBAD;
	}
	if (ctx.option == kGetSize) {
		seen_.push_back(s);
		// ctx.value holds the caller's record address as an integer.
		reinterpret_cast<SizeRecord *>(static_cast<uintptr_t>(ctx.value))->size = reportedSize_;
		return DEVIO_OK;
	}
	if (ctx.option != kWrite && ctx.option != kRead) {
		seen_.push_back(s);
		return DEVIO_DEV_FUNC_INVALID;
	}
	const auto *record = reinterpret_cast<TransferRecord *>(static_cast<uintptr_t>(ctx.value));
	s.block = record->block;
	s.length = record->length;
	seen_.push_back(s);
	// A zero-length transfer succeeds without checking data or block.
	if (record->length == 0)
		return DEVIO_OK;
	// Checking block first keeps block * kBlock within the disk's size, so the subtraction cannot
	// wrap. For example, on a 4096-byte disk (8 blocks), block 6 with length 1024 passes because
	// 1024 <= 4096 - 3072, while length 2048 is rejected.
	if (!record->data || record->length % kBlock ||
	    record->block > disk_.size() / kBlock ||
	    record->length > disk_.size() - record->block * kBlock)
		return DEVIO_ARGUMENTBAD;
	uint8_t *at = disk_.data() + record->block * kBlock;
	if (ctx.option == kWrite)
		std::memcpy(at, record->data, record->length);
	else
		std::memcpy(record->data, at, record->length);
	return DEVIO_OK;
}

} /* namespace sim */
} /* namespace cosapi */
