/* A ready module-frame header and body; the framing appends the CRC. */
#ifndef COSAPI_COMMANDCHANNEL_CMDSET_SMODULEBIN_H
#define COSAPI_COMMANDCHANNEL_CMDSET_SMODULEBIN_H

#include "COSAPI/CommandChannel/CmdSet.h"

class CmdSet_SModuleBin : public CmdSet
{
public:
	static constexpr const char *kName = "CMDSET_SMODULEBIN";

	CmdSet_SModuleBin();
	~CmdSet_SModuleBin() override;

	/* A length without data is ARGUMENTBAD; data with length 0 is taken. */
	COSRet compose(const unsigned char *data, size_t length);

	const unsigned char *getData() const { return data_; }
	size_t getDataLength() const { return length_; }

private:
	const unsigned char *data_ = nullptr;
	size_t length_ = 0;
};

#endif
