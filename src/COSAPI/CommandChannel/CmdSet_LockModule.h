/* One lock-module package: type, module address, code and an owned copy of
 * the data. The framings fill a reply set the same way from a received
 * packet. */
#ifndef COSAPI_COMMANDCHANNEL_CMDSET_LOCKMODULE_H
#define COSAPI_COMMANDCHANNEL_CMDSET_LOCKMODULE_H

#include <array>
#include <vector>

#include "COSAPI/CommandChannel/CmdSet.h"

enum _PackageType : uint32_t {
	PACKAGE_COMMAND = 1,
	PACKAGE_DATA = 2,
	PACKAGE_END_OF_DATA = 3,
	PACKAGE_ACK = 4,
};

class CmdSet_LockModule : public CmdSet
{
public:
	static constexpr const char *kName = "CMDSET_LOCKMODULE";

	CmdSet_LockModule();
	~CmdSet_LockModule() override;

	/* A null address is ARGUMENTBAD and changes nothing; null or empty
	 * data leaves the data empty. */
	COSRet compose_package(_PackageType type, const unsigned char *address,
			       unsigned char code, const unsigned char *data, size_t length);

	_PackageType getPackageType() const { return type_; }
	const std::array<unsigned char, 4> &getAddress() const { return address_; }
	unsigned char getCode() const { return code_; }
	const std::vector<unsigned char> &getPackageData() const { return data_; }

private:
	_PackageType type_ = static_cast<_PackageType>(0);
	std::array<unsigned char, 4> address_{};
	unsigned char code_ = 0;
	std::vector<unsigned char> data_;
};

#endif
