/* Raw bytes; the WBF framing puts its tagged-frame prefix in front, the serial channels send them as they are. */
#ifndef COSAPI_COMMANDCHANNEL_CMDSET_BINSTREAM_H
#define COSAPI_COMMANDCHANNEL_CMDSET_BINSTREAM_H

#include "COSAPI/CommandChannel/CmdSet.h"

class CmdSet_BinStream : public CmdSet
{
public:
	static constexpr const char *kName = "CMDSET_BINSTREAM";

	CmdSet_BinStream();
	~CmdSet_BinStream() override;

	/* A length without data is ARGUMENTBAD; data with length 0 is taken. */
	COSRet compose(const unsigned char *data, size_t length);

	const unsigned char *getData() const { return data_; }
	size_t getDataLength() const { return length_; }

private:
	const unsigned char *data_ = nullptr;
	size_t length_ = 0;
};

#endif
