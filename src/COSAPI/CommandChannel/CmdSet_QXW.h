/* A simple-disk vendor command: one command block (FC, command byte,
 * parameters) followed by the data-out bytes. */
#ifndef COSAPI_COMMANDCHANNEL_CMDSET_QXW_H
#define COSAPI_COMMANDCHANNEL_CMDSET_QXW_H

#include "COSAPI/CommandChannel/CmdSet.h"

class CmdSet_QXW : public CmdSet
{
public:
	static constexpr const char *kName = "CMDSET_QXW";

	CmdSet_QXW();
	~CmdSet_QXW() override;

	/* Only the data-out pair is checked; the framing bounds the parameters. */
	COSRet compose(unsigned char command, const unsigned char *parameters,
		       size_t parameterLength, const unsigned char *dataOut, size_t dataOutLength);

	unsigned char getCommand() const { return command_; }
	const unsigned char *getParameters() const { return parameters_; }
	size_t getParameterLength() const { return parameterLength_; }
	const unsigned char *getDataOut() const { return dataOut_; }
	size_t getDataOutLength() const { return dataOutLength_; }

private:
	unsigned char command_ = 0;
	const unsigned char *parameters_ = nullptr;
	size_t parameterLength_ = 0;
	const unsigned char *dataOut_ = nullptr;
	size_t dataOutLength_ = 0;
};

#endif
