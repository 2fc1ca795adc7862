/* Login names from the password file. */
#include <gtest/gtest.h>

#include "devices/deviceConfig/bios_info/user_info.h"
#include "support/TempDir.h"

namespace {

// A line needs a non-empty name and a third field made only of decimal digits that fit uid_t;
// later fields are optional. Letters, a sign, overflow, a leading '#' and too few fields are all
// rejected.
TEST(PasswdLine, FieldsAreReadOnlyWhereTheyExist)
{
	struct Case {
		const char *line;
		bool ok;
		const char *name;
		uid_t uid;
	} cases[] = {
		{"alice:x:1000:1000:Alice:/home/alice:/bin/bash", true, "alice", 1000},
		{"bob:x:1001", true, "bob", 1001},
		{"carol:x:", false, "", 0},
		{"carol:x", false, "", 0},
		{"carol", false, "", 0},
		{":x:1002:1002::/:/bin/sh", false, "", 0},
		{"dave:x:10a2:1:::", false, "", 0},
		{"erin:x:-5:1:::", false, "", 0},
		{"frank:x:99999999999:1:::", false, "", 0},
		{"#root:x:0:0:::", false, "", 0},
		{"", false, "", 0},
	};
	for (const Case &c : cases) {
		std::string name;
		uid_t uid = 0;
		ASSERT_EQ(parse_passwd_line(c.line, name, uid), c.ok) << c.line;
		if (c.ok) {
			EXPECT_EQ(name, c.name);
			EXPECT_EQ(uid, c.uid);
		}
	}
}

TEST(PasswdFile, FindsTheFirstLineOfTheUidUnderTheRootDirectory)
{
	cosapi::test::TempDir dir;
	cosapi::test::ScopedRootDir root(dir.path());
	// The 8000-character name line and "broken" come before alice, yet neither is returned for uid
	// 1000. The later alias line for the same uid loses, because the first good line wins.
	dir.writeFile("etc/passwd", "root:x:0:0:root:/root:/bin/bash\n" + std::string(8000, 'z') +
					    ":x:1000:1000\nbroken\nalice:x:1000:1000::/home/alice:"
					    "/bin/sh\nalias:x:1000:1000\n");
	std::string name;
	ASSERT_TRUE(get_login_name_by_uid(1000, name));
	EXPECT_EQ(name, "alice");
	ASSERT_TRUE(get_login_name_by_uid(0, name));
	EXPECT_EQ(name, "root");
	// A uid with no line gives false.
	EXPECT_FALSE(get_login_name_by_uid(4242, name));
}

} /* namespace */
