/* Raw bytes sent with no prefix at all; the reply is every byte received. */
#ifndef COSAPI_COMMANDCHANNEL_CMDSET_PUREBINSTREAM_H
#define COSAPI_COMMANDCHANNEL_CMDSET_PUREBINSTREAM_H

#include "COSAPI/CommandChannel/CmdSet.h"

class CmdSet_PureBinStream : public CmdSet
{
public:
	static constexpr const char *kName = "CMDSET_PUREBINSTREAM";

	CmdSet_PureBinStream();
	~CmdSet_PureBinStream() override;

	/* A length without data is ARGUMENTBAD; data with length 0 is taken. */
	COSRet compose(const unsigned char *data, size_t length);

	const unsigned char *getData() const { return data_; }
	size_t getDataLength() const { return length_; }

private:
	const unsigned char *data_ = nullptr;
	size_t length_ = 0;
};

#endif
