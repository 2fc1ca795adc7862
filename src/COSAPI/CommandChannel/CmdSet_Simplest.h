/* The mock-SPI bridge's command in three forms: 1 command, BE16 length and
 * data; 2 command and BE16 value; 3 command alone. */
#ifndef COSAPI_COMMANDCHANNEL_CMDSET_SIMPLEST_H
#define COSAPI_COMMANDCHANNEL_CMDSET_SIMPLEST_H

#include "COSAPI/CommandChannel/CmdSet.h"

class CmdSet_Simplest : public CmdSet
{
public:
	static constexpr const char *kName = "CMDSET_SIMPLEST";
	static constexpr unsigned char kFormData = 1;
	static constexpr unsigned char kFormValue = 2;
	static constexpr unsigned char kFormCommand = 3;

	CmdSet_Simplest();
	~CmdSet_Simplest() override;

	/* Form 1; data and length come together or are both left out. */
	COSRet compose(unsigned char command, const unsigned char *data, size_t length);
	/* Form 2: the value goes into the length field; the data pointer stays. */
	COSRet compose(unsigned char command, size_t value);
	/* Form 3. */
	COSRet compose(unsigned char command);

	unsigned char getCommand() const { return command_; }
	const unsigned char *getData() const { return data_; }
	size_t getLengthOrValue() const { return length_; }
	unsigned char getForm() const { return form_; }

	unsigned char getStatus() const { return status_; }
	void setStatus(unsigned char status) { status_ = status; }

private:
	unsigned char command_ = 0;
	const unsigned char *data_ = nullptr;
	size_t length_ = 0;
	unsigned char status_ = 0;
	unsigned char form_ = 0;
};

#endif
