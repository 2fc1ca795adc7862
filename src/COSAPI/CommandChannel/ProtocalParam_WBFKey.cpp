#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"

#include "COSAPI/CommandChannel/FPModuleWire.h"

namespace {

std::vector<unsigned char> defaultTag()
{
	using namespace cosapi::fpwire;
	std::vector<unsigned char> tag(kTagLetters, kTagLetters + sizeof(kTagLetters));
	tag.push_back(kTagLast);
	return tag;
}

} /* namespace */

ProtocalParam_WBFKey::ProtocalParam_WBFKey() : sendPrefix(defaultTag()), recvPrefix(defaultTag())
{
}

ProtocalParam_WBFKey::~ProtocalParam_WBFKey() = default;
