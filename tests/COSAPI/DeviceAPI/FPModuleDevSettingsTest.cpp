/* The firmware-defined values as a setting: compiled-in defaults until a
 * product installs its own, copies that do not see later changes. */
#include <gtest/gtest.h>

#include <vector>

#include "COSAPI/DeviceAPI/FPModuleDevSettings.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Copies the first n bytes of a fixed array into a vector, so gtest can compare a prefix and print
// it on failure. n must not exceed N, because a.begin() + n past the end is undefined.
template<size_t N>
Bytes head(const std::array<unsigned char, N> &a, size_t n)
{
	return Bytes(a.begin(), a.begin() + n);
}

TEST(FPModuleDevSettings, DefaultsInstallAndRestore)
{
	// Starts from the compiled-in values, so that values installed earlier in the process (the
	// WBFModule fixture installs its own in SetUp) cannot leak into the first checks.
	FPModuleDevSettings::restoreDefaults();
	const FPModuleDevSettings defaults = FPModuleDevSettings::current();
	EXPECT_EQ(head(defaults.modulePublicKey, 4), (Bytes{ 0x41, 0xEC, 0x27, 0xF3 }));
	EXPECT_EQ(defaults.modulePublicKey[63], 0x36);
	EXPECT_EQ(head(defaults.loaderArgumentV1, 4), (Bytes{ 0x4C, 0x44, 0x52, 0x01 }));
	EXPECT_EQ(head(defaults.loaderArgumentV2, 4), (Bytes{ 0x4C, 0x44, 0x52, 0x02 }));
	EXPECT_EQ(head(defaults.eraseAuthorization, 4), (Bytes{ 0x03, 0x19, 0x3B, 0x0B }));
	EXPECT_EQ(defaults.eraseAuthorization[127], 0x4C);
	EXPECT_EQ(head(defaults.moh80EraseAuthorization, 4), (Bytes{ 0x5E, 0x80, 0x1D, 0x47 }));
	EXPECT_EQ(defaults.moh80EraseAuthorization[127], 0x2B);

	FPModuleDevSettings mine;
	mine.loaderArgumentV1 = { 1, 2, 3, 4 };
	mine.eraseAuthorization.fill(0xEE);
	mine.moh80EraseAuthorization.fill(0x80);
	FPModuleDevSettings::install(mine);
	const FPModuleDevSettings held = FPModuleDevSettings::current();
	EXPECT_EQ(head(held.loaderArgumentV1, 4), (Bytes{ 1, 2, 3, 4 }));
	EXPECT_EQ(held.eraseAuthorization[77], 0xEE);
	EXPECT_EQ(held.moh80EraseAuthorization[5], 0x80);
	EXPECT_EQ(head(held.loaderArgumentV2, 4), (Bytes{ 0x4C, 0x44, 0x52, 0x02 }));

	/* The installed values are a copy of the caller's. */
	mine.loaderArgumentV1 = { 9, 9, 9, 9 };
	EXPECT_EQ(head(FPModuleDevSettings::current().loaderArgumentV1, 4), (Bytes{ 1, 2, 3, 4 }));

	// Restoring drops every installed field; both a changed loader argument and a changed erase
	// block come back to their compiled-in first bytes.
	FPModuleDevSettings::restoreDefaults();
	EXPECT_EQ(head(FPModuleDevSettings::current().loaderArgumentV1, 4),
		  (Bytes{ 0x4C, 0x44, 0x52, 0x01 }));
	EXPECT_EQ(FPModuleDevSettings::current().moh80EraseAuthorization[0], 0x5E);
}

} /* namespace */
