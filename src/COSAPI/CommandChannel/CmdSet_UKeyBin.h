/* A ready APDU, held as an owned copy. The reply has no status word: the
 * framings deliver the whole reply in the response buffer. */
#ifndef COSAPI_COMMANDCHANNEL_CMDSET_UKEYBIN_H
#define COSAPI_COMMANDCHANNEL_CMDSET_UKEYBIN_H

#include <vector>

#include "COSAPI/CommandChannel/CmdSet.h"

class CmdSet_UKeyBin : public CmdSet
{
public:
	static constexpr const char *kName = "CMDSET_UKEYBIN";

	CmdSet_UKeyBin();
	~CmdSet_UKeyBin() override;

	COSRet compose(const unsigned char *data, size_t length);
	virtual COSRet serialize(unsigned char *out, size_t *length) const;

private:
	std::vector<unsigned char> apdu_;
};

#endif
