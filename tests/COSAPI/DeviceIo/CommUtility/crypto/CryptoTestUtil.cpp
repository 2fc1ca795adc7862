/*
 * Converts hex strings to byte vectors and back, copies text into bytes, and reads name-to-hex
 * fixture files into a map. Fixture values go through fromHex, so its skipping of spaces and
 * newlines applies to them too.
 */
#include "CryptoTestUtil.h"

#include <fstream>
#include <stdexcept>

namespace cryptotest {

Bytes fromHex(const std::string &hex)
{
	Bytes out;
	std::string digits;
	for (char c : hex)
		if (c != ' ' && c != '\n')
			digits += c;
	// Spaces and newlines are removed first, so only an odd count of the remaining characters
	// throws here.
	if (digits.size() % 2)
		throw std::invalid_argument("odd hex");
	for (size_t i = 0; i < digits.size(); i += 2)
		out.push_back(static_cast<unsigned char>(std::stoul(digits.substr(i, 2), nullptr, 16)));
	return out;
}

std::string toHex(const unsigned char *data, size_t len)
{
	static const char digits[] = "0123456789abcdef";
	std::string out;
	for (size_t i = 0; i < len; ++i) {
		// High nibble first with lower-case digits: byte 0xAB gives "ab".
		out += digits[data[i] >> 4];
		out += digits[data[i] & 15];
	}
	return out;
}

Bytes ascii(const std::string &text)
{
	return Bytes(text.begin(), text.end());
}

std::map<std::string, Bytes> loadFixture(const std::string &file)
{
	std::ifstream in(std::string(CRYPTO_FIXTURE_DIR) + "/" + file);
	if (!in)
		throw std::runtime_error("missing fixture " + file);
	std::map<std::string, Bytes> values;
	std::string line;
	while (std::getline(in, line)) {
		// Blank lines, lines starting with # and lines without a colon are skipped; a repeated
		// name keeps its last value.
		if (line.empty() || line[0] == '#')
			continue;
		size_t colon = line.find(':');
		if (colon == std::string::npos)
			continue;
		// Everything after the first colon is the value, so a space after the colon is dropped by
		// fromHex.
		values[line.substr(0, colon)] = fromHex(line.substr(colon + 1));
	}
	return values;
}

} /* namespace cryptotest */
