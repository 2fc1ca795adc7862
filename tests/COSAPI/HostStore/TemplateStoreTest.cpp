/* The template store: sealed record files, listing, removal, and refusal of
 * damaged, changed, moved, foreign-key and plain records. */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "COSAPI/COSAPIType.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "COSAPI/HostStore/LocalStorage_MOH.h"
#include "StoreTestFiles.h"
#include "StoreTestKeys.h"
#include "support/TempDir.h"

namespace {

using namespace storetest;

// Byte i of the result is i*7+3 taken mod 256, so byte 0 is 3, byte 1 is 10 and byte 36 is 255.
// Templates of any length therefore carry varied bytes rather than a run of one value.
Bytes pattern(size_t n)
{
	Bytes b(n);
	for (size_t i = 0; i < n; ++i)
		b[i] = uint8_t(i * 7 + 3);
	return b;
}

// Builds an item that names a record by slot number, the form readRecord and removeRecord take
// here. Value-initialising it leaves every other field zero.
_COSAPI_FPRecord indexRecord(uint64_t index)
{
	_COSAPI_FPRecord r{};
	r.kind = COSAPI_FPDATA_INDEX;
	r.index = index;
	return r;
}

class TemplateStore : public TemplateStoreBed
{
};

TEST_F(TemplateStore, SealedRecordRoundTrip)
{
	// Every size is written to slot 4, so each pass after the first also replaces the previous
	// record in place.
	for (size_t n : { size_t(1), size_t(12), size_t(300), size_t(5000) }) {
		SCOPED_TRACE(n);
		const Bytes templ = pattern(n);
		std::unique_ptr<MOHRecord> rec;
		ASSERT_EQ(MOHRecord::create(templ.data(), templ.size(), rec), COS_OK);
		ASSERT_EQ(store.writeRecord(uint64_t(4), *rec), COS_OK);

		const Bytes file = readAll(dir + "00000004");
		/* Format word, IV, whole blocks of the padded record, tag. */
		ASSERT_GE(file.size(), 4u);
		EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{ 2, 0, 0, 0 }));
		// The sealed part is the record after its format word, which is n+288 bytes. Padding
		// always adds at least one byte up to a whole block. For n=12: 300/16 is 18, plus 1 gives
		// 19 blocks of 304 bytes, and the file is 4+16+304+32 = 356.
		EXPECT_EQ(file.size(), 4 + 16 + 16 * ((n + 288) / 16 + 1) + 32);
		EXPECT_EQ(modeOf(dir + "00000004"), 0600u);
		EXPECT_EQ(modeOf(dir), 0700u);

		std::unique_ptr<MOHRecord> back;
		const _COSAPI_FPRecord r4 = indexRecord(4);
		ASSERT_EQ(store.readRecord(&r4, back), COS_OK);
		// The whole record is compared, not only the template, so the header must come back
		// unchanged too.
		EXPECT_EQ(back->bytes(), rec->bytes());
		EXPECT_EQ(Bytes(back->templateData(), back->templateData() + back->templateLength()), templ);
	}
}

TEST_F(TemplateStore, SameRecordSealsDifferentlyEachTime)
{
	const Bytes templ = pattern(40);
	std::unique_ptr<MOHRecord> rec;
	ASSERT_EQ(MOHRecord::create(templ.data(), templ.size(), rec), COS_OK);
	// Two slots are used so both sealed files are on disk together to compare.
	ASSERT_EQ(store.writeRecord(uint64_t(1), *rec), COS_OK);
	ASSERT_EQ(store.writeRecord(uint64_t(2), *rec), COS_OK);
	EXPECT_NE(readAll(dir + "00000001"), readAll(dir + "00000002"));
}

TEST_F(TemplateStore, ReplacedTemplateKeepsHeader)
{
	const Bytes first = pattern(64), second = pattern(100);
	std::unique_ptr<MOHRecord> rec, learned;
	ASSERT_EQ(MOHRecord::create(first.data(), first.size(), rec), COS_OK);
	ASSERT_EQ(MOHRecord::replaceTemplate(*rec, second.data(), second.size(), learned), COS_OK);
	// Bytes 0 to 283 are the header. The template length field starts at 284, so only the length
	// and the template may differ.
	EXPECT_EQ(Bytes(learned->bytes().begin(), learned->bytes().begin() + 284),
		  Bytes(rec->bytes().begin(), rec->bytes().begin() + 284));
	EXPECT_EQ(learned->templateLength(), 100u);
}

TEST_F(TemplateStore, DamagedForeignAndPlainRecordsAreRefused)
{
	const Bytes templ = pattern(50);
	std::unique_ptr<MOHRecord> rec;
	ASSERT_EQ(MOHRecord::create(templ.data(), templ.size(), rec), COS_OK);
	ASSERT_EQ(store.writeRecord(uint64_t(1), *rec), COS_OK);
	const Bytes good = readAll(dir + "00000001");

	/* A plain record as the older format kept it: format word 1. */
	Bytes plain = rec->bytes();
	// This is the record stored unsealed, as the format-1 layout held it.
	plain[0] = 1;
	/* A record sealed for slot 2 whose template length claims more than
	 * it holds. */
	const StoreKeySet k = storetest::keys(1);
	Bytes lying = rec->bytes();
	// Byte 284 is the low byte of the template length. Setting it to 0xFF claims at least 255
	// bytes while the record holds 50.
	lying[284] = 0xFF;
	// The bound data is the format word 2 followed by slot 2 in eight bytes, low byte first.
	const uint8_t slot2[12] = { 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0 };
	Bytes sealedLie;
	// The lie is sealed with the same seed-1 keys the fixture puts in force, so it passes the tag
	// check. Only the length check can then refuse it, which is why its case expects
	// COS_IN_DATA_INVALID rather than COS_CRYPTO_FAIL.
	ASSERT_EQ(LocalStorage::seal({ k.record, k.recordTag }, slot2, sizeof(slot2), lying.data() + 4,
				     lying.size() - 4, sealedLie),
		  COS_OK);
	Bytes lyingFile{ 2, 0, 0, 0 };
	lyingFile.insert(lyingFile.end(), sealedLie.begin(), sealedLie.end());
	/* The earlier sealed form: IV and ciphertext without a tag. */
	Bytes untagged{ 2, 0, 0, 0 };
	{
		// The rest of the IV is zero. The ciphertext buffer has one block more than the record to
		// leave room for padding, and only the produced bytes are kept.
		const uint8_t iv[16] = { 9, 8, 7 };
		Bytes cipher(rec->bytes().size() + 16);
		size_t produced = cipher.size();
		ASSERT_EQ(CommUtil_sm4_cbc(k.record, iv, rec->bytes().data() + 4, rec->bytes().size() - 4,
					   cipher.data(), &produced, 1, 1),
			  0);
		untagged.insert(untagged.end(), iv, iv + 16);
		untagged.insert(untagged.end(), cipher.begin(), cipher.begin() + produced);
	}

	struct Case {
		const char *what;
		Bytes file;
		COSRet expected;
	};
	// Files that still carry format word 2 fail in the cipher check. An empty file or one with
	// format word 1 is refused as invalid data. Each case overwrites slot 2, and the output
	// pointer must stay null whenever a read fails.
	const std::vector<Case> cases = {
		{ "cut by one byte", Bytes(good.begin(), good.end() - 1), COS_CRYPTO_FAIL },
		{ "format word only", Bytes{ 2, 0, 0, 0 }, COS_CRYPTO_FAIL },
		{ "empty", Bytes{}, COS_IN_DATA_INVALID },
		{ "plain record", plain, COS_IN_DATA_INVALID },
		{ "length beyond the record", lyingFile, COS_IN_DATA_INVALID },
		{ "earlier form without a tag", untagged, COS_CRYPTO_FAIL },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		writeAll(dir + "00000002", c.file);
		std::unique_ptr<MOHRecord> out;
		EXPECT_EQ(store.readRecord(uint64_t(2), out), c.expected);
		EXPECT_EQ(out, nullptr);
	}

	/* Another installation's key does not open it. */
	{
		// Only a failure of some kind is required here, not a particular code.
		storetest::ScopedKeys other(9);
		std::unique_ptr<MOHRecord> out;
		EXPECT_NE(store.readRecord(uint64_t(1), out), COS_OK);
		EXPECT_EQ(out, nullptr);
	}
	std::unique_ptr<MOHRecord> out;
	// Slot 3 was never written.
	EXPECT_EQ(store.readRecord(uint64_t(3), out), COS_FILE_NOT_FOUND);
}

/* Every bit of a record file is covered: a flipped one anywhere is refused
 * rather than read as a changed template, and a slot's file put in another
 * slot's place is not taken as that slot's finger. */
TEST_F(TemplateStore, ChangedAndMovedRecordsAreRefused)
{
	const Bytes templ = pattern(60);
	std::unique_ptr<MOHRecord> rec;
	ASSERT_EQ(MOHRecord::create(templ.data(), templ.size(), rec), COS_OK);
	ASSERT_EQ(store.writeRecord(uint64_t(1), *rec), COS_OK);
	const Bytes good = readAll(dir + "00000001");
	// With a 60-byte template the file is 4+16+352+32 = 404 bytes. The offsets below therefore
	// land in separate regions, and 320 falls inside the ciphertext, which runs from 20 to 371.
	ASSERT_GT(good.size(), 4u + 16u + 32u + 32u);

	struct Flip {
		const char *what;
		size_t at;
		COSRet expected;
	};
	const std::vector<Flip> flips = {
		{ "format word", 0, COS_IN_DATA_INVALID },
		{ "IV", 4 + 3, COS_CRYPTO_FAIL },
		{ "first ciphertext block", 4 + 16 + 1, COS_CRYPTO_FAIL },
		{ "ciphertext holding the template", 4 + 16 + 300, COS_CRYPTO_FAIL },
		{ "last ciphertext block", good.size() - 32 - 1, COS_CRYPTO_FAIL },
		{ "tag", good.size() - 1, COS_CRYPTO_FAIL },
	};
	for (const Flip &f : flips) {
		SCOPED_TRACE(f.what);
		Bytes changed = good;
		changed[f.at] ^= 0x01;
		writeAll(dir + "00000001", changed);
		std::unique_ptr<MOHRecord> out;
		EXPECT_EQ(store.readRecord(uint64_t(1), out), f.expected);
		EXPECT_EQ(out, nullptr);
	}

	/* Slot 1's file as slot 2, and as slot 257 (whose low byte is 1). */
	writeAll(dir + "00000001", good);
	// The file name 257 is 0x101, whose low byte is 1, so keeping only the slot's low byte would
	// wrongly accept slot 1's file.
	for (const char *moved : { "00000002", "00000257" }) {
		SCOPED_TRACE(moved);
		writeAll(dir + moved, good);
		std::unique_ptr<MOHRecord> out;
		// This read takes a path and binds the record to the slot its file name gives.
		EXPECT_EQ(LocalStorage_MOH::readRecord((dir + moved).c_str(), out), COS_CRYPTO_FAIL);
		EXPECT_EQ(out, nullptr);
	}
	std::unique_ptr<MOHRecord> back;
	ASSERT_EQ(store.readRecord(uint64_t(1), back), COS_OK);
	EXPECT_EQ(back->bytes(), rec->bytes());
	/* A path that names no slot cannot be bound to one. */
	EXPECT_EQ(LocalStorage_MOH::readRecord((dir + "record").c_str(), back), COS_ARGUMENTBAD);
	EXPECT_EQ(LocalStorage_MOH::writeRecord((dir + "0000001a").c_str(), *rec), COS_ARGUMENTBAD);
}

TEST_F(TemplateStore, ListingSortsIndexesAndSkipsOtherNames)
{
	size_t count = 99;
	EXPECT_EQ(store.getRecordList(nullptr, &count), COS_OK);
	EXPECT_EQ(count, 0u);

	const Bytes templ = pattern(10);
	std::unique_ptr<MOHRecord> rec;
	ASSERT_EQ(MOHRecord::create(templ.data(), templ.size(), rec), COS_OK);
	ASSERT_EQ(store.writeRecord(uint64_t(3), *rec), COS_OK);
	ASSERT_EQ(store.writeRecord(uint64_t(1), *rec), COS_OK);
	writeAll(dir + "abc", Bytes{ 1 });
	// A seven-digit name is not a record name, so the listing skips it, as it skips "abc".
	writeAll(dir + "0000001", Bytes{ 1 });

	count = 0;
	EXPECT_EQ(store.getRecordList(nullptr, &count), COS_OK);
	EXPECT_EQ(count, 2u);
	_COSAPI_FPRecord items[2] = {};
	count = 1;
	// When the buffer is too small, count is raised to the number needed, which is 2 here.
	EXPECT_EQ(store.getRecordList(items, &count), COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(count, 2u);
	count = 2;
	ASSERT_EQ(store.getRecordList(items, &count), COS_OK);
	ASSERT_EQ(count, 2u);
	EXPECT_EQ(items[0].kind, COSAPI_FPDATA_INDEX);
	EXPECT_EQ(items[0].index, 1u);
	EXPECT_EQ(items[1].index, 3u);

	/* Whatever order the directory keeps its names in. */
	for (uint64_t slot : { 2, 4, 5, 6, 7, 8, 9, 10, 11, 12 })
		ASSERT_EQ(store.writeRecord(slot, *rec), COS_OK);
	_COSAPI_FPRecord many[12] = {};
	count = 12;
	ASSERT_EQ(store.getRecordList(many, &count), COS_OK);
	ASSERT_EQ(count, 12u);
	for (size_t i = 0; i < 12; ++i)
		EXPECT_EQ(many[i].index, i + 1) << i;
}

/* A record's identifier (length at offset 216, bytes from 220) is what a
 * listing of data items gives, and it stays with the header when a learned
 * template replaces the old one. */
TEST_F(TemplateStore, DataListingGivesTheRecordIdentifier)
{
	const Bytes templ{ 0x31, 0x32, 0x33 };
	// This lays out a raw record by hand. It holds format word 2, filler bytes 4 to 215,
	// identifier length 5 at 216, the identifier at 220, the template length at 284 and the
	// template at 292.
	Bytes block(292 + templ.size(), 0);
	block[0] = 2;
	for (size_t i = 4; i < 216; ++i)
		block[i] = uint8_t(i);
	block[216] = 5;
	const Bytes id{ 'A', 'B', 'C', 'D', 'E' };
	std::copy(id.begin(), id.end(), block.begin() + 220);
	block[284] = uint8_t(templ.size());
	std::copy(templ.begin(), templ.end(), block.begin() + 292);
	std::unique_ptr<MOHRecord> rec;
	ASSERT_EQ(MOHRecord::parse(block.data(), block.size(), rec), COS_OK);
	EXPECT_EQ(rec->identifierLength(), 5u);
	EXPECT_EQ(Bytes(rec->identifier(), rec->identifier() + 5), id);
	ASSERT_EQ(store.writeRecord(uint64_t(2), *rec), COS_OK);

	unsigned char buffer[64];
	std::fill(std::begin(buffer), std::end(buffer), 0xCC);
	_COSAPI_FPRecord item{};
	item.kind = COSAPI_FPDATA_DATA;
	item.data = buffer;
	size_t count = 1;
	ASSERT_EQ(store.getRecordList(&item, &count), COS_OK);
	ASSERT_EQ(count, 1u);
	EXPECT_EQ(item.kind, COSAPI_FPDATA_DATA);
	EXPECT_EQ(item.length, 5u);
	// Exactly the identifier's five bytes are copied. The sixth byte keeps its 0xCC fill, so no
	// terminator is written.
	EXPECT_EQ(Bytes(buffer, buffer + 6), (Bytes{ 'A', 'B', 'C', 'D', 'E', 0xCC }));

	const Bytes learned{ 7, 7 };
	std::unique_ptr<MOHRecord> replaced;
	ASSERT_EQ(MOHRecord::replaceTemplate(*rec, learned.data(), learned.size(), replaced), COS_OK);
	Bytes expected(block.begin(), block.begin() + 284);
	// The header through byte 283 is kept. The length field becomes 2 with four zero bytes after
	// it, followed by the new template.
	expected.insert(expected.end(), { 2, 0, 0, 0, 0, 0, 0, 0, 7, 7 });
	EXPECT_EQ(replaced->bytes(), expected);
}

TEST_F(TemplateStore, RemovingTheLastRecordRemovesTheDirectory)
{
	const Bytes templ = pattern(10);
	std::unique_ptr<MOHRecord> rec;
	ASSERT_EQ(MOHRecord::create(templ.data(), templ.size(), rec), COS_OK);
	ASSERT_EQ(store.writeRecord(uint64_t(5), *rec), COS_OK);
	ASSERT_EQ(store.writeRecord(uint64_t(6), *rec), COS_OK);
	const _COSAPI_FPRecord r5 = indexRecord(5), r6 = indexRecord(6);
	EXPECT_EQ(store.removeRecord(&r5), COS_OK);
	EXPECT_EQ(LocalStorage::fileExists(dir.c_str()), COS_OK);
	// Removing a slot that no longer exists still succeeds.
	EXPECT_EQ(store.removeRecord(&r5), COS_OK);
	EXPECT_EQ(store.removeRecord(&r6), COS_OK);
	// The directory goes with the last record.
	EXPECT_EQ(LocalStorage::fileExists(dir.c_str()), COS_FILE_NOT_FOUND);
	_COSAPI_FPRecord data{};
	data.kind = COSAPI_FPDATA_DATA;
	// A data-kind item names no slot, so removal refuses it.
	EXPECT_EQ(store.removeRecord(&data), COS_ARGUMENTBAD);
}

TEST(TemplateStorePaths, RecordPathAndNames)
{
	/* A relative directory lies beside the running executable. */
	char self[2048];
	// Because readlink writes no terminator, the string is built from the n bytes it reports. The
	// erase keeps the trailing slash.
	const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
	ASSERT_GT(n, 0);
	std::string exeDir(self, size_t(n));
	exeDir.erase(exeDir.rfind('/') + 1);
	EXPECT_EQ(LocalStorage_MOH("fingers/").getDirPath(), exeDir + "fingers/");
	EXPECT_EQ(LocalStorage_MOH("/abs/").getDirPath(), "/abs/");

	LocalStorage_MOH store("/d/");
	char path[32];
	size_t length = sizeof(path);
	ASSERT_EQ(store.getRecordFilePath(uint64_t(7), path, &length), COS_OK);
	EXPECT_STREQ(path, "/d/00000007");
	// The length 12 is the 11 characters of "/d/00000007" plus its terminator.
	EXPECT_EQ(length, 12u);
	length = 0;
	EXPECT_EQ(store.getRecordFilePath(uint64_t(7), nullptr, &length), COS_OK);
	EXPECT_EQ(length, 12u);
	length = 11;
	EXPECT_EQ(store.getRecordFilePath(uint64_t(7), path, &length), COS_BUFFER_TOO_SMALL);
	// A buffer that is too short leaves length as it was passed in, here 11.
	EXPECT_EQ(length, 11u);

	EXPECT_EQ(LocalStorage_MOH::checkRecordFileName("00000012"), COS_OK);
	EXPECT_EQ(LocalStorage_MOH::checkRecordFileName("0000012a"), COS_IN_DATA_INVALID);
	EXPECT_EQ(LocalStorage_MOH::checkRecordFileName("000000123"), COS_IN_DATA_INVALID);
	EXPECT_EQ(LocalStorage_MOH::checkRecordFileName(nullptr), COS_ARGUMENTBAD);
}

TEST(LocalStorageFiles, TreeRemovalExistenceAndReads)
{
	cosapi::test::TempDir tmp;
	tmp.writeFile("tree/a", "1");
	tmp.writeFile("tree/sub/b", "22");
	const std::string tree = tmp.path() + "/tree/";
	EXPECT_EQ(LocalStorage::fileExists((tree + "a").c_str()), COS_OK);
	EXPECT_EQ(LocalStorage::fileExists((tree + "z").c_str()), COS_FILE_NOT_FOUND);

	unsigned char buf[4];
	size_t length = 1;
	// A one-byte buffer is too small for the two-byte file, and length reports the size needed.
	EXPECT_EQ(LocalStorage::readFile((tree + "sub/b").c_str(), buf, &length), COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, 2u);
	length = sizeof(buf);
	EXPECT_EQ(LocalStorage::readFile((tree + "sub/b").c_str(), buf, &length), COS_OK);
	EXPECT_EQ(length, 2u);

	EXPECT_EQ(LocalStorage::rmdirs(tree.c_str()), COS_OK);
	EXPECT_EQ(LocalStorage::fileExists(tree.c_str()), COS_FILE_NOT_FOUND);
	// A tree that is already gone is reported as not found.
	EXPECT_EQ(LocalStorage::rmdirs(tree.c_str()), COS_FILE_NOT_FOUND);
}

TEST(LocalStorageFiles, WholeFileEncryptionInPlace)
{
	cosapi::test::TempDir tmp;
	storetest::ScopedKeys keys;
	tmp.writeFile("f", std::string(32, 'x'));
	const std::string f = tmp.path() + "/f";
	// The same path serves as both source and target. The 32 bytes pad to three blocks, so the
	// file becomes 16+48+32 = 96 bytes.
	ASSERT_EQ(LocalStorage::encryptFile(f.c_str(), f.c_str()), COS_OK);
	const Bytes sealed = readAll(f);
	EXPECT_EQ(sealed.size(), 16u + 48u + 32u);
	EXPECT_EQ(modeOf(f), 0600u);
	ASSERT_EQ(LocalStorage::decryptFile(f.c_str(), f.c_str()), COS_OK);
	EXPECT_EQ(readAll(f), Bytes(32, 'x'));
}

} /* namespace */
