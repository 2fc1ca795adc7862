#include "COSAPI/CommandChannel/CmdSet.h"

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

/* Response buffers of finished command records, kept for the next ones: a
 * record lives for one exchange, and making and zero-filling 100 KiB for
 * each one costs more host time than the exchange itself. A kept buffer is
 * all zero again, as a new one is: a record wipes what replies put into its
 * buffer before handing it back. */
class ResponseBufferPool
{
public:
	static constexpr size_t kKept = 4;

	std::unique_ptr<unsigned char[]> take()
	{
		{
			std::lock_guard<std::mutex> lock(mutex_);
			if (!free_.empty()) {
				std::unique_ptr<unsigned char[]> buffer = std::move(free_.back());
				free_.pop_back();
				return buffer;
			}
		}
		return std::unique_ptr<unsigned char[]>(new unsigned char[CmdSet::kResponseCapacity]());
	}

	void give(std::unique_ptr<unsigned char[]> buffer)
	{
		std::lock_guard<std::mutex> lock(mutex_);
		if (free_.size() < kKept)
			free_.push_back(std::move(buffer));
	}

private:
	std::mutex mutex_;
	std::vector<std::unique_ptr<unsigned char[]>> free_;
};

/* Never destroyed: records may still go after static destructors ran. */
ResponseBufferPool &pool()
{
	static ResponseBufferPool *instance = new ResponseBufferPool;
	return *instance;
}

} /* namespace */

CmdSet::CmdSet(const char *name) : name_(name)
{
}

CmdSet::~CmdSet()
{
	if (!response_)
		return;
	std::memset(response_.get(), 0, responseUsed_);
	pool().give(std::move(response_));
}

COSRet CmdSet::resetInData()
{
	if (!response_)
		response_ = pool().take();
	responseLength_ = kResponseCapacity;
	return COS_OK;
}

COSRet CmdSet::setExpectedResponseLength(size_t length)
{
	if (!response_ || length > kResponseCapacity)
		return COS_ARGUMENTBAD;
	responseLength_ = length;
	return COS_OK;
}

COSRet CmdSet::deliverResponse(const unsigned char *data, size_t length)
{
	if (!response_) {
		responseLength_ = length;
		return COS_OK;
	}
	if (length > responseLength_)
		return COS_BUFFER_TOO_SMALL;
	if (length) {
		if (!data)
			return COS_ARGUMENTBAD;
		std::memcpy(response_.get(), data, length);
		if (length > responseUsed_)
			responseUsed_ = length;
	}
	responseLength_ = length;
	return COS_OK;
}
