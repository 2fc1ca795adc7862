/*
 * Reads the firmware's user table from /proc/bios_info and login names from the password file.
 * get_bios_user_info opens the table with retries, reads at most BIOS_INFO_SIZE bytes and hands
 * them to parse_bios_user_info. The parser cuts that image into ten 512-byte records after the
 * 32-byte header and decodes each one through readRecord. get_user_name_and_sn_by_bio_id searches
 * those users by bio id. get_login_name_by_uid scans the password file with parse_passwd_line and
 * only then asks the system user database.
 */
#include "devices/deviceConfig/bios_info/user_info.h"

#include <pwd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>

#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/Seams.h"
#include "devices/deviceConfig/ConfigLog.h"

namespace {

const char kBiosInfoPath[] = "/proc/bios_info";
const char kPasswdPath[] = "/etc/passwd";
const int kOpenAttempts = 4;
// One second between open attempts, in microseconds.
const uint64_t kRetryUs = 1000000;
// Longer password-file lines are skipped, not parsed.
const size_t kMaxPasswdLine = 4096;

/* Offsets inside one user record. */
enum : size_t {
	kDateOffset = 196,
	kValueOffset = 228,
	kFlagOffset = 233,
	kBioIdOffset = 236,
};

struct FileCloser {
	void operator()(FILE *file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Fills user from one record, which is zeroed first so that fields after a failed read stay zero.
// The name takes bytes 0-31 and data takes bytes 32-159. The date at 196 is a little-endian year
// followed by month and day.
bool readRecord(cosapi::ByteReader reader, _USER_INFO &user)
{
	std::memset(&user, 0, sizeof(user));
	uint8_t flags = 0;
	bool ok = reader.bytes(user.name, BIOS_USER_NAME) &&
		  reader.bytes(user.data, BIOS_USER_DATA) && reader.seek(kDateOffset) &&
		  reader.le16(user.year) && reader.u8(user.month) && reader.u8(user.day) &&
		  reader.seek(kValueOffset) && reader.le32(user.value) &&
		  reader.seek(kFlagOffset) && reader.u8(flags) && reader.seek(kBioIdOffset) &&
		  reader.u8(user.bioId);
	user.name[BIOS_USER_NAME] = '\0';
	// Only bits 4 and 5 survive, so a flag byte of 0xFF is stored as 0x30.
	user.flags = static_cast<uint8_t>(flags & 0x30u);
	return ok;
}

} /* namespace */

// Record k starts at 32 + k * 512, so the last one, k = 9, starts at 4640 and ends exactly at
// BIOS_INFO_SIZE, 5152.
size_t parse_bios_user_info(const uint8_t *table, size_t size, _USER_INFO users[BIOS_USER_MAX])
{
	/* A short table reads as if padded with zeros. */
	std::vector<uint8_t> whole(BIOS_INFO_SIZE, 0);
	// At most BIOS_INFO_SIZE bytes are copied, so a longer image is cut, and a null table reads as
	// all zeros.
	if (table)
		std::memcpy(whole.data(), table, size < whole.size() ? size : whole.size());
	size_t count = 0;
	for (size_t k = 0; k < BIOS_USER_MAX; ++k) {
		const uint8_t *record = whole.data() + BIOS_INFO_HEADER + k * BIOS_USER_RECORD;
		_USER_INFO user;
		// A record that fails to decode is dropped, even among the first three, and later users
		// move up in users.
		if (!readRecord(cosapi::ByteReader(record, BIOS_USER_RECORD), user))
			continue;
		// Records 0 to 2 are kept without the in-use bit, so a short or empty image can still give
		// blank users in those places.
		if (k >= 3 && !(user.flags & BIOS_USER_IN_USE))
			continue;
		users[count++] = user;
	}
	return count;
}

int get_bios_user_info(_USER_INFO users[BIOS_USER_MAX], size_t *count)
{
	const std::string path = cosapi::seam::sysPath(kBiosInfoPath);
	FilePtr file;
	// Four attempts with three one-second sleeps between them; the sleep goes through the seam
	// clock.
	for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
		file.reset(std::fopen(path.c_str(), "rb"));
		if (file)
			break;
		if (attempt == kOpenAttempts) {
			CFGLOG("cannot open %s! out of try number", kBiosInfoPath);
			CommUtil_RecLog("kvbio", 1, __FILE__, __func__, __LINE__,
					"rudaz-user-auth: cannot open %s!", kBiosInfoPath);
			// 2 is the only failure code, and count is left untouched in that case.
			return 2;
		}
		CFGLOG("cannot open %s!, try again", kBiosInfoPath);
		cosapi::seam::clock().sleepUs(kRetryUs);
	}
	std::vector<uint8_t> table(BIOS_INFO_SIZE, 0);
	size_t got = 0;
	// fread may return fewer bytes than asked, so reading goes on until the buffer is full or a
	// call returns nothing.
	while (got < table.size()) {
		size_t n = std::fread(table.data() + got, 1, table.size() - got, file.get());
		if (n == 0)
			break; /* end of file or an error: the rest stays zero */
		got += n;
	}
	// The file is closed before parsing; got, not the buffer size, tells the parser how many bytes
	// are real.
	file.reset();
	size_t n = parse_bios_user_info(table.data(), got, users);
	if (count)
		*count = n;
	return 0;
}

COSRet get_user_name_and_sn_by_bio_id(uint8_t bioId, std::string &name,
				       std::vector<uint8_t> &serial)
{
	_USER_INFO users[BIOS_USER_MAX];
	std::memset(users, 0, sizeof(users));
	size_t count = 0;
	if (get_bios_user_info(users, &count) != 0)
		return COS_FILE_NOT_FOUND;
	// Users are searched in table order, and the first one with the bio id wins.
	for (size_t i = 0; i < count; ++i) {
		CFGLOG("UserName: %s, BioId: %d", users[i].name, users[i].bioId);
		if (users[i].bioId != bioId)
			continue;
		// strnlen bounds the name at 32 bytes even when it has no terminator.
		name.assign(users[i].name, strnlen(users[i].name, BIOS_USER_NAME));
		/* The table has no serial number of its own. */
		serial.clear();
		// A fixed sixteen-byte serial counting from 0x30 up to 0x3F.
		for (uint8_t b = 0x30; b <= 0x3F; ++b)
			serial.push_back(b);
		return COS_OK;
	}
	return COS_DEV_DATA_NOT_FOUND;
}

long get_days(const EFI_TIME *date)
{
	if (!date)
		return 0;
	struct tm local;
	std::memset(&local, 0, sizeof(local));
	local.tm_year = date->Year - 1900;
	local.tm_mon = date->Month - 1;
	local.tm_mday = date->Day;
	// -1 lets mktime decide whether daylight saving applies on that date.
	local.tm_isdst = -1;
	int32_t seconds = static_cast<int32_t>(mktime(&local));
	// Seconds of local midnight are cast to 32 bits and divided by 86400 with the remainder
	// dropped, then 2 is added.
	return seconds / 86400 + 2;
}

bool parse_passwd_line(const std::string &line, std::string &name, uid_t &uid)
{
	if (line.empty() || line[0] == '#')
		return false;
	// An empty name, meaning a line that starts with ':', is refused.
	size_t first = line.find(':');
	if (first == std::string::npos || first == 0)
		return false;
	size_t second = line.find(':', first + 1);
	if (second == std::string::npos)
		return false;
	// The uid may be the last field: with no third colon it runs to the end of the line, so
	// "user:x:1000" gives uid 1000.
	size_t third = line.find(':', second + 1);
	std::string uidText = line.substr(second + 1, third == std::string::npos
							      ? std::string::npos
							      : third - second - 1);
	// Ten digits hold any 32-bit value, and the range check below catches the rest: 4294967296
	// passes here but exceeds a 32-bit uid_t.
	if (uidText.empty() || uidText.size() > 10)
		return false;
	for (char c : uidText)
		if (c < '0' || c > '9')
			return false;
	unsigned long value = std::strtoul(uidText.c_str(), nullptr, 10);
	if (value > static_cast<unsigned long>(static_cast<uid_t>(-1)))
		return false;
	name = line.substr(0, first);
	uid = static_cast<uid_t>(value);
	return true;
}

bool get_login_name_by_uid(uid_t uid, std::string &name)
{
	std::ifstream in(cosapi::seam::sysPath(kPasswdPath));
	std::string line;
	// The first line whose uid matches wins; a missing file gives no lines and falls through.
	while (in && std::getline(in, line)) {
		if (line.size() > kMaxPasswdLine)
			continue;
		std::string lineName;
		uid_t lineUid = 0;
		if (parse_passwd_line(line, lineName, lineUid) && lineUid == uid) {
			name = lineName;
			return true;
		}
	}
	/* Users from other sources (directory services) only on the real root. */
	if (!cosapi::seam::rootDir().empty())
		return false;
	struct passwd entry;
	struct passwd *found = nullptr;
	// getpwuid_r writes the entry's strings into this buffer, and an entry that does not fit makes
	// the call fail, which returns false.
	std::vector<char> buffer(16384);
	if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
	    !found->pw_name)
		return false;
	name = found->pw_name;
	return true;
}
