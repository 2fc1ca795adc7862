/* Readers of the machine's user tables: the firmware's table of users that
 * enrolled fingers at setup ("/proc/bios_info") and the login names of the
 * password file. */
#ifndef DEVICES_DEVICECONFIG_BIOS_INFO_USER_INFO_H
#define DEVICES_DEVICECONFIG_BIOS_INFO_USER_INFO_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "COSAPI/COSRet.h"

/* The firmware table: a 32-byte header and ten 512-byte user records. */
enum : size_t {
	BIOS_INFO_SIZE = 5152,
	BIOS_INFO_HEADER = 32,
	BIOS_USER_RECORD = 512,
	BIOS_USER_MAX = 10,
	BIOS_USER_NAME = 32,
	BIOS_USER_DATA = 128,
};

/* Bit 5 of the flag byte marks records 3 to 9 as in use. */
#define BIOS_USER_IN_USE 0x20u

typedef struct _USER_INFO {
	char name[BIOS_USER_NAME + 1];
	uint8_t data[BIOS_USER_DATA];
	uint16_t year;
	uint8_t month;
	uint8_t day;
	uint32_t value;
	uint8_t flags; /* bits 4 and 5 of the record's flag byte */
	uint8_t bioId;
} _USER_INFO;

/* The UEFI date the firmware keeps; only year, month and day are used. */
typedef struct EFI_TIME {
	uint16_t Year;
	uint8_t Month;
	uint8_t Day;
	uint8_t Hour;
	uint8_t Minute;
	uint8_t Second;
	uint8_t Pad1;
	uint32_t Nanosecond;
	int16_t TimeZone;
	uint8_t Daylight;
	uint8_t Pad2;
} EFI_TIME;

/* Parses a table image (shorter images read as zero-padded); records 0-2
 * always count, 3-9 only when in use. Returns the number of users. */
size_t parse_bios_user_info(const uint8_t *table, size_t size, _USER_INFO users[BIOS_USER_MAX]);

/* Reads the table, retrying three times one second apart; 0, or 2 when it
 * cannot be opened. */
int get_bios_user_info(_USER_INFO users[BIOS_USER_MAX], size_t *count);

/* The firmware user whose bio id matches: name and a fixed serial (the
 * table carries none). DEV_DATA_NOT_FOUND or FILE_NOT_FOUND otherwise. */
COSRet get_user_name_and_sn_by_bio_id(uint8_t bioId, std::string &name,
				       std::vector<uint8_t> &serial);

/* Day number of a firmware date; kept for the firmware's own records. */
long get_days(const EFI_TIME *date);

/* Login name of a uid: the password file first, then the system's user
 * database. False when the uid is unknown. */
bool get_login_name_by_uid(uid_t uid, std::string &name);

/* One password-file line "name:password:uid:..." -> name and uid; false
 * for comments, short lines and malformed uids. */
bool parse_passwd_line(const std::string &line, std::string &name, uid_t &uid);

#endif
