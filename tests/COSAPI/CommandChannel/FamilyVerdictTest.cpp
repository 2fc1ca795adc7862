/* The same replies through every family's unwrap. The families agree on
 * what a module frame or lock packet reply is worth; the rows list the
 * few places where a family's wire differs on purpose. */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "COSAPI/CommandChannel/CmdProtocal_HIDKey.h"
#include "COSAPI/CommandChannel/CmdProtocal_HalboModule.h"
#include "COSAPI/CommandChannel/CmdProtocal_SerialFPModule.h"
#include "COSAPI/CommandChannel/CmdProtocal_SerialLockFPModule.h"
#include "COSAPI/CommandChannel/CmdProtocal_WBFKey.h"
#include "COSAPI/CommandChannel/CmdSet_LockModule.h"
#include "COSAPI/CommandChannel/CmdSet_LockModuleBin.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModuleBin.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"
#include "TestBytes.h"

namespace {

using namespace channeltest;

constexpr COSRet kOk = COS_OK;
constexpr COSRet kBad = COS_RECEIVE_DATA_INVALID;
constexpr COSRet kArg = COS_ARGUMENTBAD;

/* A verdict: the code, and on success the bytes that went up (for a
 * module reply the status byte first, then the data). */
struct Verdict {
	COSRet code;
	const char *delivered;
};

Verdict ok(const char *delivered) { return { kOk, delivered }; }
constexpr Verdict kRefused = { kBad, "" };
constexpr Verdict kArgRefused = { kArg, "" };

/* Every buffer is exactly as long as the reply: a read past it trips the
 * address sanitizer. */
COSRet unwrapExact(CmdProtocal &framing, ProtocalParam *param, const Bytes &in, CmdSet &reply)
{
	std::unique_ptr<unsigned char[]> exact(new unsigned char[in.size()]);
	std::memcpy(exact.get(), in.data(), in.size());
	return framing.unwrapCmd(nullptr, param, exact.get(), in.size(), &reply);
}

std::string show(const Bytes &bytes)
{
	static const char digits[] = "0123456789ABCDEF";
	std::string out;
	for (unsigned char b : bytes) {
		out += digits[b >> 4];
		out += digits[b & 15];
	}
	return out;
}

std::string show(COSRet code, const Bytes &delivered)
{
	char text[16];
	std::snprintf(text, sizeof(text), "%08X", static_cast<unsigned>(code));
	return std::string(text) + (code == kOk ? " " + show(delivered) : "");
}

std::string expected(const Verdict &v)
{
	return show(v.code, hex(v.delivered));
}

Bytes response(const CmdSet &set)
{
	return Bytes(set.getResponseData(), set.getResponseData() + set.getResponseLength());
}

/* ---- module frames ---- */

/* Vendor-class USB (inside the "KRVN" tag), HID key, serial module, SCSI
 * module. */
enum ModuleFamily { kWbf, kHid, kSerial, kScsi, kModuleFamilies };
const char *const kModuleFamilyNames[] = { "vendor-class USB", "HID", "serial", "SCSI" };

using ModuleVerdicts = std::array<Verdict, kModuleFamilies>;

ModuleVerdicts all(Verdict v) { return { v, v, v, v }; }

class ModuleFamilies
{
public:
	COSRet unwrap(ModuleFamily family, const Bytes &frame, CmdSet &reply)
	{
		switch (family) {
		case kWbf: {
			/* The frame is the tagged payload, whatever its length. */
			Bytes tagged = hex("4B52564EC0");
			tagged.push_back(static_cast<unsigned char>(frame.size() >> 8));
			tagged.push_back(static_cast<unsigned char>(frame.size()));
			return unwrapExact(wbf_, &wbfParam_, cat(tagged, frame), reply);
		}
		case kHid: return unwrapExact(hid_, nullptr, frame, reply);
		case kSerial: return unwrapExact(serial_, nullptr, frame, reply);
		default: return unwrapExact(scsi_, nullptr, frame, reply);
		}
	}

private:
	CmdProtocal_WBFKey wbf_;
	ProtocalParam_WBFKey wbfParam_;
	CmdProtocal_HIDKey hid_;
	CmdProtocal_SerialFPModule serial_;
	CmdProtocal_HalboModule scsi_;
};

struct ModuleRow {
	const char *what;
	const char *frame;
	ModuleVerdicts status; /* a module reply: status and data */
	ModuleVerdicts ready;  /* a ready frame, handed up as received */
};

/* Body 00 01 02 has the CRC 3A CA; body 55 has 05 28; no body has 00 00. */
const ModuleRow kModuleRows[] = {
	{ "good", "EF01FFFF 00 00 0003 000102 3ACA", all(ok("00 0102")),
	  all(ok("EF01FFFF 00 00 0003 000102")) },
	{ "status only", "EF01FFFF 00 00 0001 55 0528", all(ok("55")),
	  all(ok("EF01FFFF 00 00 0001 55")) },
	/* No family looks at the sync bytes of a reply: the serial channel has
	 * found them on the line before it unwraps. */
	{ "wrong sync", "EE01FFFF 00 00 0003 000102 3ACA", all(ok("00 0102")),
	  all(ok("EE01FFFF 00 00 0003 000102")) },
	{ "bad CRC", "EF01FFFF 00 00 0003 000102 3ACB", all(kRefused), all(kRefused) },
	/* A ready frame shorter than 11 bytes is a bad argument, except on
	 * SCSI, where it is bad data. */
	{ "short", "EF01FFFF 00 00 0003 0001", all(kRefused),
	  { kArgRefused, kArgRefused, kArgRefused, kRefused } },
	{ "empty body", "EF01FFFF 00 00 0000 0000", all(kRefused),
	  { kArgRefused, kArgRefused, kArgRefused, kRefused } },
	{ "length field past the end", "EF01FFFF 00 00 00FF 000102 3ACA", all(kRefused),
	  all(kRefused) },
	{ "length field into the CRC", "EF01FFFF 00 00 0004 000102 3ACA", all(kRefused),
	  all(kRefused) },
	/* Ready frames are never decrypted; a module reply needs the key. */
	{ "encrypted without a key", "EF01FFFF 00 01 0003 000102 3ACA", all({ kArg, "" }),
	  all(ok("EF01FFFF 00 01 0003 000102")) },
	/* Where the CRC sits differs: right behind the body on vendor-class
	 * USB and SCSI (whose data-in is padded to the length asked for), in
	 * the last two bytes on HID and serial. A ready frame on SCSI goes up
	 * as received, less its last two bytes; on vendor-class USB the CRC
	 * closes the tagged payload. */
	{ "trailing bytes", "EF01FFFF 00 00 0003 000102 3ACA 5566",
	  { ok("00 0102"), kRefused, kRefused, ok("00 0102") },
	  { kRefused, kRefused, kRefused, ok("EF01FFFF 00 00 0003 000102 3ACA") } },
	/* HID modules answer some raw commands with a bare header: a ready
	 * frame without a body goes up whole there, without a CRC test. */
	{ "empty body with filler", "EF01FFFF 00 00 0000 0000 5566", all(kRefused),
	  { kRefused, ok("EF01FFFF 00 00 0000 0000 5566"), kRefused,
	    ok("EF01FFFF 00 00 0000 0000") } },
};

TEST(FamilyVerdicts, ModuleFrames)
{
	ModuleFamilies families;
	for (const ModuleRow &row : kModuleRows) {
		for (int f = 0; f < kModuleFamilies; ++f) {
			SCOPED_TRACE(std::string(row.what) + " on " + kModuleFamilyNames[f]);
			const auto family = static_cast<ModuleFamily>(f);

			CmdSet_SModule status;
			ASSERT_EQ(status.resetInData(), kOk);
			const COSRet code = families.unwrap(family, hex(row.frame), status);
			Bytes delivered(1, status.getStatus());
			const Bytes data = response(status);
			delivered.insert(delivered.end(), data.begin(), data.end());
			EXPECT_EQ(show(code, delivered), expected(row.status[f])) << "module reply";

			CmdSet_SModuleBin ready;
			ASSERT_EQ(ready.resetInData(), kOk);
			const COSRet readyCode = families.unwrap(family, hex(row.frame), ready);
			EXPECT_EQ(show(readyCode, response(ready)), expected(row.ready[f]))
				<< "ready frame";
		}
	}
}

/* ---- lock packets ---- */

/* Vendor-class USB and the serial lock module check lock packets alike;
 * the HID key channel hands a ready packet up unchecked. */
enum LockFamily { kLockWbf, kLockSerial, kLockHid, kLockFamilies };
const char *const kLockFamilyNames[] = { "vendor-class USB", "serial lock", "HID" };

struct LockRow {
	const char *what;
	const char *packet;
	Verdict package; /* vendor-class USB and serial lock: type, code, data */
	Verdict ready;   /* vendor-class USB and serial lock: the packet less its sum */
};

/* The sum of 07 00 03 33 is 00 3D. */
const LockRow kLockRows[] = {
	{ "good acknowledge", "EF01 FFFFFFFF 07 0003 33 003D", ok("04 33"),
	  ok("EF01 FFFFFFFF 07 0003 33") },
	{ "data package", "EF01 12345678 02 0004 AABB 016B", ok("02 00 AABB"),
	  ok("EF01 12345678 02 0004 AABB") },
	{ "empty data package", "EF01 FFFFFFFF 02 0002 0004", ok("02 00"),
	  ok("EF01 FFFFFFFF 02 0002") },
	{ "short", "EF01 FFFFFFFF 07 00", kRefused, kArgRefused },
	{ "bad sum", "EF01 FFFFFFFF 07 0003 33 003E", kRefused, kRefused },
	{ "wrong sync", "EE01 FFFFFFFF 07 0003 33 003D", kRefused, kRefused },
	{ "trailing bytes", "EF01 FFFFFFFF 07 0003 33 003D 00", kRefused, kRefused },
	{ "length field past the end", "EF01 FFFFFFFF 07 0030 33 006A", kRefused, kRefused },
	{ "length field below the sum", "EF01 FFFFFFFF 02 0001 33 0036", kRefused, kRefused },
	/* A ready packet is not read for its identifier or code. */
	{ "acknowledge without code", "EF01 FFFFFFFF 07 0002 0009", kRefused,
	  ok("EF01 FFFFFFFF 07 0002") },
	{ "unknown identifier", "EF01 FFFFFFFF 03 0003 33 0039", kRefused,
	  ok("EF01 FFFFFFFF 03 0003 33") },
};

TEST(FamilyVerdicts, LockPackets)
{
	CmdProtocal_WBFKey wbf;
	ProtocalParam_WBFKey wbfParam;
	CmdProtocal_SerialLockFPModule serial;
	CmdProtocal_HIDKey hid;
	for (const LockRow &row : kLockRows) {
		const Bytes packet = hex(row.packet);
		for (int f = 0; f < kLockFamilies; ++f) {
			SCOPED_TRACE(std::string(row.what) + " on " + kLockFamilyNames[f]);
			CmdProtocal &framing = f == kLockWbf ? static_cast<CmdProtocal &>(wbf)
					       : f == kLockSerial ? static_cast<CmdProtocal &>(serial)
								  : static_cast<CmdProtocal &>(hid);
			ProtocalParam *param = f == kLockWbf ? &wbfParam : nullptr;

			CmdSet_LockModuleBin ready;
			ASSERT_EQ(ready.resetInData(), kOk);
			const COSRet readyCode = unwrapExact(framing, param, packet, ready);
			/* The HID key takes every ready packet whole. */
			const Verdict want = f == kLockHid ? ok(row.packet) : row.ready;
			EXPECT_EQ(show(readyCode, response(ready)), expected(want)) << "ready packet";

			if (f == kLockHid)
				continue; /* no lock packages on the HID key */
			CmdSet_LockModule package;
			const COSRet code = unwrapExact(framing, param, packet, package);
			Bytes delivered = { static_cast<unsigned char>(package.getPackageType()),
					    package.getCode() };
			delivered.insert(delivered.end(), package.getPackageData().begin(),
					 package.getPackageData().end());
			EXPECT_EQ(show(code, delivered), expected(row.package)) << "package";
		}
	}
}

} /* namespace */
