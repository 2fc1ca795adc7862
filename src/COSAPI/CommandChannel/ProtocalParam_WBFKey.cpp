/*
 * Builds the WBF record's default tag from the fingerprint-module wire constants once per process,
 * and the default constructor copies it into both prefixes.
 */
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"

#include "COSAPI/CommandChannel/FPModuleWire.h"

namespace {

/* Made once: a record is made for every command. */
const std::vector<unsigned char> &defaultTag()
{
	static const std::vector<unsigned char> tag = [] {
		using namespace cosapi::fpwire;
		std::vector<unsigned char> t(kTagLetters, kTagLetters + sizeof(kTagLetters));
		t.push_back(kTagLast);
		return t;
	}();
	return tag;
}

} /* namespace */

// Each record holds its own copies, so changing one record's prefix leaves the shared tag and
// other records alone.
ProtocalParam_WBFKey::ProtocalParam_WBFKey() : sendPrefix(defaultTag()), recvPrefix(defaultTag())
{
}

ProtocalParam_WBFKey::~ProtocalParam_WBFKey() = default;
