/*
 * Plain helpers behind the C API: thread and process ids, hex text to bytes and back, space
 * removal, sleeping and millisecond ticks through the clock seam, a byte-order probe, in-place
 * reversal and XOR. Both hex converters answer a null output with the needed length and OK.
 */
#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/DeviceIo/CommUtility/Seams.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

int hexValue(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	return -1;
}

} /* namespace */

extern "C" {

int CommUtil_GetTID(void)
{
	return static_cast<int>(::syscall(SYS_gettid));
}

int CommUtil_GetPID(void)
{
	return static_cast<int>(::getpid());
}

// Example: "0a1B" gives 2 bytes, 0x0A and 0x1B. Empty or odd-length text is refused; a bad digit
// returns ARGUMENTBAD after the earlier bytes are written and leaves *len as it was.
CommUtilRet CommUtil_String2Hex(const char *text, unsigned char *out, size_t *len)
{
	if (!text || !len)
		return COMMUTIL_ARGUMENTBAD;
	size_t n = std::strlen(text);
	if (n == 0 || n % 2 != 0)
		return COMMUTIL_ARGUMENTBAD;
	if (!out) {
		*len = n / 2;
		return COMMUTIL_OK;
	}
	if (*len < n / 2)
		return COMMUTIL_BUFFER_TOO_SMALL;
	for (size_t i = 0; i < n; i += 2) {
		int high = hexValue(text[i]);
		int low = hexValue(text[i + 1]);
		if (high < 0 || low < 0)
			return COMMUTIL_ARGUMENTBAD;
		out[i / 2] = static_cast<unsigned char>((high << 4) | low);
	}
	*len = n / 2;
	return COMMUTIL_OK;
}

// The length counts the NUL: 3 bytes need 7 characters. The count check keeps 2 * count + 1 from
// overflowing; only upper == 1 selects capitals.
CommUtilRet CommUtil_Hex2String(const unsigned char *data, size_t count, char *text,
				size_t *len, unsigned char upper)
{
	if (count == 0 || !len || !data)
		return COMMUTIL_ARGUMENTBAD;
	if (count > (SIZE_MAX - 1) / 2)
		return COMMUTIL_ARGUMENTBAD;
	size_t needed = 2 * count + 1;
	if (!text) {
		*len = needed;
		return COMMUTIL_OK;
	}
	if (*len < needed)
		return COMMUTIL_BUFFER_TOO_SMALL;
	const char *format = upper == 1 ? "%02X" : "%02x";
	for (size_t i = 0; i < count; ++i) {
		// Each call writes two digits and a NUL that the next byte overwrites; the last NUL is set
		// after the loop.
		if (std::snprintf(text + 2 * i, 3, format, data[i]) != 2)
			return COMMUTIL_FAIL;
	}
	text[2 * count] = '\0';
	*len = needed;
	return COMMUTIL_OK;
}

// Only ' ' is removed, shifting the rest left: "a b " becomes "ab". Tabs stay, and empty text is
// refused.
CommUtilRet CommUtil_TrimString(char *text)
{
	if (!text || text[0] == '\0')
		return COMMUTIL_ARGUMENTBAD;
	char *dst = text;
	for (const char *src = text; *src; ++src) {
		if (*src != ' ')
			*dst++ = *src;
	}
	*dst = '\0';
	return COMMUTIL_OK;
}

CommUtilRet CommUtil_Sleep(int milliseconds)
{
	// Zero or negative waits return at once.
	if (milliseconds > 0)
		cosapi::seam::clock().sleepUs(static_cast<uint64_t>(milliseconds) * 1000);
	return COMMUTIL_OK;
}

uint64_t CommUtil_GetTickCount(void)
{
	return cosapi::seam::clock().nowMs();
}

CommUtilRet CommUtil_Inner_EntryStub(const char *unit, const char *function, int)
{
	return unit && function ? COMMUTIL_OK : COMMUTIL_ARGUMENTBAD;
}

CommUtilRet CommUtil_Inner_ExitStub(const char *unit, const char *function, int)
{
	return CommUtil_Inner_EntryStub(unit, function, 0);
}

int CommUtil_IsLittleEndian(void)
{
	// The first stored byte of the value 1 is 1 only on a little-endian machine.
	const uint16_t probe = 1;
	unsigned char first;
	std::memcpy(&first, &probe, 1);
	return first == 1 ? 1 : 0;
}

void CommUtil_ReverseData(unsigned char *data, size_t len)
{
	if (!data)
		return;
	// len / 2 swaps; the middle byte of an odd length stays put.
	for (size_t i = 0; i < len / 2; ++i) {
		unsigned char t = data[i];
		data[i] = data[len - 1 - i];
		data[len - 1 - i] = t;
	}
}

CommUtilRet CommUtil_XorData(const unsigned char *a, size_t aLen, const unsigned char *b,
			     size_t bLen, unsigned char *out, size_t *outLen)
{
	// Both inputs must be the same length and out must hold that many bytes; *outLen then becomes
	// that length.
	if (!a || !b || !out || !outLen || aLen != bLen || *outLen < aLen)
		return COMMUTIL_ARGUMENTBAD;
	for (size_t i = 0; i < aLen; ++i)
		out[i] = a[i] ^ b[i];
	*outLen = aLen;
	return COMMUTIL_OK;
}

} /* extern "C" */
