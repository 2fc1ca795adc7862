/* A disk command: command byte and data inside the disk command sector.
 * The reply echoes the command byte and adds a status byte. */
#ifndef COSAPI_COMMANDCHANNEL_CMDSET_VELARO_H
#define COSAPI_COMMANDCHANNEL_CMDSET_VELARO_H

#include "COSAPI/CommandChannel/CmdSet.h"

class CmdSet_Velaro : public CmdSet
{
public:
	static constexpr const char *kName = "CMDSET_VELARO";

	CmdSet_Velaro();
	~CmdSet_Velaro() override;

	/* Data and length come together or are both left out. */
	COSRet compose(unsigned char command, const unsigned char *data, size_t length);

	/* On a reply set: the command byte the device echoed. */
	unsigned char getCommand() const { return command_; }
	void setCommand(unsigned char command) { command_ = command; }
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
