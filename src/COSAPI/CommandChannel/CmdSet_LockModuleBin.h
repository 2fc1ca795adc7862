/* A ready lock packet without its checksum; the framing appends the sum. */
#ifndef COSAPI_COMMANDCHANNEL_CMDSET_LOCKMODULEBIN_H
#define COSAPI_COMMANDCHANNEL_CMDSET_LOCKMODULEBIN_H

#include "COSAPI/CommandChannel/CmdSet.h"

class CmdSet_LockModuleBin : public CmdSet
{
public:
	static constexpr const char *kName = "CMDSET_LOCKMODULEBIN";

	CmdSet_LockModuleBin();
	~CmdSet_LockModuleBin() override;

	/* A length without data is ARGUMENTBAD; data with length 0 is taken. */
	COSRet compose(const unsigned char *data, size_t length);

	const unsigned char *getData() const { return data_; }
	size_t getDataLength() const { return length_; }

private:
	const unsigned char *data_ = nullptr;
	size_t length_ = 0;
};

#endif
