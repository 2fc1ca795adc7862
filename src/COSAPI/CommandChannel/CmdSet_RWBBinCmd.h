/* A binary command of the plain serial channel; the reply carries a status word. */
#ifndef COSAPI_COMMANDCHANNEL_CMDSET_RWBBINCMD_H
#define COSAPI_COMMANDCHANNEL_CMDSET_RWBBINCMD_H

#include "COSAPI/CommandChannel/CmdSet.h"

class CmdSet_RWBBinCmd : public CmdSet
{
public:
	static constexpr const char *kName = "CMDSET_RWBBINCMD";

	CmdSet_RWBBinCmd();
	~CmdSet_RWBBinCmd() override;

	/* A length without data is ARGUMENTBAD; data with length 0 is taken. */
	COSRet compose(const unsigned char *data, size_t length);

	const unsigned char *getData() const { return data_; }
	size_t getDataLength() const { return length_; }

	uint16_t getStatusWord() const { return statusWord_; }
	void setStatusWord(uint16_t statusWord) { statusWord_ = statusWord; }

private:
	const unsigned char *data_ = nullptr;
	size_t length_ = 0;
	uint16_t statusWord_ = 0;
};

#endif
