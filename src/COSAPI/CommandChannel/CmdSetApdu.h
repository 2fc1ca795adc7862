/* The composed APDU command sets: one header, optional data and expected
 * length, serialized in the byte layout its subclass names. */
#ifndef COSAPI_COMMANDCHANNEL_CMDSETAPDU_H
#define COSAPI_COMMANDCHANNEL_CMDSETAPDU_H

#include "COSAPI/CommandChannel/CmdSet.h"

class CmdSetApdu : public CmdSet
{
public:
	enum class Layout {
		Short,              /* one length byte each */
		Extended,           /* 00 marker, BE16 lengths */
		ExtendedNoMarker,   /* BE16 lengths, no marker */
		ExtendedLittleEndian, /* 00 marker, LE16 lengths */
	};

	~CmdSetApdu() override;

	/* Case 1 to 4; each form leaves the fields it does not name alone. */
	COSRet compose(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2);
	COSRet compose(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2,
		       size_t le);
	COSRet compose(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2,
		       const unsigned char *data, size_t lc);
	COSRet compose(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2,
		       const unsigned char *data, size_t lc, size_t le);

	/* Null out asks for the length. A length field that cannot hold Lc or
	 * Le is DATA_LEN_ERROR: the data part always holds Lc bytes, so a cut
	 * length would desynchronise the device. Le may be 256 (short) or
	 * 65,536 (extended), sent as zeros. */
	virtual COSRet serialize(unsigned char *out, size_t *length) const;

	int getCase() const { return case_; }
	unsigned char getCla() const { return cla_; }
	unsigned char getIns() const { return ins_; }
	unsigned char getP1() const { return p1_; }
	unsigned char getP2() const { return p2_; }
	const unsigned char *getData() const { return data_; }
	size_t getLc() const { return lc_; }
	size_t getLe() const { return le_; }

	uint16_t getStatusWord() const { return statusWord_; }
	void setStatusWord(uint16_t statusWord) { statusWord_ = statusWord; }

protected:
	CmdSetApdu(const char *name, Layout layout);

private:
	void header(int apduCase, unsigned char cla, unsigned char ins, unsigned char p1,
		    unsigned char p2);

	Layout layout_;
	int case_ = 0;
	unsigned char cla_ = 0;
	unsigned char ins_ = 0;
	unsigned char p1_ = 0;
	unsigned char p2_ = 0;
	const unsigned char *data_ = nullptr;
	size_t lc_ = 0;
	size_t le_ = 0;
	uint16_t statusWord_ = 0;
};

#endif
