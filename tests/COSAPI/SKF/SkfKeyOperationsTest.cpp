/* The stateful SKF operations against the simulated key, through each SKF
 * class over its real transport: device-key changes, the label, applications,
 * files and containers that come and go, certificates, cipher streams and
 * MACs, key agreement, session keys wrapped for a peer, key pairs imported
 * in an envelope, and the caller's own keys.
 * The results are checked with the tests' own OpenSSL computations, the
 * test playing the key's peer. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "COSAPI/SKF/SkfClassRig.h"
#include "COSAPI/SKF/SkfKeyScenario.h"
#include "COSAPI/SKF/SkfTestCrypto.h"
#include "sim/skf/SkfSm2.h"

namespace {

using cosapi::sim::SkfSm2;
using skftest::Bytes;
using skftest::bytesOf;
using skftest::hex;
using skftest::SkfClass;
using skftest::SkfClassRig;
using SkfKeyModel = cosapi::sim::SkfKeyModel;

// `a` is taken by value, so the caller's first argument stays unchanged. The result is `a`
// followed by `b`.
Bytes cat(Bytes a, const Bytes &b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

class SkfKeyOperations : public ::testing::TestWithParam<SkfClass>
{
protected:
	// These accessors forward to the rig, so every helper below talks to the same SKF class
	// instance and simulated key.
	SKFAPI &skf() { return rig.skf(); }
	DevHandle *h() { return rig.h(); }
	void *c() { return rig.c(); }
	SkfKeyModel &model() { return rig.model(); }

	COSRet authenticate(const Bytes &key) { return skftest::authenticate(skf(), h(), c(), key); }
	// The application's user PIN is "123456". That is the PIN the tests verify with user type 1
	// before they create or delete files and containers.
	COSRet createApplication(const std::string &name)
	{
		const Struct_cosAPPLICATIONINFO record =
			skftest::appRecord(name, "ADMIN-PIN", 6, "123456", 3);
		return skf().createApplication(h(), c(), &record);
	}
	// A failed open is recorded as a non-fatal failure. The id is then read from the
	// value-initialised info, so it comes back as 0.
	uint16_t openApplication(const std::string &name)
	{
		_COSAPI_SKF_AppOpenInfo info{};
		const Bytes n = bytesOf(name);
		EXPECT_EQ(skf().openApplication(h(), c(), n.data(), n.size(), &info), COS_OK);
		return static_cast<uint16_t>(info.appId);
	}
	// On failure this records the error and returns 0, because the id starts at 0 and is only
	// written by a successful create.
	uint16_t createContainer(const std::string &name)
	{
		uint16_t id = 0;
		const Bytes n = bytesOf(name);
		EXPECT_EQ(skf().createContainer(h(), c(), app, n.data(), n.size(), &id), COS_OK);
		return id;
	}
	/* The device authenticated, application APP1 open with its user PIN
	 * verified, and container CON1 with an SM2 signing key. */
	void openContainer()
	{
		ASSERT_EQ(authenticate(model().settings().devAuthKey), COS_OK);
		ASSERT_EQ(createApplication("APP1"), COS_OK);
		app = openApplication("APP1");
		ASSERT_EQ(skftest::verifyPin(skf(), h(), c(), 1, app, "123456"), COS_OK);
		/* A first container and two session keys go before, so that the
		 * ids of the application, the container and the session keys
		 * differ and a field sent in another's place shows. */
		const uint16_t spare = createContainer("CON0");
		// Two session keys go into the spare container, so the later session-key ids are pushed
		// past the ids taken by the application and the containers.
		const Bytes key(16, 0x3C);
		for (int i = 0; i < 2; ++i) {
			uint16_t id = 0;
			ASSERT_EQ(skf().setSymmKey(h(), c(), app, spare, 0x401, key.data(), key.size(),
						   &id),
				  COS_OK);
		}
		container = createContainer("CON1");
		// If the two ids were equal, a helper that sent one in the other's place would still pass,
		// so the test stops here.
		ASSERT_NE(container, app);
		// A 64-byte buffer receives the public key of the container's SM2 signing pair. The tests
		// later use it as the key's static public key for key agreement and for sealing envelopes.
		signingKey.assign(64, 0);
		size_t length = signingKey.size();
		ASSERT_EQ(skf().genECCKeyPair(h(), c(), app, container, 256, signingKey.data(), &length),
			  COS_OK);
	}
	/* What the key makes of one block under a session key, in ECB mode. */
	Bytes keyEncrypts(uint16_t con, uint16_t keyId, const Bytes &block)
	{
		// Algorithm 0x401 is used with no IV and padding 0. The session key is then checked in the
		// same mode that `skftest::sm4(false, ...)` computes.
		EXPECT_EQ(skf().encryptInit(h(), c(), app, con, keyId, 0x401, nullptr, 0, 0, 0), COS_OK);
		Bytes out(block.size());
		size_t length = out.size();
		EXPECT_EQ(skf().encrypt(h(), c(), app, con, keyId, block.data(), block.size(),
					out.data(), &length),
			  COS_OK);
		// The output is trimmed to the length the key reports.
		out.resize(length);
		return out;
	}
	/* Whether the key holds `key` under keyId. */
	void expectSessionKey(uint16_t con, uint16_t keyId, const Bytes &key)
	{
		// A fixed 16-byte block is encrypted by the key and compared with OpenSSL's SM4 of the
		// same block. Only the expected key gives equal output.
		const Bytes block = hex("00112233445566778899AABBCCDDEEFF");
		EXPECT_EQ(keyEncrypts(con, keyId, block), skftest::sm4(false, key, {}, block));
	}
	// A pointer to a member lets the file list and the container list share this code. Both lists
	// are read into a 64-byte buffer and trimmed to the reported length.
	Bytes names(COSRet (SKFAPI::*list)(void *, void *, uint16_t, unsigned char *, size_t *))
	{
		Bytes out(64);
		size_t length = out.size();
		EXPECT_EQ((skf().*list)(h(), c(), app, out.data(), &length), COS_OK);
		out.resize(length);
		return out;
	}
	Bytes applicationNames()
	{
		Bytes out(64);
		size_t length = out.size();
		EXPECT_EQ(skf().enumApplication(h(), c(), out.data(), &length), COS_OK);
		out.resize(length);
		return out;
	}

	// gtest builds a new fixture for each test, so each test gets its own rig and a fresh
	// simulated key of the parameter's class.
	SkfClassRig rig{ GetParam() };
	// app and container stay 0 until openContainer or the test itself fills them.
	uint16_t app = 0;
	uint16_t container = 0;
	Bytes signingKey;
};

TEST_P(SkfKeyOperations, DeviceAuthenticationKeyChanges)
{
	const Bytes current = model().settings().devAuthKey;
	const Bytes fresh = hex("00112233445566778899AABBCCDDEEFF");

	/* Under a wrong current key the key finds the MAC wrong and keeps its key. */
	const Bytes wrong(16, 0x22);
	EXPECT_EQ(skf().changeDevAuthKey(h(), c(), 0x401, wrong.data(), wrong.size(), fresh.data(),
					 fresh.size()),
		  COS_SM_OBJ_ERROR);
	EXPECT_EQ(model().proofsRejected(), 1u);

	ASSERT_EQ(skf().changeDevAuthKey(h(), c(), 0x401, current.data(), current.size(),
					 fresh.data(), fresh.size()),
		  COS_OK);
	/* A challenge, then 84 12 00 00 with the new key under the current one
	 * and the MAC (checked by the key). */
	const auto apdus = rig.server().received();
	ASSERT_GE(apdus.size(), 2u);
	EXPECT_EQ(apdus[apdus.size() - 2], hex("80500000 000008"));
	const Bytes &secured = apdus.back();
	// The 7-byte header carries Lc 0x14, which is 20: 16 bytes of SM4-ECB ciphertext of the new
	// key under the current key, and 4 more bytes. Only the ciphertext is compared here.
	ASSERT_EQ(secured.size(), 7u + 20u);
	EXPECT_EQ(Bytes(secured.begin(), secured.begin() + 7), hex("84120000 000014"));
	EXPECT_EQ(Bytes(secured.begin() + 7, secured.begin() + 23),
		  skftest::sm4(false, current, {}, fresh));

	// After the change the old key no longer authenticates, and this failed attempt leaves the
	// device unauthenticated.
	EXPECT_EQ(authenticate(current), COS_DEV_PIN_VERIFY_FAIL);
	/* Not authenticated: the plain change is refused. */
	const Bytes plain(16, 0x77);
	EXPECT_EQ(skf().changeDevAuthKey_Plain(h(), c(), plain.data(), plain.size()),
		  COS_DEV_NEED_PIN);
	ASSERT_EQ(authenticate(fresh), COS_OK);
	// Once authenticated with the new key, the plain change sends header 80 12 00 00 00 00 10
	// followed by the 16 key bytes in the clear.
	ASSERT_EQ(skf().changeDevAuthKey_Plain(h(), c(), plain.data(), plain.size()), COS_OK);
	EXPECT_EQ(rig.last(), cat(hex("80120000 000010"), plain));
	EXPECT_EQ(authenticate(fresh), COS_DEV_PIN_VERIFY_FAIL);
	EXPECT_EQ(authenticate(plain), COS_OK);
}

TEST_P(SkfKeyOperations, ApplicationsAndFilesComeAndGo)
{
	ASSERT_EQ(authenticate(model().settings().devAuthKey), COS_OK);
	ASSERT_EQ(createApplication("APP1"), COS_OK);
	ASSERT_EQ(createApplication("APP2"), COS_OK);
	// The list holds each name followed by a zero byte, and one more zero byte closes it.
	EXPECT_EQ(applicationNames(), cat(bytesOf("APP1"), hex("00 41505032 00 00")));

	app = openApplication("APP1");
	// Listing the files works before any PIN is verified. An empty list is a single zero byte.
	EXPECT_EQ(names(&SKFAPI::enumFiles), hex("00")) << "no files: one zero byte";
	ASSERT_EQ(skftest::verifyPin(skf(), h(), c(), 1, app, "123456"), COS_OK);
	for (const char *name : { "F1", "F2" }) {
		_COSAPI_SKF_FileAttr attr = skftest::userFile(name, 100);
		ASSERT_EQ(skf().createFile(h(), c(), app, &attr), COS_OK);
	}
	// Both file names come back in the order they were created, in the same zero-terminated
	// layout.
	EXPECT_EQ(names(&SKFAPI::enumFiles), hex("4631 00 4632 00 00"));
	const Bytes f1 = bytesOf("F1"), f2 = bytesOf("F2");
	ASSERT_EQ(skf().deleteFile(h(), c(), app, f1.data(), f1.size()), COS_OK);
	EXPECT_EQ(names(&SKFAPI::enumFiles), hex("4632 00 00"));
	_COSAPI_SKF_FileInfo info;
	// Deleting F1 removes it from both the list and the info lookup.
	EXPECT_EQ(skf().getFileInfo(h(), c(), app, f1.data(), f1.size(), &info), COS_FILE_NOT_FOUND);

	/* Closing the application ends its PIN state: the user's file stays. */
	ASSERT_EQ(skf().closeApplication(h(), c(), app), COS_OK);
	// Closing the application clears its user PIN state in the model. Deleting F2 then needs the
	// PIN again, while the file itself is still there.
	EXPECT_FALSE(model().pinVerified(app, 1));
	EXPECT_EQ(skf().deleteFile(h(), c(), app, f2.data(), f2.size()), COS_DEV_NEED_PIN);

	const Bytes app1 = bytesOf("APP1"), app2 = bytesOf("APP2");
	// The application is deleted twice; the second attempt and the open report COS_FILE_NOT_FOUND,
	// as the missing file did.
	ASSERT_EQ(skf().deleteApplication(h(), c(), app1.data(), app1.size()), COS_OK);
	EXPECT_EQ(applicationNames(), hex("41505032 00 00"));
	_COSAPI_SKF_AppOpenInfo open;
	EXPECT_EQ(skf().openApplication(h(), c(), app1.data(), app1.size(), &open),
		  COS_FILE_NOT_FOUND);
	EXPECT_EQ(skf().deleteApplication(h(), c(), app1.data(), app1.size()), COS_FILE_NOT_FOUND);
	ASSERT_EQ(skf().deleteApplication(h(), c(), app2.data(), app2.size()), COS_OK);
	EXPECT_EQ(applicationNames(), hex("00")) << "no applications: one zero byte";
}

TEST_P(SkfKeyOperations, ContainersOpenCloseAndGo)
{
	ASSERT_NO_FATAL_FAILURE(openContainer());
	const uint16_t second = createContainer("CON2");
	ASSERT_NE(second, container);

	ASSERT_EQ(skf().closeContainer(h(), c(), app, container), COS_OK);
	const Bytes con1 = bytesOf("CON1");
	uint16_t id = 0;
	// Reopening a closed container by name gives back the same id it had before.
	ASSERT_EQ(skf().openContainer(h(), c(), app, con1.data(), con1.size(), &id), COS_OK);
	EXPECT_EQ(id, container);

	ASSERT_EQ(skf().deleteContainer(h(), c(), app, con1.data(), con1.size()), COS_OK);
	// The sentinel 0xBEEF shows that a failed open leaves the caller's id untouched.
	id = 0xBEEF;
	EXPECT_EQ(skf().openContainer(h(), c(), app, con1.data(), con1.size(), &id),
		  COS_DEV_DATA_NOT_FOUND);
	EXPECT_EQ(id, 0xBEEF);
	// Once the container is deleted, closing it by its old id and deleting it again both report
	// COS_DEV_DATA_NOT_FOUND.
	EXPECT_EQ(skf().closeContainer(h(), c(), app, container), COS_DEV_DATA_NOT_FOUND);
	EXPECT_EQ(skf().deleteContainer(h(), c(), app, con1.data(), con1.size()),
		  COS_DEV_DATA_NOT_FOUND);
	// CON0, created by openContainer, and CON2 remain in creation order.
	EXPECT_EQ(names(&SKFAPI::enumContainer), hex("434F4E30 00 434F4E32 00 00"));
}

TEST_P(SkfKeyOperations, LabelShowsInTheDeviceInformation)
{
	// A long label and a short one are tried. In both cases the expected bytes are zero-padded to
	// the full label field, so any leftover bytes from the longer label would show.
	for (const std::string label : { "KORVENITH-LABEL-0123456789ABCDEF", "Key 7" }) {
		SCOPED_TRACE(label);
		const Bytes bytes = bytesOf(label);
		ASSERT_EQ(skf().setLabel(h(), c(), bytes.data(), bytes.size()), COS_OK);
		_COSAPI_SKF_DevInfo info;
		ASSERT_EQ(skf().getDevInfo(h(), c(), &info), COS_OK);
		Bytes expected = bytes;
		expected.resize(sizeof(info.label), 0);
		EXPECT_EQ(Bytes(info.label, info.label + sizeof(info.label)), expected);
	}
}

/* Each of a container's two certificates comes back as it went in; the
 * application and container ids differ, so one sent in the other's place
 * names no container. */
TEST_P(SkfKeyOperations, CertificatesGoInAndOutOfAContainer)
{
	ASSERT_NO_FATAL_FAILURE(openContainer());
	// The certificates are 700 and 3 bytes long. Flag 1 stores the signing certificate and flag 0
	// the exchange certificate; the differing sizes keep the two from being confused.
	const Bytes signing = skftest::randomBytes(700);
	const Bytes exchange = skftest::randomBytes(3);
	ASSERT_EQ(skf().importCertificate(h(), c(), app, container, 1, signing.data(),
					  signing.size()),
		  COS_OK);
	ASSERT_EQ(skf().importCertificate(h(), c(), app, container, 0, exchange.data(),
					  exchange.size()),
		  COS_OK);
	for (const auto &[flag, cert] : { std::make_pair(1, signing), std::make_pair(0, exchange) }) {
		SCOPED_TRACE(flag);
		// A null buffer makes exportCertificate report the exact size. The second call then fills
		// a buffer of that size.
		size_t length = 0;
		ASSERT_EQ(skf().exportCertificate(h(), c(), app, container, flag, nullptr, &length),
			  COS_OK);
		ASSERT_EQ(length, cert.size());
		Bytes out(length);
		ASSERT_EQ(skf().exportCertificate(h(), c(), app, container, flag, out.data(),
						  &length),
			  COS_OK);
		EXPECT_EQ(out, cert);
	}
	// The second container is new and holds no certificate, so exporting from its id reports
	// COS_DEV_DATA_NOT_FOUND.
	const uint16_t other = createContainer("CON2");
	size_t length = 0;
	EXPECT_EQ(skf().exportCertificate(h(), c(), app, other, 1, nullptr, &length),
		  COS_DEV_DATA_NOT_FOUND);
}

/* A cipher stream in pieces, each way, against OpenSSL over the whole input. */
TEST_P(SkfKeyOperations, CipherStreamsMatchOpenSsl)
{
	ASSERT_NO_FATAL_FAILURE(openContainer());
	const Bytes key = skftest::randomBytes(16);
	const Bytes iv = skftest::randomBytes(16);
	uint16_t keyId = 0;
	// The imported key id is destroyed at the end. Each case sets its own session key from the
	// same bytes.
	ASSERT_EQ(skf().importSymmKey(h(), c(), app, container, 0x401, key.data(), key.size(), &keyId),
		  COS_OK);
	// ECB on 48 bytes is exactly three blocks. CBC with padding on 50 bytes pads up to 64, so
	// decryptFinal must strip 14 padding bytes.
	struct Case {
		const char *name;
		uint32_t alg;
		bool padding;
		size_t length;
	} cases[] = {
		{ "ECB without padding", 0x401, false, 48 },
		{ "CBC with padding", 0x402, true, 50 },
	};
	for (const Case &t : cases) {
		SCOPED_TRACE(t.name);
		/* The key's session key is SM4 with the mode of its algorithm. */
		uint16_t id = 0;
		ASSERT_EQ(skf().setSymmKey(h(), c(), app, container, t.alg, key.data(), key.size(),
					   &id),
			  COS_OK);
		Bytes plain(t.length);
		for (size_t i = 0; i < plain.size(); ++i)
			plain[i] = static_cast<uint8_t>(i * 13 + 1);
		const bool cbc = t.alg == 0x402;
		const Bytes expected =
			skftest::sm4(cbc, key, iv, t.padding ? skftest::pkcs7(plain) : plain);

		// Only CBC takes the IV. For ECB the call passes a null IV and length 0.
		const size_t ivLength = cbc ? iv.size() : 0;
		ASSERT_EQ(skf().encryptInit(h(), c(), app, container, id, t.alg,
					    cbc ? iv.data() : nullptr, ivLength, t.padding, 0),
			  COS_OK);
		Bytes cipher;
		// The encryption cuts give pieces of 20, 25 and then 3 or 5 bytes, none a whole block. The
		// key must therefore carry partial blocks over from one call to the next.
		const size_t cuts[] = { 0, 20, 45, t.length };
		for (size_t i = 0; i < 3; ++i) {
			Bytes out(80);
			size_t length = out.size();
			const size_t n = cuts[i + 1] - cuts[i];
			const COSRet ret =
				i < 2 ? skf().encryptUpdate(h(), c(), app, container, id,
							    plain.data() + cuts[i], n, out.data(),
							    &length)
				      : skf().encryptFinal(h(), c(), app, container, id,
							   plain.data() + cuts[i], n, out.data(),
							   &length);
			ASSERT_EQ(ret, COS_OK) << i;
			// Only the reported number of bytes from each call is kept, because an update may emit
			// fewer bytes than it took in.
			cipher.insert(cipher.end(), out.begin(), out.begin() + length);
		}
		EXPECT_EQ(cipher, expected);

		ASSERT_EQ(skf().decryptInit(h(), c(), app, container, id, t.alg,
					    cbc ? iv.data() : nullptr, ivLength, t.padding, 0),
			  COS_OK);
		Bytes back;
		// The decryption pieces are 17, 23 and the rest of the 48 or 64 ciphertext bytes, again
		// split off block boundaries.
		const size_t pieces[] = { 0, 17, 40, cipher.size() };
		for (size_t i = 0; i < 3; ++i) {
			Bytes out(80);
			size_t length = out.size();
			const size_t n = pieces[i + 1] - pieces[i];
			const COSRet ret =
				i < 2 ? skf().decryptUpdate(h(), c(), app, container, id,
							    cipher.data() + pieces[i], n,
							    out.data(), &length)
				      : skf().decryptFinal(h(), c(), app, container, id,
							   cipher.data() + pieces[i], n,
							   out.data(), &length);
			ASSERT_EQ(ret, COS_OK) << i;
			back.insert(back.end(), out.begin(), out.begin() + length);
		}
		EXPECT_EQ(back, plain);
	}
	EXPECT_EQ(skf().destroySessionKey(h(), c(), app, container, keyId), COS_OK);
}

TEST_P(SkfKeyOperations, LengthQueryOfAnUpdateUsesUpItsInput)
{
	ASSERT_NO_FATAL_FAILURE(openContainer());
	const Bytes key = skftest::randomBytes(16);
	uint16_t id = 0;
	ASSERT_EQ(skf().setSymmKey(h(), c(), app, container, 0x401, key.data(), key.size(), &id),
		  COS_OK);
	ASSERT_EQ(skf().encryptInit(h(), c(), app, container, id, 0x401, nullptr, 0, 0, 0), COS_OK);
	const Bytes first(16, 0x01), second(16, 0x02);
	size_t length = 0;
	// With a null output buffer the update reports the 16 bytes it would write. As the following
	// checks show, it still consumes the first block.
	ASSERT_EQ(skf().encryptUpdate(h(), c(), app, container, id, first.data(), first.size(),
				      nullptr, &length),
		  COS_OK);
	EXPECT_EQ(length, 16u);
	Bytes out(16);
	length = out.size();
	ASSERT_EQ(skf().encryptUpdate(h(), c(), app, container, id, second.data(), second.size(),
				      out.data(), &length),
		  COS_OK);
	// The second update returns only the second block's ciphertext. In ECB that equals encrypting
	// the block alone.
	EXPECT_EQ(out, skftest::sm4(false, key, {}, second));
	length = 0;
	// Finishing with no input gives length 0, so nothing of the first block was left buffered.
	ASSERT_EQ(skf().encryptFinal(h(), c(), app, container, id, nullptr, 0, nullptr, &length),
		  COS_OK);
	EXPECT_EQ(length, 0u);
}

TEST_P(SkfKeyOperations, MacInOneShot)
{
	ASSERT_NO_FATAL_FAILURE(openContainer());
	const Bytes key = skftest::randomBytes(16);
	const Bytes iv = skftest::randomBytes(16);
	uint16_t id = 0;
	// Algorithm 0x410 sets up a MAC key. macInit below passes the IV and padding 1 because the
	// message is not a whole number of 16-byte blocks.
	ASSERT_EQ(skf().setSymmKey(h(), c(), app, container, 0x410, key.data(), key.size(), &id),
		  COS_OK);
	const Bytes data = bytesOf("a message of thirty-seven bytes.....");
	ASSERT_EQ(skf().macInit(h(), c(), app, container, id, 0x410, iv.data(), iv.size(), 1, 0),
		  COS_OK);
	Bytes mac(16);
	// A 15-byte buffer is refused with COS_BUFFER_TOO_SMALL, and the length stays 15.
	size_t length = 15;
	EXPECT_EQ(skf().mac(h(), c(), app, container, id, data.data(), data.size(), mac.data(),
			    &length),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, 15u);
	// The MAC is initialised again before the real call, so that call starts from a fresh init
	// rather than from whatever the refused call left behind.
	ASSERT_EQ(skf().macInit(h(), c(), app, container, id, 0x410, iv.data(), iv.size(), 1, 0),
		  COS_OK);
	length = mac.size();
	ASSERT_EQ(skf().mac(h(), c(), app, container, id, data.data(), data.size(), mac.data(),
			    &length),
		  COS_OK);
	EXPECT_EQ(mac, skftest::sm4Mac(key, iv, data));
}

/* The test is the key's peer in the key agreement, once as the initiator
 * and once as the responder; both sides end with the same session key. */
TEST_P(SkfKeyOperations, KeyAgreementGivesThePeersKey)
{
	ASSERT_NO_FATAL_FAILURE(openContainer());
	const Bytes keyId = bytesOf("key@sim"), peerId = bytesOf("peer@test");

	/* The key responds. */
	const SkfSm2::KeyPair mine = SkfSm2::generate();
	const SkfSm2::KeyPair myTemporary = SkfSm2::generate();
	uint32_t bits = 0;
	Bytes theirTemporary(64);
	size_t length = theirTemporary.size();
	uint16_t sessionId = 0;
	// The test acts as initiator and passes its static and temporary public keys and both ids. The
	// key returns its 64-byte temporary public key and the id of the session key it derived.
	ASSERT_EQ(skf().generateAgreementDataAndKeyWithECC(
			  h(), c(), app, container, 0x401, 256, mine.publicKey.data(),
			  mine.publicKey.size(), 256, myTemporary.publicKey.data(),
			  myTemporary.publicKey.size(), keyId.data(), keyId.size(), peerId.data(),
			  peerId.size(), &bits, theirTemporary.data(), &length, &sessionId),
		  COS_OK);
	EXPECT_EQ(bits, 256u);
	ASSERT_EQ(length, 64u);
	// The test derives the key with its own private keys, the container's signing public key as
	// the key's static key, the key's temporary key, and Z values in initiator-then-responder
	// order, yielding 16 bytes.
	std::optional<Bytes> agreed = SkfSm2::agreedKey(
		{ mine.privateKey, myTemporary }, signingKey, theirTemporary,
		SkfSm2::z(mine.publicKey, peerId), SkfSm2::z(signingKey, keyId), 16);
	ASSERT_TRUE(agreed.has_value());
	expectSessionKey(container, sessionId, *agreed);

	/* The key initiates. */
	uint32_t agreementId = 0;
	length = theirTemporary.size();
	// Here the key initiates: it returns its temporary public key and an agreement id for the
	// later generateKeyWithECC call.
	ASSERT_EQ(skf().generateAgreementDataWithECC(h(), c(), app, container, 0x401, keyId.data(),
						      keyId.size(), &bits, theirTemporary.data(),
						      &length, &agreementId),
		  COS_OK);
	ASSERT_EQ(length, 64u);
	const SkfSm2::KeyPair responder = SkfSm2::generate();
	const SkfSm2::KeyPair responderTemporary = SkfSm2::generate();
	uint16_t secondId = 0;
	ASSERT_EQ(skf().generateKeyWithECC(h(), c(), app, container, agreementId, 256,
					   responder.publicKey.data(), responder.publicKey.size(),
					   256, responderTemporary.publicKey.data(),
					   responderTemporary.publicKey.size(), peerId.data(),
					   peerId.size(), &secondId),
		  COS_OK);
	EXPECT_NE(secondId, sessionId);
	// With the roles swapped, the key's Z value, built from signingKey and keyId, now comes first
	// as the initiator's.
	agreed = SkfSm2::agreedKey({ responder.privateKey, responderTemporary }, signingKey,
				   theirTemporary, SkfSm2::z(signingKey, keyId),
				   SkfSm2::z(responder.publicKey, peerId), 16);
	ASSERT_TRUE(agreed.has_value());
	expectSessionKey(container, secondId, *agreed);

	/* An agreement is used once. */
	EXPECT_EQ(skf().generateKeyWithECC(h(), c(), app, container, agreementId, 256,
					   responder.publicKey.data(), responder.publicKey.size(),
					   256, responderTemporary.publicKey.data(),
					   responderTemporary.publicKey.size(), peerId.data(),
					   peerId.size(), &secondId),
		  COS_DEV_DATA_NOT_FOUND);
}

TEST_P(SkfKeyOperations, SessionKeysAreWrappedForThePeer)
{
	ASSERT_NO_FATAL_FAILURE(openContainer());
	const Bytes key = skftest::randomBytes(16);
	uint16_t keyId = 0;
	ASSERT_EQ(skf().setSymmKey(h(), c(), app, container, 0x401, key.data(), key.size(), &keyId),
		  COS_OK);
	ASSERT_NE(keyId, container);
	ASSERT_NE(keyId, app);

	/* Under the peer's SM2 key: C1, hash and the 16 key bytes. */
	const SkfSm2::KeyPair peer = SkfSm2::generate();
	uint32_t bits = 0;
	Bytes wrapped(200);
	size_t length = wrapped.size();
	ASSERT_EQ(skf().eccExportSessionKeyEx(h(), c(), app, container, keyId, 256,
					      peer.publicKey.data(), peer.publicKey.size(), &bits,
					      wrapped.data(), &length),
		  COS_OK);
	EXPECT_EQ(bits, 256u);
	// The SM2 ciphertext length is 64 + 32 + 16 = 112 bytes.
	ASSERT_EQ(length, 64u + 32u + 16u);
	wrapped.resize(length);
	EXPECT_EQ(SkfSm2::decrypt(SkfSm2::key(nullptr, &peer.privateKey).get(), wrapped), key);

	/* Under the peer's RSA key: the existing key, then a new one. */
	const skftest::PkeyPtr rsa = skftest::rsaKey(1024);
	const Bytes rsaPublic = skftest::rsaWire(rsa.get(), 1024, false);
	wrapped.assign(128, 0);
	length = wrapped.size();
	ASSERT_EQ(skf().RSAExportSessionKeyEx(h(), c(), app, container, keyId, 1024,
					      rsaPublic.data(), rsaPublic.size(), wrapped.data(),
					      &length),
		  COS_OK);
	// A 1024-bit RSA key gives a 128-byte PKCS#1 block, which the test decrypts back to the 16 key
	// bytes.
	ASSERT_EQ(length, 128u);
	EXPECT_EQ(skftest::rsaDecryptPkcs1(rsa.get(), wrapped), key);

	uint16_t newId = 0;
	length = 0;
	// Even with a null buffer, this length query creates a session key and returns a nonzero id.
	ASSERT_EQ(skf().RSAExportSessionKey(h(), c(), app, container, 0x401, 1024, rsaPublic.data(),
					    rsaPublic.size(), nullptr, &length, &newId),
		  COS_OK);
	EXPECT_EQ(length, 128u) << "a length query makes the key all the same";
	ASSERT_NE(newId, 0);
	uint16_t lastId = 0;
	// The second call makes yet another key with a different id. Its wrapped bytes are the ones
	// decrypted and checked below.
	ASSERT_EQ(skf().RSAExportSessionKey(h(), c(), app, container, 0x401, 1024, rsaPublic.data(),
					    rsaPublic.size(), wrapped.data(), &length, &lastId),
		  COS_OK);
	EXPECT_NE(lastId, newId);
	const Bytes made = skftest::rsaDecryptPkcs1(rsa.get(), wrapped);
	ASSERT_EQ(made.size(), 16u);
	expectSessionKey(container, lastId, made);
}

/* Encryption key pairs arrive in an envelope opened with the container's
 * signing key; the imported pair then unwraps session keys. */
TEST_P(SkfKeyOperations, KeyPairsImportedInAnEnvelope)
{
	ASSERT_NO_FATAL_FAILURE(openContainer());

	/* SM2: the symmetric key under the signing key, the scalar under it. */
	const SkfSm2::KeyPair pair = SkfSm2::generate();
	const Bytes envelopeKey = skftest::randomBytes(16);
	const std::optional<Bytes> wrappedKey = SkfSm2::encrypt(signingKey, envelopeKey);
	ASSERT_TRUE(wrappedKey.has_value());
	// The sealed data is 32 zero bytes followed by the 32-byte private scalar, encrypted in
	// SM4-ECB under the envelope key. The envelope key itself is SM2-encrypted to the container's
	// signing public key.
	const Bytes sealed = skftest::sm4(false, envelopeKey, {}, cat(Bytes(32, 0), pair.privateKey));
	const SkfSm2::KeyPair other = SkfSm2::generate();
	// The same envelope with another pair's public key is refused with COS_IN_DATA_INVALID, so the
	// key checks the public key against the scalar it unseals.
	EXPECT_EQ(skf().importECCKeyPair(h(), c(), app, container, 1, 0x401, 256, wrappedKey->data(),
					 wrappedKey->size(), 256, other.publicKey.data(),
					 other.publicKey.size(), sealed.data(), sealed.size()),
		  COS_IN_DATA_INVALID)
		<< "a public key of another pair";
	ASSERT_EQ(skf().importECCKeyPair(h(), c(), app, container, 1, 0x401, 256, wrappedKey->data(),
					 wrappedKey->size(), 256, pair.publicKey.data(),
					 pair.publicKey.size(), sealed.data(), sealed.size()),
		  COS_OK);
	// The form starts at 9, so the 1 read back below must have been written by the key. Flag 0
	// asks for the exchange pair that was just imported.
	unsigned char form = 9;
	uint32_t bits = 0;
	Bytes exported(300);
	size_t length = exported.size();
	ASSERT_EQ(skf().exportPublicKey(h(), c(), app, container, 0, &form, &bits, exported.data(),
					&length),
		  COS_OK);
	EXPECT_EQ(form, 1);
	EXPECT_EQ(Bytes(exported.begin(), exported.begin() + length), pair.publicKey);

	const Bytes sessionKey = skftest::randomBytes(16);
	const std::optional<Bytes> wrappedSession = SkfSm2::encrypt(pair.publicKey, sessionKey);
	ASSERT_TRUE(wrappedSession.has_value());
	uint16_t keyId = 0;
	// A session key wrapped to the imported public key unwraps on the key with flag 1 and 256
	// bits. This proves the imported private scalar is in use.
	ASSERT_EQ(skf().importSessionKey(h(), c(), app, container, 0x401, 1, 256,
					 wrappedSession->data(), wrappedSession->size(), &keyId),
		  COS_OK);
	expectSessionKey(container, keyId, sessionKey);

	/* RSA, in a container with an RSA signing key. */
	const uint16_t rsaContainer = createContainer("RSA1");
	// The RSA container gets a 1024-bit signing pair. Its public key, read back into this buffer,
	// wraps the envelope key.
	Bytes signingRsa(132);
	length = signingRsa.size();
	ASSERT_EQ(skf().genRSAKeyPair(h(), c(), app, rsaContainer, 1024, signingRsa.data(), &length),
		  COS_OK);
	const skftest::PkeyPtr rsa = skftest::rsaKey(1024);
	Bytes pairWire = skftest::rsaWire(rsa.get(), 1024, true);
	// The key-pair wire is padded with zeros to a multiple of 16 for SM4-ECB. The 580 bytes shown
	// in the record layout further down become (580 + 15) / 16 * 16 = 592.
	pairWire.resize((pairWire.size() + 15) / 16 * 16, 0);
	const Bytes rsaEnvelopeKey = skftest::randomBytes(16);
	// The false flag selects padded encryption, unlike the raw m^e that the true flag gives
	// further down.
	const Bytes rsaWrappedKey = skftest::rsaEncrypt(signingRsa, rsaEnvelopeKey, false);
	const Bytes rsaSealed = skftest::sm4(false, rsaEnvelopeKey, {}, pairWire);
	ASSERT_EQ(skf().importRSAKeyPair(h(), c(), app, rsaContainer, 0x401, rsaWrappedKey.data(),
					 static_cast<uint32_t>(rsaWrappedKey.size()), 1024,
					 rsaSealed.data(), static_cast<uint32_t>(rsaSealed.size())),
		  COS_OK);
	length = exported.size();
	ASSERT_EQ(skf().exportPublicKey(h(), c(), app, rsaContainer, 0, &form, &bits,
					exported.data(), &length),
		  COS_OK);
	// An RSA public key comes back with form 0 and 1024 bits, in the same wire layout rsaWire
	// builds.
	EXPECT_EQ(form, 0);
	EXPECT_EQ(bits, 1024u);
	const Bytes rsaPublic = skftest::rsaWire(rsa.get(), 1024, false);
	EXPECT_EQ(Bytes(exported.begin(), exported.begin() + length), rsaPublic);

	const Bytes rsaSession = skftest::randomBytes(16);
	const Bytes rsaWrappedSession = skftest::rsaEncrypt(rsaPublic, rsaSession, false);
	// For RSA the session key is unwrapped with flag 0 and bits 0, under the imported pair's
	// private key.
	ASSERT_EQ(skf().importSessionKey(h(), c(), app, rsaContainer, 0x401, 0, 0,
					 rsaWrappedSession.data(), rsaWrappedSession.size(),
					 &keyId),
		  COS_OK);
	expectSessionKey(rsaContainer, keyId, rsaSession);
}

TEST_P(SkfKeyOperations, CallersKeysSignAndTransform)
{
	/* An SM2 signature with the caller's private key verifies under its
	 * public key. */
	const SkfSm2::KeyPair pair = SkfSm2::generate();
	// The SM3 digest is signed directly, with no Z prefix. The verification uses the same digest.
	const Bytes e = skftest::digest(EVP_sm3(), bytesOf("what the caller signs"));
	Bytes signature(80);
	size_t length = signature.size();
	ASSERT_EQ(skf().extECCSign(h(), c(), 256, pair.privateKey.data(), pair.privateKey.size(),
				   e.data(), e.size(), signature.data(), &length),
		  COS_OK);
	// The signature is 64 bytes, the two 32-byte halves r and s.
	ASSERT_EQ(length, 64u);
	signature.resize(length);
	EXPECT_TRUE(skftest::sm2VerifyDigest(pair.publicKey, e, signature));

	/* The raw public-key operation is m^e mod n. */
	const skftest::PkeyPtr rsa = skftest::rsaKey(1024);
	const Bytes rsaPublic = skftest::rsaWire(rsa.get(), 1024, false);
	Bytes m = skftest::randomBytes(128);
	// A zero first byte keeps m below the 1024-bit modulus, whose top bit is set, so the raw
	// operation takes m unchanged.
	m[0] = 0x00;
	Bytes out(128);
	length = out.size();
	ASSERT_EQ(skf().extRSAPubKeyOperation(h(), c(), 1024, rsaPublic.data(), rsaPublic.size(),
					      m.data(), m.size(), out.data(), &length),
		  COS_OK);
	ASSERT_EQ(length, 128u);
	// The true flag gives raw RSA, so the key's output must equal m^e mod n.
	EXPECT_EQ(out, skftest::rsaEncrypt(rsaPublic, m, true));

	/* The raw private-key operation with the caller's whole key record
	 * is m^d mod n: the public operation takes it back to m. */
	const Bytes rsaPair = skftest::rsaWire(rsa.get(), 1024, true);
	_COSAPI_SKF_RSAPRIVATEKEYBLOB record;
	std::memset(&record, 0, sizeof(record));
	record.bitLen = 1024;
	size_t at = 0;
	// The wire pair is cut into the blob's fields in order: 128 + 4 + 128 + 5 * 64 = 580 bytes.
	// The assertion after the loop confirms the whole wire was used.
	for (const auto &[field, size] : std::vector<std::pair<uint8_t *, size_t>>{
		     { record.modulus, 128 },
		     { record.publicExponent, 4 },
		     { record.privateExponent, 128 },
		     { record.prime1, 64 },
		     { record.prime2, 64 },
		     { record.prime1Exponent, 64 },
		     { record.prime2Exponent, 64 },
		     { record.coefficient, 64 } }) {
		std::memcpy(field, rsaPair.data() + at, size);
		at += size;
	}
	ASSERT_EQ(at, rsaPair.size());
	Bytes transformed(128);
	length = transformed.size();
	ASSERT_EQ(skf().extRSAPriKeyOperation(h(), c(), &record, m.data(), m.size(), transformed.data(),
					      &length),
		  COS_OK);
	ASSERT_EQ(length, 128u);
	// The transformed value differs from m, and applying the public exponent returns m, which
	// shows the key applied d.
	EXPECT_NE(transformed, m);
	EXPECT_EQ(skftest::rsaEncrypt(rsaPublic, transformed, true), m);
}

// Each test runs once for each of the four SKF classes, and skfClassName names each instance.
INSTANTIATE_TEST_SUITE_P(Classes, SkfKeyOperations,
			 ::testing::Values(SkfClass::UsbKey, SkfClass::UartUsbKey, SkfClass::HidKey,
					   SkfClass::Taveno),
			 skftest::skfClassName);

} /* namespace */
