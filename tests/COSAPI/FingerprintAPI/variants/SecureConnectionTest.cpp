/* The secure-connection variant over the module simulator: the handshake
 * replies carried field by field, the connected state, the certificate
 * protection keystream (checked against OpenSSL's SHA-256 directly) and the
 * list of secure fingers. */
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <cstring>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOCSecureFPModule.h"
#include "COSAPI/FingerprintAPI/SecureConnectionSettings.h"
#include "FingerprintAPI/variants/DataModuleFixture.h"
#include "support/FakeClock.h"

namespace {

using namespace varianttest;

constexpr COSRet kOK = COS_OK;

// Builds n bytes counting up from start and wrapping past 0xFF; for example, pattern(3, 0x10)
// gives 10 11 12.
Bytes pattern(size_t n, uint8_t start)
{
	Bytes b(n);
	for (size_t i = 0; i < n; ++i)
		b[i] = static_cast<uint8_t>(start + i);
	return b;
}

/* The module's connect reply: n, first value, l (BE16), certificate, then
 * the six fields of 65, 65, 32, 64, 64 and 32 bytes. */
struct ConnectReply {
	Bytes first = pattern(3, 0x10);
	Bytes certificate = pattern(10, 0x40);
	std::vector<Bytes> tail{ pattern(65, 0x01), pattern(65, 0x02), pattern(32, 0x03),
				 pattern(64, 0x04), pattern(64, 0x05), pattern(32, 0x06) };
	// Lays the fields out as a one-byte n, the first value, the certificate length high byte
	// first, the certificate, then the six tail fields; with the defaults that is 1 + 3 + 2 + 10 +
	// 322 = 338 bytes. A first value longer than 255 bytes would lose its length to the one-byte
	// cast.
	Bytes bytes() const
	{
		Bytes b{ static_cast<uint8_t>(first.size()) };
		b.insert(b.end(), first.begin(), first.end());
		b.push_back(static_cast<uint8_t>(certificate.size() >> 8));
		b.push_back(static_cast<uint8_t>(certificate.size()));
		b.insert(b.end(), certificate.begin(), certificate.end());
		for (const Bytes &t : tail)
			b.insert(b.end(), t.begin(), t.end());
		return b;
	}
};

Bytes sha256(const Bytes &in)
{
	Bytes out(SHA256_DIGEST_LENGTH);
	SHA256(in.data(), in.size(), out.data());
	return out;
}

/* The protection keystream applied as the module does. */
Bytes protect(Bytes data)
{
	// The key starts as SHA-256 of the seed and is hashed again before each block, so the first
	// block uses SHA-256 twice over the seed. A block is masked only while at least one byte
	// follows it: at length 33 only bytes 0 to 31 change, at 32 nothing does. XOR makes the same
	// call both mask and unmask.
	Bytes key = sha256(SecureConnectionSettings::instance().protectionSeed());
	for (size_t offset = 0; offset + 32 < data.size(); offset += 32) {
		key = sha256(key);
		for (size_t i = 0; i < 32; ++i)
			data[offset + i] ^= key[i];
	}
	return data;
}

// A null blob or a blob with null data reads as no bytes.
Bytes blobBytes(const _COSAPI_DATA_BLOB *blob)
{
	return blob && blob->data ? Bytes(blob->data, blob->data + blob->size) : Bytes();
}

// Each test gets a fresh rig with the data area off, the secure module on the rig's adapter, and a
// host handshake built from hostA and hostB. The rig is declared before fp because fp takes the
// rig's adapter address when it is built.
class SecureConnection : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_NE(rig.handle(), nullptr);
		ASSERT_EQ(COSAPI_SDCP_Handshake_Host_New(hostA.data(), hostA.size(), hostB.data(),
							 hostB.size(), &host),
			  kOK);
	}
	void TearDown() override
	{
		COSAPI_SDCP_Handshake_Host_Free(&host);
		// The simulator must have logged no protocol errors across the whole test.
		EXPECT_TRUE(rig.sim.protocolErrors().empty());
	}

	// Scripts exactly one reply for command 0xD1, so a second connect needs a new script.
	COSRet connect(const Bytes &reply, _COSAPI_SDCP_Handshake_Device **device)
	{
		rig.sim.script(0xD1, { FpReply::ok(reply) });
		return fp.connect_secure(rig.handle(), nullptr, host, device);
	}

	cosapi::test::FakeClock clock;
	DataModuleRig rig{ false };
	FPAPI_WBFMOCSecureFPModule fp{ &rig.adapter };
	Bytes hostA = pattern(4, 0xA0);
	Bytes hostB = pattern(5, 0xB0);
	_COSAPI_SDCP_Handshake_Host *host = nullptr;
};

TEST_F(SecureConnection, OperationsBeforeAConnectAreRefusedWithoutDeviceAccess)
{
	// Each operation that needs a connection must fail with COS_DEV_STATE_INVALID before any
	// request reaches the simulator.
	_COSAPI_SDCP_Reconnect_Host *again = nullptr;
	ASSERT_EQ(COSAPI_SDCP_Reconnect_Host_New(hostA.data(), hostA.size(), &again), kOK);
	_COSAPI_SDCP_Reconnect_Device *answer = nullptr;
	_COSAPI_DATA_BLOB *nonce = nullptr;
	_COSAPI_DATA_BLOB blob{ hostA.data(), hostA.size() };
	_COSAPI_DATA_BLOB *first = nullptr, *second = nullptr;
	EXPECT_EQ(fp.reconnect_secure(rig.handle(), nullptr, again, &answer), COS_DEV_STATE_INVALID);
	EXPECT_EQ(fp.enroll_begin(rig.handle(), nullptr, &nonce), COS_DEV_STATE_INVALID);
	EXPECT_EQ(nonce, nullptr);
	/* A blob the output designates is given up, also before a connect. */
	ASSERT_EQ(COSAPI_DataBlob_New(&nonce), kOK);
	EXPECT_EQ(fp.enroll_begin(rig.handle(), nullptr, &nonce), COS_DEV_STATE_INVALID);
	EXPECT_EQ(nonce, nullptr);
	EXPECT_EQ(fp.enroll_commit(rig.handle(), nullptr, &blob), COS_DEV_STATE_INVALID);
	EXPECT_EQ(fp.identify_confirm(rig.handle(), nullptr, &blob, &first, &second),
		  COS_DEV_STATE_INVALID);
	EXPECT_TRUE(rig.sim.requests().empty());
	// enroll_discard succeeds with no handle or context, even on a module built without an
	// adapter.
	EXPECT_EQ(fp.enroll_discard(nullptr, nullptr), kOK);
	FPAPI_WBFMOCSecureFPModule bare(nullptr);
	EXPECT_EQ(bare.enroll_discard(nullptr, nullptr), kOK);
	uint64_t a = 0, b = 0, c = 0;
	// get_cert_sizes depends on the adapter: without one it is refused, and with one each of the
	// three sizes is 3072.
	EXPECT_EQ(bare.get_cert_sizes(nullptr, nullptr, &a, &b, &c), COS_BASEAPI_INVALID);
	ASSERT_EQ(fp.get_cert_sizes(nullptr, nullptr, &a, &b, &c), kOK);
	EXPECT_EQ(a, 3072u);
	EXPECT_EQ(b, 3072u);
	EXPECT_EQ(c, 3072u);
	COSAPI_SDCP_Reconnect_Host_Free(&again);
}

TEST_F(SecureConnection, AConnectReplyIsCarriedFieldByField)
{
	const ConnectReply reply;
	_COSAPI_SDCP_Handshake_Device *device = nullptr;
	ASSERT_EQ(connect(reply.bytes(), &device), kOK);
	ASSERT_NE(device, nullptr);
	EXPECT_TRUE(fp.connected());

	// One 0xD1 request is sent, and its payload is hostA followed by hostB (4 + 5 = 9 bytes).
	const auto sent = requestsOf(rig.sim, 0xD1);
	ASSERT_EQ(sent.size(), 1u);
	Bytes request = hostA;
	request.insert(request.end(), hostB.begin(), hostB.end());
	EXPECT_EQ(payloadOf(sent[0]), request);

	const SecureConnectionSettings &settings = SecureConnectionSettings::instance();
	// blob1 and blob2 come from the reply, while blob3 and blob4 are the two CA certificates from
	// the settings, not bytes of the reply.
	EXPECT_EQ(blobBytes(device->blob1), reply.first);
	EXPECT_EQ(blobBytes(device->blob2), reply.certificate);
	EXPECT_EQ(blobBytes(device->blob3), settings.ca1Certificate());
	EXPECT_EQ(blobBytes(device->blob4), settings.ca2Certificate());
	EXPECT_EQ(device->blob3->size, 967u);
	EXPECT_EQ(device->blob4->size, 1114u);
	const _COSAPI_DATA_BLOB *tail[] = { device->blob5, device->blob6, device->blob7,
					    device->blob8, device->blob9, device->blob10 };
	// blob5 to blob10 must match the six tail fields in order; the trace labels them field 5 to
	// field 10.
	for (size_t i = 0; i < 6; ++i)
		EXPECT_EQ(blobBytes(tail[i]), reply.tail[i]) << "field " << i + 5;
	COSAPI_SDCP_Handshake_Device_Free(&device);
}

TEST_F(SecureConnection, AShortOrEmptyFieldedReplyDoesNotConnect)
{
	struct Case {
		const char *what;
		Bytes reply;
		COSRet expected;
	};
	ConnectReply ok;
	// Dropping the last byte leaves 337 of the 338 bytes, so the final 32-byte field cannot be
	// filled.
	Bytes shortByOne = ok.bytes();
	shortByOne.pop_back();
	ConnectReply noFirst;
	noFirst.first.clear();
	ConnectReply noCertificate;
	noCertificate.certificate.clear();
	Bytes longer = ok.bytes();
	longer.push_back(0xEE);
	// Truncated or empty replies fail as invalid received data, while an empty first value or
	// certificate fails as a bad argument. Every case must leave device null and the module not
	// connected.
	for (const Case &c : { Case{ "one byte short", shortByOne, COS_RECEIVE_DATA_INVALID },
			       Case{ "empty", Bytes(), COS_RECEIVE_DATA_INVALID },
			       Case{ "n = 0", noFirst.bytes(), COS_ARGUMENTBAD },
			       Case{ "l = 0", noCertificate.bytes(), COS_ARGUMENTBAD } }) {
		SCOPED_TRACE(c.what);
		_COSAPI_SDCP_Handshake_Device *device = nullptr;
		EXPECT_EQ(connect(c.reply, &device), c.expected);
		EXPECT_EQ(device, nullptr);
		EXPECT_FALSE(fp.connected());
	}
	_COSAPI_SDCP_Handshake_Device *device = nullptr;
	// One trailing byte past the last field is ignored and the connect succeeds.
	EXPECT_EQ(connect(longer, &device), kOK);
	COSAPI_SDCP_Handshake_Device_Free(&device);
}

TEST(CertificateProtection, TheKeystreamIsChainedSha256OfTheSeed)
{
	// Lengths 1 and 32 stay unchanged, 33 and 64 mask one block, and 100 masks three blocks.
	for (size_t length : { size_t(1), size_t(32), size_t(33), size_t(64), size_t(100) }) {
		SCOPED_TRACE(length);
		const Bytes plain = pattern(length, 0x5C);
		Bytes data = plain;
		ASSERT_EQ(FPAPI_WBFMOCSecureFPModule::cert_protect_decrypt(data.data(), data.size()),
			  kOK);
		EXPECT_EQ(data, protect(plain));
		/* The last 1 to 32 bytes stay as they came. */
		const size_t keep = length - ((length - 1) / 32) * 32;
		EXPECT_TRUE(std::equal(data.end() - static_cast<long>(keep), data.end(),
				       plain.end() - static_cast<long>(keep)));
	}
	const Bytes plain = pattern(64, 0);
	Bytes data = plain;
	ASSERT_EQ(FPAPI_WBFMOCSecureFPModule::cert_protect_decrypt(data.data(), data.size()), kOK);
	// The first 32 bytes are checked directly against the doubly hashed seed, apart from the
	// chained helper.
	const Bytes key1 = sha256(sha256(SecureConnectionSettings::instance().protectionSeed()));
	for (size_t i = 0; i < 32; ++i)
		EXPECT_EQ(data[i], plain[i] ^ key1[i]);
	// A null buffer is refused even when a length is given.
	EXPECT_EQ(FPAPI_WBFMOCSecureFPModule::cert_protect_decrypt(nullptr, 4), COS_ARGUMENTBAD);
}

TEST_F(SecureConnection, AProtectedConnectReplyIsReadOnceUnprotected)
{
	const ConnectReply reply;
	ASSERT_EQ(fp.set_cert_protect(nullptr, nullptr, true), kOK);
	_COSAPI_SDCP_Handshake_Device *device = nullptr;
	// Of the 338 reply bytes, the last 18 stay plain, so blob10 (bytes 306 to 337) spans 14 masked
	// bytes and 18 plain ones. Both must come out as the original values.
	ASSERT_EQ(connect(protect(reply.bytes()), &device), kOK);
	EXPECT_EQ(blobBytes(device->blob2), reply.certificate);
	EXPECT_EQ(blobBytes(device->blob10), reply.tail[5]);
	COSAPI_SDCP_Handshake_Device_Free(&device);

	/* Switched off again, the reply is read as it comes. */
	ASSERT_EQ(fp.set_cert_protect(nullptr, nullptr, false), kOK);
	ASSERT_EQ(connect(reply.bytes(), &device), kOK);
	EXPECT_EQ(blobBytes(device->blob2), reply.certificate);
	COSAPI_SDCP_Handshake_Device_Free(&device);
}

TEST_F(SecureConnection, EnrolmentAndIdentificationCarryTheModulesValues)
{
	_COSAPI_SDCP_Handshake_Device *device = nullptr;
	ASSERT_EQ(connect(ConnectReply().bytes(), &device), kOK);
	COSAPI_SDCP_Handshake_Device_Free(&device);

	// The three 0xD3 replies give 40, 32 and 31 bytes. The nonce takes the first 32 bytes, so the
	// 40-byte reply is cut to 32, and the 31-byte reply is too short.
	rig.sim.script(0xD3, { FpReply::ok(pattern(40, 0x70)), FpReply::ok(pattern(32, 0x60)),
			       FpReply::ok(pattern(31, 0x70)) });
	_COSAPI_DATA_BLOB *nonce = nullptr;
	ASSERT_EQ(fp.enroll_begin(rig.handle(), nullptr, &nonce), kOK);
	EXPECT_EQ(blobBytes(nonce), pattern(32, 0x70));
	ASSERT_EQ(fp.enroll_begin(rig.handle(), nullptr, &nonce), kOK);
	EXPECT_EQ(blobBytes(nonce), pattern(32, 0x60));
	// A reply that is too short fails, and the output blob is left null.
	EXPECT_EQ(fp.enroll_begin(rig.handle(), nullptr, &nonce), COS_RECEIVE_DATA_INVALID);
	EXPECT_EQ(nonce, nullptr);

	_COSAPI_DATA_BLOB id{ hostB.data(), hostB.size() };
	rig.sim.script(0xD4, { FpReply::ok() });
	/* The SDCP commands wait by the caller's context. */
	_cosDeviceContext caller;
	std::memset(&caller, 0, sizeof(caller));
	caller.hasTimeout = 1;
	caller.timeout = 250;
	EXPECT_EQ(fp.enroll_commit(rig.handle(), &caller, &id), kOK);
	// The commit payload is the id blob's bytes.
	EXPECT_EQ(payloadOf(requestsOf(rig.sim, 0xD4)[0]), hostB);
	// The caller's timeout of 250 ms travels with the 0xD4 request.
	EXPECT_TRUE(requestsOf(rig.sim, 0xD4)[0].hasTimeout);
	EXPECT_EQ(requestsOf(rig.sim, 0xD4)[0].timeoutMs, 250u);

	// The 64-byte reply splits into two 32-byte halves, so the second half starts at 0x90 + 32 =
	// 0xB0. The 63-byte reply is too short for both halves.
	rig.sim.script(0xD6, { FpReply::ok(pattern(64, 0x90)), FpReply::ok(pattern(63, 0x90)) });
	_COSAPI_DATA_BLOB *first = nullptr, *second = nullptr;
	ASSERT_EQ(fp.identify_confirm(rig.handle(), nullptr, &id, &first, &second), kOK);
	EXPECT_EQ(blobBytes(first), pattern(32, 0x90));
	EXPECT_EQ(blobBytes(second), pattern(32, 0xB0));
	COSAPI_DataBlob_Free(&first);
	COSAPI_DataBlob_Free(&second);
	EXPECT_EQ(fp.identify_confirm(rig.handle(), nullptr, &id, &first, &second),
		  COS_RECEIVE_DATA_INVALID);

	_COSAPI_SDCP_Reconnect_Host *again = nullptr;
	ASSERT_EQ(COSAPI_SDCP_Reconnect_Host_New(hostA.data(), hostA.size(), &again), kOK);
	// Each reconnect uses one scripted reply, and blob1 takes its first 32 bytes. The 33-byte
	// reply is cut to 32, and the 31-byte reply fails.
	rig.sim.script(0xD2, { FpReply::ok(pattern(33, 0x20)), FpReply::ok(pattern(32, 0x30)),
			       FpReply::ok(pattern(31, 0x40)) });
	_COSAPI_SDCP_Reconnect_Device *answer = nullptr;
	ASSERT_EQ(fp.reconnect_secure(rig.handle(), nullptr, again, &answer), kOK);
	EXPECT_EQ(blobBytes(answer->blob1), pattern(32, 0x20));
	COSAPI_SDCP_Reconnect_Device_Free(&answer);
	ASSERT_EQ(fp.reconnect_secure(rig.handle(), nullptr, again, &answer), kOK);
	EXPECT_EQ(blobBytes(answer->blob1), pattern(32, 0x30));
	COSAPI_SDCP_Reconnect_Device_Free(&answer);
	EXPECT_EQ(fp.reconnect_secure(rig.handle(), nullptr, again, &answer),
		  COS_RECEIVE_DATA_INVALID);
	EXPECT_EQ(answer, nullptr);
	COSAPI_SDCP_Reconnect_Host_Free(&again);
}

TEST_F(SecureConnection, TheSecureFingerListSelectsByKind)
{
	// One mark per slot, with slots numbered from 0 by position: 0x01 marks type 1 (slots 1 and 5)
	// and 0x02 marks type 2 (slots 2 and 3).
	const Bytes marks{ 0x00, 0x01, 0x02, 0x02, 0x00, 0x01 };
	struct Case {
		_COSAPI_SDCP_SecureFingerType type;
		std::vector<uint64_t> slots;
	};
	for (const Case &c : { Case{ COSAPI_SDCP_FINGER_TYPE1, { 1, 5 } },
			       Case{ COSAPI_SDCP_FINGER_TYPE2, { 2, 3 } },
			       Case{ COSAPI_SDCP_FINGER_BOTH, { 1, 2, 3, 5 } } }) {
		SCOPED_TRACE(c.type);
		// Two replies are scripted because each call, counting or filling, sends its own 0xD7
		// request.
		rig.sim.script(0xD7, { FpReply::ok(marks), FpReply::ok(marks) });
		size_t count = 0;
		// With no records the call only reports how many fingers match.
		ASSERT_EQ(fp.get_secure_fp_list(rig.handle(), nullptr, c.type, nullptr, &count), kOK);
		EXPECT_EQ(count, c.slots.size());
		std::vector<_COSAPI_FPRecord> records(6);
		for (auto &r : records)
			r = indexRecord(0);
		count = records.size();
		ASSERT_EQ(fp.get_secure_fp_list(rig.handle(), nullptr, c.type, records.data(), &count),
			  kOK);
		ASSERT_EQ(count, c.slots.size());
		for (size_t i = 0; i < count; ++i)
			EXPECT_EQ(records[i].index, c.slots[i]);
	}
	// The list is built from 0xD7 replies alone, so no 0xA6 request is sent.
	EXPECT_TRUE(requestsOf(rig.sim, 0xA6).empty());

	/* Other marks are never listed. */
	rig.sim.script(0xD7, { FpReply::ok(Bytes{ 0x03, 0x01, 0xFF, 0x02, 0x80 }) });
	std::vector<_COSAPI_FPRecord> both(5);
	for (auto &r : both)
		r = indexRecord(0);
	size_t found = both.size();
	ASSERT_EQ(fp.get_secure_fp_list(rig.handle(), nullptr, COSAPI_SDCP_FINGER_BOTH, both.data(),
					&found),
		  kOK);
	// Only position 1 (0x01) and position 3 (0x02) qualify; 0x03, 0xFF and 0x80 are dropped.
	ASSERT_EQ(found, 2u);
	EXPECT_EQ(both[0].index, 1u);
	EXPECT_EQ(both[1].index, 3u);

	rig.sim.script(0xD7, { FpReply::ok(marks) });
	_COSAPI_FPRecord one = indexRecord(0);
	size_t count = 1;
	// With room for one record but four matches, the call fails and writes the needed count into
	// count.
	EXPECT_EQ(fp.get_secure_fp_list(rig.handle(), nullptr, COSAPI_SDCP_FINGER_BOTH, &one, &count),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(count, 4u);

	/* Data records carry each slot's stored identity (none here: the default). */
	rig.sim.script(0xD7, { FpReply::ok(marks) });
	std::vector<_COSAPI_FPRecord> data{ dataWanted(), dataWanted() };
	count = data.size();
	ASSERT_EQ(fp.get_secure_fp_list(rig.handle(), nullptr, COSAPI_SDCP_FINGER_TYPE2,
					data.data(), &count),
		  kOK);
	ASSERT_EQ(count, 2u);
	// A default identity is the slot number high byte first, followed by 32 bytes of 0x33.
	EXPECT_EQ(bytesOf(data[0]), defaultIdentity(2));
	EXPECT_EQ(bytesOf(data[1]), defaultIdentity(3));
	// Each data record holds its own allocated bytes, so every record is freed.
	for (auto &r : data)
		COSAPI_FreeFPRecord(&r);

	// Type values 0 and 4 lie outside the accepted kinds and are refused.
	for (int type : { 0, 4 })
		EXPECT_EQ(fp.get_secure_fp_list(rig.handle(), nullptr,
						static_cast<_COSAPI_SDCP_SecureFingerType>(type),
						nullptr, &count),
			  COS_BASEAPI_INVALID);
	// A null count pointer is refused even when no records are asked for.
	EXPECT_EQ(fp.get_secure_fp_list(rig.handle(), nullptr, COSAPI_SDCP_FINGER_BOTH, nullptr,
					nullptr),
		  COS_BASEAPI_INVALID);
}

} /* namespace */
