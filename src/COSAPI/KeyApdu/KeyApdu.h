/* One APDU of the key command sets, as the API objects describe it before
 * a link composes it with its transport's encoder. */
#ifndef COSAPI_KEYAPDU_KEYAPDU_H
#define COSAPI_KEYAPDU_KEYAPDU_H

#include <cstddef>
#include <cstdint>

struct KeyApdu {
	enum class Form {
		Header, /* CLA INS P1 P2 */
		Le,     /* ... 00, BE16 Le */
		Data,   /* ... 00, BE16 Lc, data */
	};

	static KeyApdu header(uint8_t cla, uint8_t ins, uint8_t p1, uint8_t p2)
	{
		return KeyApdu{ cla, ins, p1, p2, Form::Header, 0, nullptr, 0, false, false };
	}
	static KeyApdu le(uint8_t cla, uint8_t ins, uint8_t p1, uint8_t p2, size_t expected)
	{
		return KeyApdu{ cla, ins, p1, p2, Form::Le, expected, nullptr, 0, false, false };
	}
	static KeyApdu data(uint8_t cla, uint8_t ins, uint8_t p1, uint8_t p2,
			    const unsigned char *bytes, size_t lc)
	{
		return KeyApdu{ cla, ins, p1, p2, Form::Data, 0, bytes, lc, false, false };
	}
	/* The same command on the transport's current channel parameter. */
	KeyApdu onChannel() const
	{
		KeyApdu copy = *this;
		copy.channel = true;
		return copy;
	}

	/* The same command in the short APDU form (one-byte lengths). */
	KeyApdu shortForm() const
	{
		KeyApdu copy = *this;
		copy.isShort = true;
		return copy;
	}

	uint8_t cla;
	uint8_t ins;
	uint8_t p1;
	uint8_t p2;
	Form form;
	size_t expected; /* Le */
	const unsigned char *bytes;
	size_t lc;
	/* Pass the transport's current channel parameter instead of none. */
	bool channel;
	/* Short form instead of the link's extended encoder. */
	bool isShort;
};

#endif
