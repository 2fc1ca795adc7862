/* A fingerprint-module command: the frame body is the command byte and its
 * data; the reply body is a status byte and the reply data. */
#ifndef COSAPI_COMMANDCHANNEL_CMDSET_SMODULE_H
#define COSAPI_COMMANDCHANNEL_CMDSET_SMODULE_H

#include "COSAPI/CommandChannel/CmdSet.h"

class CmdSet_SModule : public CmdSet
{
public:
	static constexpr const char *kName = "CMDSET_SMODULE";

	CmdSet_SModule();
	~CmdSet_SModule() override;

	/* Data and length come together or are both left out. */
	COSRet compose(unsigned char command, const unsigned char *data, size_t length);

	unsigned char getCommand() const { return command_; }
	const unsigned char *getData() const { return data_; }
	size_t getDataLength() const { return length_; }

	unsigned char getStatus() const { return status_; }
	void setStatus(unsigned char status) { status_ = status; }

private:
	unsigned char command_ = 0;
	const unsigned char *data_ = nullptr;
	size_t length_ = 0;
	unsigned char status_ = 0;
};

#endif
