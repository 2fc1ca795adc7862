/* A card-reader command: 80, command, P1, P2, one length byte, data. The
 * reply carries a status word. */
#ifndef COSAPI_COMMANDCHANNEL_CMDSET_READER_H
#define COSAPI_COMMANDCHANNEL_CMDSET_READER_H

#include "COSAPI/CommandChannel/CmdSet.h"

class CmdSet_Reader : public CmdSet
{
public:
	static constexpr const char *kName = "CMDSET_READER";

	CmdSet_Reader();
	~CmdSet_Reader() override;

	/* Data and length come together or are both left out. */
	COSRet compose(unsigned char command, unsigned char p1, unsigned char p2,
		       const unsigned char *data, size_t length);

	unsigned char getCommand() const { return command_; }
	unsigned char getP1() const { return p1_; }
	unsigned char getP2() const { return p2_; }
	const unsigned char *getData() const { return data_; }
	size_t getDataLength() const { return length_; }

	uint16_t getStatusWord() const { return statusWord_; }
	void setStatusWord(uint16_t statusWord) { statusWord_ = statusWord; }

private:
	unsigned char command_ = 0;
	unsigned char p1_ = 0;
	unsigned char p2_ = 0;
	const unsigned char *data_ = nullptr;
	size_t length_ = 0;
	uint16_t statusWord_ = 0;
};

#endif
