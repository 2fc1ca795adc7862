/*
 * Holds the firmware-defined values the module commands send. Each object starts from the
 * compiled-in defaults of FPModuleDevCmd.h, and copies carry every field across. Destroying an
 * object clears the loader arguments and both erase blocks with OPENSSL_cleanse.
 */
#include "COSAPI/DeviceAPI/FPModuleDevSettings.h"

#include <algorithm>

#include <openssl/crypto.h>

using namespace cosapi::fpdev;

FPModuleDevSettings::FPModuleDevSettings()
{
	// Each std::array is sized by the same constant as its default table, so each copy fills the
	// array exactly.
	std::copy(std::begin(kDefaultModulePublicKey), std::end(kDefaultModulePublicKey),
		  modulePublicKey.begin());
	std::copy(std::begin(kDefaultLoaderArgumentV1), std::end(kDefaultLoaderArgumentV1),
		  loaderArgumentV1.begin());
	std::copy(std::begin(kDefaultLoaderArgumentV2), std::end(kDefaultLoaderArgumentV2),
		  loaderArgumentV2.begin());
	std::copy(std::begin(kDefaultEraseAuthorization), std::end(kDefaultEraseAuthorization),
		  eraseAuthorization.begin());
	std::copy(std::begin(kDefaultMoh80EraseAuthorization),
		  std::end(kDefaultMoh80EraseAuthorization), moh80EraseAuthorization.begin());
	std::copy(std::begin(kDefaultModuleAuthPublicKey), std::end(kDefaultModuleAuthPublicKey),
		  moduleAuthPublicKey.begin());
}

FPModuleDevSettings::~FPModuleDevSettings()
{
	wipe();
}

// The defaulted copy constructor copies all six arrays member by member.
FPModuleDevSettings::FPModuleDevSettings(const FPModuleDevSettings &other) = default;

FPModuleDevSettings &FPModuleDevSettings::operator=(const FPModuleDevSettings &other)
{
	// The self-assignment test skips a needless copy.
	if (this != &other) {
		modulePublicKey = other.modulePublicKey;
		loaderArgumentV1 = other.loaderArgumentV1;
		loaderArgumentV2 = other.loaderArgumentV2;
		eraseAuthorization = other.eraseAuthorization;
		moh80EraseAuthorization = other.moh80EraseAuthorization;
		moduleAuthPublicKey = other.moduleAuthPublicKey;
	}
	return *this;
}

void FPModuleDevSettings::wipe()
{
	// OPENSSL_cleanse is used because the compiler is not allowed to drop these writes the way it
	// may drop a plain memset on an object that is about to die. It covers the two loader
	// arguments and both erase blocks.
	OPENSSL_cleanse(loaderArgumentV1.data(), loaderArgumentV1.size());
	OPENSSL_cleanse(loaderArgumentV2.data(), loaderArgumentV2.size());
	OPENSSL_cleanse(eraseAuthorization.data(), eraseAuthorization.size());
	OPENSSL_cleanse(moh80EraseAuthorization.data(), moh80EraseAuthorization.size());
}
