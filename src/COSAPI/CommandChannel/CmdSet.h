/* One command of the command channel. The framings know a set only by its
 * name; a request set keeps pointers to the caller's data until the send
 * returns, a reply set receives the device's status and reply bytes. */
#ifndef COSAPI_COMMANDCHANNEL_CMDSET_H
#define COSAPI_COMMANDCHANNEL_CMDSET_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "COSAPI/COSRet.h"

class CmdSet
{
public:
	static constexpr size_t kResponseCapacity = 102400;

	virtual ~CmdSet();

	CmdSet(const CmdSet &) = delete;
	CmdSet &operator=(const CmdSet &) = delete;

	const std::string &getName() const { return name_; }

	/* Makes the response buffer (zero-filled) on first use and restores
	 * its capacity. */
	COSRet resetInData();
	/* Narrows the room of a made response buffer to length (at most the
	 * capacity): readers that fill the room exactly ask for that many
	 * bytes. No buffer or a length over the capacity is ARGUMENTBAD. */
	COSRet setExpectedResponseLength(size_t length);

	const unsigned char *getResponseData() const { return response_.get(); }
	size_t getResponseLength() const { return responseLength_; }
	bool hasResponseBuffer() const { return response_ != nullptr; }

	/* The framings' rule for reply data: with a buffer, data longer than
	 * the response length is BUFFER_TOO_SMALL and nothing is delivered,
	 * else it is copied; without a buffer only the length is recorded. */
	COSRet deliverResponse(const unsigned char *data, size_t length);

	/* The concrete set behind a name, or null. */
	template<typename T>
	const T *as() const { return dynamic_cast<const T *>(this); }
	template<typename T>
	T *as() { return dynamic_cast<T *>(this); }

protected:
	explicit CmdSet(const char *name);

private:
	std::string name_;
	size_t responseLength_ = 0;
	/* Bytes of the buffer that replies have written (wiped when it goes). */
	size_t responseUsed_ = 0;
	std::unique_ptr<unsigned char[]> response_;
};

#endif
