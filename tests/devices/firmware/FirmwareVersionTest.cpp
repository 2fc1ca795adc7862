/* The version rules that decide whether a module gets the built-in image. */
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "devices/FirmwareUpdater.h"

namespace {

// Version text of the table row, version text of the module, and whether an update is expected.
struct VersionCase {
	const char *table;
	const char *module;
	bool update;
};

TEST(FirmwareVersion, UpdateDecision)
{
	// An update is due when the build differs in either direction, and also for a 6.3 row over a
	// 6.7 module. It is not due when only the last field differs, for a 6.4 row over a 6.7 module,
	// for a 6.4 row over a 6.3 module, or for module text that is malformed or empty.
	const VersionCase cases[] = {
		{"V6.4.43_01|", "V6.4.37_01|", true},
		{"V6.4.37_01|", "V6.4.43_01|", true},
		{"V6.4.43_01|", "V6.4.43_02|", false},
		{"V6.3.42_01|", "V6.7.38_01|", true},
		{"V6.7.38_01|", "V6.7.30_01|", true},
		{"V6.7.38_01|", "V6.7.38_01|", false},
		{"V6.4.43_01|", "V6.7.38_01|", false},
		/* A 6.7 module goes back to the 6.3 line of major 6 only. */
		{"V3.3.42_01|", "V6.7.38_01|", false},
		{"V6.4.43_01|", "V6.3.41_01|", false},
		{"V6.4.43_01|", "V6.4.37_01", false},
		{"V3.1.69_01|", "V3.1.60_01|", true},
		{"V6.4.43_01|", "", false},
		/* Fields are kept modulo 256: build 293 is build 37. */
		{"V6.4.37_01|", "V6.4.293_01|", false},
	};
	// The streamed text names the failing pair.
	for (const VersionCase &c : cases)
		EXPECT_EQ(FirmwareUpdater::check_need_update(c.table, c.module), c.update)
			<< c.table << " over " << c.module;
	// A missing table version never asks for an update.
	EXPECT_FALSE(FirmwareUpdater::check_need_update(nullptr, "V6.4.37_01|"));
}

TEST(FirmwareVersion, DownloadDecisionIgnoresOnlyTheLastField)
{
	// A different major or minor asks for a download. Only the last field is ignored, and
	// unparsable module text never asks for a download.
	EXPECT_TRUE(FirmwareUpdater::check_need_download("V6.4.43_01|", "V6.3.43_01|"));
	EXPECT_TRUE(FirmwareUpdater::check_need_download("V6.4.43_01|", "V7.4.43_01|"));
	EXPECT_FALSE(FirmwareUpdater::check_need_download("V6.4.43_01|", "V6.4.43_09|"));
	EXPECT_FALSE(FirmwareUpdater::check_need_download("V6.4.43_01|", "garbage"));
}

TEST(FirmwareVersion, LoaderSwitchVariant)
{
	// The second switch command is chosen for 3.0.69 and 3.1.68 but not for 3.1.67, another minor,
	// the 6.x line or text without the closing bar.
	EXPECT_TRUE(FirmwareUpdater::is_to_loader_new_version("V3.0.69_01|"));
	EXPECT_TRUE(FirmwareUpdater::is_to_loader_new_version("V3.1.68_01|"));
	EXPECT_FALSE(FirmwareUpdater::is_to_loader_new_version("V3.1.67_01|"));
	EXPECT_FALSE(FirmwareUpdater::is_to_loader_new_version("V3.2.69_01|"));
	EXPECT_FALSE(FirmwareUpdater::is_to_loader_new_version("V6.4.37_01|"));
	EXPECT_FALSE(FirmwareUpdater::is_to_loader_new_version("V3.0.69_01"));
}

TEST(FirmwareVersion, ParsesFieldsAndRefusesMalformedText)
{
	// Any single leading letter is accepted ('X'). Each field is kept modulo 256, so the build 300
	// reads as 44.
	uint8_t M = 0, m = 0, b = 0, n = 0;
	ASSERT_TRUE(FirmwareUpdater::parse_ver_string("X12.0.300_7|", &M, &m, &b, &n));
	EXPECT_EQ(M, 12);
	EXPECT_EQ(m, 0);
	EXPECT_EQ(b, 300 % 256);
	EXPECT_EQ(n, 7);
	/* Fifteen digits still parse; the value is cut to a byte. */
	EXPECT_TRUE(FirmwareUpdater::parse_ver_string("V999999999999999.1.1_1|", &M, &m, &b, &n));

	// Refused: empty or truncated text, a wrong separator, an empty field, a sign, a non-digit,
	// and a field of sixteen digits.
	const char *bad[] = {"",	     "V",	       "V6.4.43_01", "V6.4.43.01|", "V6..43_01|",
			     "V6.4._01|",    "V6.4.43_|",    "V-6.4.43_01|", "V6.4.4x_01|",
			     "V1234567890123456.4.43_01|"};
	for (const char *text : bad)
		EXPECT_FALSE(FirmwareUpdater::parse_ver_string(text, &M, &m, &b, &n)) << text;
	// A missing output pointer is refused rather than written through.
	EXPECT_FALSE(FirmwareUpdater::parse_ver_string("V6.4.43_01|", nullptr, &m, &b, &n));
}

TEST(FirmwareTable, RowsInOrderWithTheirVersions)
{
	const struct {
		const char *name;
		const char *version;
	} rows[] = {
		{"qzr_3069", "V3.0.69_01|"},	   {"qzr_3169", "V3.1.69_01|"},
		{"melfin_6326", "V6.3.26_01|"},	   {"melfin_6335", "V6.3.35_01|"},
		{"melfin_6437", "V6.4.37_01|"},	   {"melfin_6738", "V6.7.38_01|"},
		{"melfin_6132all", "V6.1.32_01|"}, {"melfin_6438", "V6.4.38_01|"},
		{"melfin_6439", "V6.4.39_01|"},	   {"melfin_6341", "V6.3.41_01|"},
		{"melfin_6441", "V6.4.41_01|"},	   {"melfin_6342", "V6.3.42_01|"},
		{"melfin_6442", "V6.4.42_01|"},	   {"melfin_6443", "V6.4.43_01|"},
	};
	// The table's order and versions must match this list row for row, and std::size gives the
	// expected row count.
	const std::vector<firmware_configure> &table = builtin_firmware_table();
	ASSERT_EQ(table.size(), std::size(rows));
	for (size_t i = 0; i < table.size(); ++i) {
		EXPECT_EQ(table[i].name, rows[i].name) << i;
		EXPECT_EQ(table[i].version, rows[i].version) << i;
	}
}

TEST(FirmwareTable, EveryRowHasAParsableVersionAndAUniqueName)
{
	const std::vector<firmware_configure> &table = builtin_firmware_table();
	// Every row must be parsable, or the version checks would silently skip it.
	ASSERT_EQ(table.size(), 14u);
	for (size_t i = 0; i < table.size(); ++i) {
		uint8_t M, m, b, n;
		EXPECT_TRUE(FirmwareUpdater::parse_ver_string(table[i].version.c_str(), &M, &m, &b,
							      &n))
			<< table[i].name;
		// Starting j after i compares each pair of names exactly once.
		for (size_t j = i + 1; j < table.size(); ++j)
			EXPECT_NE(table[i].name, table[j].name);
	}
}

} /* namespace */
