/* Base of the command sets that carry caller-made bytes as they are; the
 * sets differ only in their name, which selects what the framing adds. */
#ifndef COSAPI_COMMANDCHANNEL_CMDSETRAWBYTES_H
#define COSAPI_COMMANDCHANNEL_CMDSETRAWBYTES_H

#include "COSAPI/CommandChannel/CmdSet.h"

class CmdSetRawBytes : public CmdSet
{
public:
	~CmdSetRawBytes() override;

	/* A length without data is ARGUMENTBAD; data with length 0 is taken. */
	COSRet compose(const unsigned char *data, size_t length);

	const unsigned char *getData() const { return data_; }
	size_t getDataLength() const { return length_; }

protected:
	explicit CmdSetRawBytes(const char *name);

private:
	const unsigned char *data_ = nullptr;
	size_t length_ = 0;
};

#endif
