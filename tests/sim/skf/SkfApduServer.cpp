/*
 * Serves APDUs for an SKF key model. handle() logs each command and parses it as a bare header or
 * an extended-length command. It then hands the command to a one-shot override if one is set, and
 * otherwise to run(), which picks a model method by CLA and INS and unpacks the body fields with
 * BodyReader. Every reply is the model's data followed by two status bytes. A command that cannot
 * be parsed, or a body that run() unpacks and finds short or of the wrong size, gives
 * SW_WRONG_LENGTH without reaching the model. The mutex guards only the received log and the
 * override.
 */
#include "sim/skf/SkfApduServer.h"

#include <cstddef>

namespace cosapi {
namespace sim {

namespace {

using Bytes = SkfApduServer::Bytes;
using Reply = SkfKeyModel::Reply;

/* Reads a body front to back; any read past its end marks it broken. */
class BodyReader
{
public:
	explicit BodyReader(const Bytes &data) : data_(data) {}

	// Reads big-endian: bytes 0x01 0x02 give 258. A short body gives 0 and marks the reader
	// broken.
	uint32_t u16()
	{
		const Bytes b = take(2);
		return b.size() == 2 ? (uint32_t(b[0]) << 8) | b[1] : 0;
	}
	uint32_t u32()
	{
		const Bytes b = take(4);
		return b.size() == 4 ? (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) |
					       (uint32_t(b[2]) << 8) | b[3]
				     : 0;
	}
	uint8_t u8()
	{
		const Bytes b = take(1);
		return b.empty() ? 0 : b[0];
	}
	Bytes take(size_t n)
	{
		// at_ never exceeds the size, so the subtraction cannot wrap. Once the reader is broken,
		// every later take returns empty, so a single check after several reads covers all of
		// them.
		if (broken_ || n > data_.size() - at_) {
			broken_ = true;
			return {};
		}
		Bytes out(data_.begin() + static_cast<long>(at_),
			  data_.begin() + static_cast<long>(at_ + n));
		at_ += n;
		return out;
	}
	// Takes all remaining bytes. This can fail only if the reader is already broken.
	Bytes rest() { return take(data_.size() - at_); }
	// done() also requires that the whole body was used, so trailing bytes fail where done() is
	// checked. broken() catches only a body that is too short.
	bool done() const { return !broken_ && at_ == data_.size(); }
	bool broken() const { return broken_; }

private:
	const Bytes &data_;
	size_t at_ = 0;
	bool broken_ = false;
};

/* An SM2 cipher record of bits (C1, C3, C2 length, C2) as C1 || C3 || C2. */
Bytes eccCipher(BodyReader &r, uint32_t bits)
{
	// bits >> 2 gives the C1 length: 256 bits give 64 bytes. With a 16-byte C2 the result is 64 +
	// 32 + 16 = 112 bytes. A short record leaves the reader broken for the caller to check.
	Bytes cipher = r.take(bits >> 2);
	const Bytes hash = r.take(32);
	const Bytes c2 = r.take(r.u32());
	cipher.insert(cipher.end(), hash.begin(), hash.end());
	cipher.insert(cipher.end(), c2.begin(), c2.end());
	return cipher;
}

Reply wrongLength()
{
	Reply r;
	r.sw = SkfKeyModel::SW_WRONG_LENGTH;
	return r;
}

} /* namespace */

SkfApduServer::SkfApduServer(SkfKeyModel &model) : model_(model)
{
}

std::optional<SkfApduServer::Apdu> SkfApduServer::parse(const Bytes &apdu)
{
	if (apdu.size() < 4)
		return std::nullopt;
	Apdu a;
	a.cla = apdu[0];
	a.ins = apdu[1];
	a.p1 = apdu[2];
	a.p2 = apdu[3];
	const size_t n = apdu.size();
	// Exactly four bytes is a header with no body and no Le.
	if (n == 4)
		return a;
	// Only the extended form is accepted past the header. A five- or six-byte command, or one
	// whose fifth byte is not zero, is rejected.
	if (n < 7 || apdu[4] != 0)
		return std::nullopt;
	const size_t field = (size_t(apdu[5]) << 8) | apdu[6];
	if (n == 7) {
		// With seven bytes the field is Le, and a field of 0 means 65536.
		a.le = static_cast<uint32_t>(field == 0 ? 65536 : field);
		return a;
	}
	// Otherwise the field is Lc, and the body follows with an optional two-byte Le. For example
	// "00 00 03" plus three data bytes is 10 bytes, or 12 bytes with an Le.
	if (n == 7 + field || n == 9 + field) {
		a.data.assign(apdu.begin() + 7, apdu.begin() + 7 + static_cast<long>(field));
		if (n == 9 + field) {
			const size_t le = (size_t(apdu[n - 2]) << 8) | apdu[n - 1];
			a.le = static_cast<uint32_t>(le == 0 ? 65536 : le);
		}
		return a;
	}
	return std::nullopt;
}

void SkfApduServer::overrideNext(std::function<SkfKeyModel::Reply(const Apdu &)> answer)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Replaces any override not yet used; only the latest one answers.
	override_ = std::move(answer);
}

std::vector<SkfApduServer::Bytes> SkfApduServer::received() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return received_;
}

void SkfApduServer::clearReceived()
{
	std::lock_guard<std::mutex> lock(mutex_);
	received_.clear();
}

SkfKeyModel::Reply SkfApduServer::dispatch(const Bytes &apdu)
{
	std::function<SkfKeyModel::Reply(const Apdu &)> answer;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		// Every command is logged, including one that fails to parse.
		received_.push_back(apdu);
		// The override is taken and cleared under the lock, before parsing. A command that fails
		// to parse uses it up without calling it.
		answer = std::move(override_);
		override_ = nullptr;
	}
	const std::optional<Apdu> parsed = parse(apdu);
	if (!parsed)
		return wrongLength();
	// The override runs without the lock held, so it may itself call overrideNext or received.
	if (answer)
		return answer(*parsed);
	return run(*parsed);
}

SkfApduServer::Bytes SkfApduServer::handle(const Bytes &apdu)
{
	Reply r = dispatch(apdu);
	Bytes out = std::move(r.data);
	// The status is appended high byte first: 0x1234 appends 0x12 and then 0x34.
	out.push_back(static_cast<uint8_t>(r.sw >> 8));
	out.push_back(static_cast<uint8_t>(r.sw));
	return out;
}

SkfKeyModel::Reply SkfApduServer::run(const Apdu &a)
{
	SkfKeyModel &m = model_;
	BodyReader r(a.data);
	const Bytes header{ a.cla, a.ins, a.p1, a.p2 };
	// p1 forms the high byte: p1 0x01 and p2 0x02 give 0x0102. Only the file commands use this
	// value.
	const uint16_t p1p2 = static_cast<uint16_t>((a.p1 << 8) | a.p2);
	Reply bad;
	bad.sw = SkfKeyModel::SW_BAD_INS;
	// In this class the model gets the raw header and the whole body. Only the leading application
	// number is read out here, for routing. INS 0x12 reaches a different method here than it does
	// in class 0x80.
	if (a.cla == 0x84) {
		switch (a.ins) {
		case 0x12:
			return m.changeDevAuthKey(header, a.data);
		case 0x16: {
			const uint16_t app = static_cast<uint16_t>(r.u16());
			return r.broken() ? wrongLength() : m.changePin(app, a.p2, header, a.data);
		}
		case 0x1A: {
			const uint16_t app = static_cast<uint16_t>(r.u16());
			return r.broken() ? wrongLength() : m.unlockPin(app, header, a.data);
		}
		default:
			return bad;
		}
	}
	// Any class other than 0x80 and 0x84 is answered 0x6E00 with no data.
	if (a.cla != 0x80) {
		bad.sw = 0x6E00;
		return bad;
	}
	/* Key path: application, container, session key. */
	auto keyPath = [&r](uint16_t &app, uint16_t &con, uint16_t &key) {
		app = static_cast<uint16_t>(r.u16());
		con = static_cast<uint16_t>(r.u16());
		key = static_cast<uint16_t>(r.u16());
		return !r.broken();
	};
	uint16_t app = 0, con = 0, key = 0;
	switch (a.ins) {
	case 0x02:
		return m.setLabel(a.data);
	case 0x04:
		return m.devInfo();
	case 0x10:
		return m.devAuth(a.p2, a.data);
	case 0x12:
		return m.changeDevAuthKeyPlain(a.data);
	case 0x50:
		// The challenge length comes from Le, and is 0 when the command carried none.
		return m.challenge(a.le.value_or(0));
	case 0x18: {
		app = static_cast<uint16_t>(r.u16());
		// The proof is the rest of the body and may be empty; only the two-byte application number
		// is required.
		const Bytes proof = r.rest();
		return r.broken() ? wrongLength() : m.verifyPin(app, a.p2, proof);
	}
	case 0x14:
		app = static_cast<uint16_t>(r.u16());
		// Here, and for 0x1C and 0x28, the body must be exactly two bytes.
		return r.done() ? m.pinInfo(app, a.p2) : wrongLength();
	case 0x1C:
		app = static_cast<uint16_t>(r.u16());
		return r.done() ? m.clearSecureState(app) : wrongLength();
	case 0x20:
		return m.createApplication(a.data);
	case 0x22:
		return m.enumApplications();
	case 0x24:
		return m.deleteApplication(a.data);
	case 0x26:
		return m.openApplication(a.data);
	case 0x28:
		app = static_cast<uint16_t>(r.u16());
		return r.done() ? m.closeApplication(app) : wrongLength();
	case 0x30: {
		// The body is exactly 44 bytes: a 32-byte name field and three u32 values. The name is cut
		// at its first zero byte, and all 32 bytes are kept if it has none.
		const Bytes raw = r.take(32);
		const uint32_t size = r.u32(), readRights = r.u32(), writeRights = r.u32();
		if (!r.done())
			return wrongLength();
		size_t len = 0;
		while (len < raw.size() && raw[len])
			++len;
		return m.createFile(p1p2, Bytes(raw.begin(), raw.begin() + static_cast<long>(len)),
				    size, readRights, writeRights);
	}
	case 0x32:
		return m.deleteFile(p1p2, a.data);
	case 0x34:
		return m.enumFiles(p1p2);
	case 0x36:
		return m.fileInfo(p1p2, a.data);
	case 0x38: {
		app = static_cast<uint16_t>(r.u16());
		// These fields are two bytes each, even though they are held in uint32_t.
		const uint32_t offset = r.u16(), length = r.u16(), nameLength = r.u16();
		const Bytes name = r.take(nameLength);
		return r.done() ? m.readFile(app, name, offset, length) : wrongLength();
	}
	case 0x3A: {
		app = static_cast<uint16_t>(r.u16());
		// The data length comes after the name, not beside the offset.
		const uint32_t offset = r.u16(), nameLength = r.u16();
		const Bytes name = r.take(nameLength);
		const uint32_t length = r.u16();
		const Bytes data = r.take(length);
		return r.done() ? m.writeFile(app, name, offset, data) : wrongLength();
	}
	case 0x40:
	case 0x42:
	case 0x48:
	case 0x4A: {
		app = static_cast<uint16_t>(r.u16());
		// The container name is the rest of the body and may be empty.
		const Bytes name = r.rest();
		if (r.broken())
			return wrongLength();
		if (a.ins == 0x40)
			return m.createContainer(app, name);
		if (a.ins == 0x42)
			return m.openContainer(app, name);
		if (a.ins == 0x48)
			return m.deleteContainer(app, name);
		return m.containerInfo(app, name);
	}
	case 0x44:
		app = static_cast<uint16_t>(r.u16());
		con = static_cast<uint16_t>(r.u16());
		return r.done() ? m.closeContainer(app, con) : wrongLength();
	case 0x46:
		app = static_cast<uint16_t>(r.u16());
		return r.done() ? m.enumContainers(app) : wrongLength();
	case 0x4C: {
		app = static_cast<uint16_t>(r.u16());
		con = static_cast<uint16_t>(r.u16());
		// One flag byte comes first, then the certificate with a u32 length prefix.
		const uint8_t flag = r.u8();
		const Bytes cert = r.take(r.u32());
		return r.done() ? m.importCertificate(app, con, flag, cert) : wrongLength();
	}
	case 0x4E:
		app = static_cast<uint16_t>(r.u16());
		con = static_cast<uint16_t>(r.u16());
		return r.done() ? m.exportCertificate(app, con, a.p1) : wrongLength();
	case 0x70: {
		app = static_cast<uint16_t>(r.u16());
		con = static_cast<uint16_t>(r.u16());
		const uint32_t bits = r.u32();
		return r.done() ? m.genEccKeyPair(app, con, bits) : wrongLength();
	}
	case 0x74: {
		app = static_cast<uint16_t>(r.u16());
		con = static_cast<uint16_t>(r.u16());
		Bytes id;
		// A length-prefixed ID is present only when p1 is 1. For any other p1 the ID stays empty
		// and the whole rest is the data.
		if (a.p1 == 1)
			id = r.take(r.u32());
		const Bytes data = r.rest();
		return r.broken() ? wrongLength() : m.eccSign(app, con, a.p1, id, data);
	}
	case 0x76: {
		const uint32_t bits = r.u32();
		// The public key and the signature are each bits >> 2 bytes: 64 bytes for 256 bits.
		const Bytes pub = r.take(bits >> 2);
		const Bytes data = r.take(r.u32());
		const Bytes sig = r.take(bits >> 2);
		return r.done() ? m.eccVerify(bits, pub, data, sig) : wrongLength();
	}
	case 0x7E: {
		const uint32_t bits = r.u32();
		// The private key is bits >> 3 bytes: 32 bytes for 256 bits.
		const Bytes priv = r.take(bits >> 3);
		const Bytes data = r.take(r.u32());
		return r.done() ? m.extEccSign(bits, priv, data) : wrongLength();
	}
	case 0x72: {
		app = static_cast<uint16_t>(r.u16());
		con = static_cast<uint16_t>(r.u16());
		r.u32(); /* the envelope's version */
		const uint32_t symmAlg = r.u32();
		const uint32_t bits = r.u32();
		const Bytes wrapped = eccCipher(r, bits);
		const uint32_t publicBits = r.u32();
		// The public key's length comes from its own bit count, not from the one read before the
		// cipher record.
		const Bytes pub = r.take(publicBits >> 2);
		const Bytes priv = r.take(r.u32());
		return r.done() ? m.importEccKeyPair(app, con, symmAlg, wrapped, pub, priv)
				: wrongLength();
	}
	case 0x80: {
		app = static_cast<uint16_t>(r.u16());
		con = static_cast<uint16_t>(r.u16());
		key = static_cast<uint16_t>(r.u16());
		const uint32_t bits = r.u32();
		// The public key is the rest of the body, and its length is not checked here.
		const Bytes pub = r.rest();
		return r.broken() ? wrongLength() : m.exportSessionKeyEcc(app, con, key, bits, pub);
	}
	case 0x82: {
		app = static_cast<uint16_t>(r.u16());
		con = static_cast<uint16_t>(r.u16());
		const uint32_t alg = r.u32();
		const Bytes id = r.take(r.u32());
		return r.done() ? m.agreementData(app, con, alg, id) : wrongLength();
	}
	case 0x84: {
		app = static_cast<uint16_t>(r.u16());
		con = static_cast<uint16_t>(r.u16());
		const uint32_t alg = r.u32();
		// These two length fields are bit counts shifted down by 2 (a field of 256 takes 64
		// bytes), while the two ID fields are byte counts.
		const Bytes sponsorKey = r.take(r.u32() >> 2);
		const Bytes sponsorTemporary = r.take(r.u32() >> 2);
		const Bytes id = r.take(r.u32());
		const Bytes sponsorId = r.take(r.u32());
		return r.done() ? m.agreementDataAndKey(app, con, alg, sponsorKey, sponsorTemporary,
							id, sponsorId)
				: wrongLength();
	}
	case 0x86: {
		app = static_cast<uint16_t>(r.u16());
		con = static_cast<uint16_t>(r.u16());
		const uint32_t agreementId = r.u32();
		const Bytes responderKey = r.take(r.u32() >> 2);
		const Bytes responderTemporary = r.take(r.u32() >> 2);
		const Bytes responderId = r.take(r.u32());
		return r.done() ? m.agreedKey(app, con, agreementId, responderKey, responderTemporary,
					      responderId)
				: wrongLength();
	}
	case 0x88:
		app = static_cast<uint16_t>(r.u16());
		con = static_cast<uint16_t>(r.u16());
		return r.done() ? m.exportPublicKey(app, con, a.p1) : wrongLength();
	case 0xA0: {
		app = static_cast<uint16_t>(r.u16());
		con = static_cast<uint16_t>(r.u16());
		const uint32_t alg = r.u32();
		const Bytes block = r.take(r.u32());
		if (!r.done())
			return wrongLength();
		/* An SM2-wrapped key comes as bit length and cipher record; anything
		 * else is the wrapped key itself. */
		BodyReader w(block);
		const uint32_t bits = w.u32();
		const Bytes cipher = eccCipher(w, bits);
		return m.importWrappedSessionKey(app, con, alg,
						 w.done() && bits == 256 ? cipher : block);
	}
	case 0xA2:
	case 0x8C: {
		app = static_cast<uint16_t>(r.u16());
		con = static_cast<uint16_t>(r.u16());
		const uint32_t alg = r.u32();
		// 0xA2 carries a length-prefixed key, while 0x8C takes the rest of the body as the key.
		const Bytes k = a.ins == 0xA2 ? r.take(r.u32()) : r.rest();
		return r.done() ? m.importSymmKey(app, con, alg, k) : wrongLength();
	}
	case 0xA4:
	case 0xAC:
	case 0xBC: {
		if (!keyPath(app, con, key))
			return wrongLength();
		r.u32(); /* the parameter word: the key's own algorithm rules */
		// The IV carries a two-byte length prefix.
		const Bytes iv = r.take(r.u16());
		const uint32_t padding = r.u32();
		r.u32(); /* feedback bits */
		if (!r.done())
			return wrongLength();
		if (a.ins == 0xBC)
			return m.macInit(app, con, key, iv);
		// 0xA4 initialises encryption and 0xAC decryption. Any nonzero padding word turns padding
		// on.
		return m.cipherInit(a.ins == 0xA4, app, con, key, iv, padding != 0);
	}
	case 0xA6:
	case 0xA8:
	case 0xAA:
	case 0xAE:
	case 0xB0:
	case 0xB2: {
		if (!keyPath(app, con, key))
			return wrongLength();
		const bool encrypt = a.ins <= 0xAA;
		// A6, A8 and AA give stages 0, 1 and 2 for encryption, and AE, B0 and B2 give the same
		// stages for decryption. The rest of the body goes through unread.
		const int stage = (a.ins - (encrypt ? 0xA6 : 0xAE)) / 2;
		return m.cipherData(encrypt, stage, app, con, key, r.rest());
	}
	case 0xBE:
	case 0xC0:
	case 0xC2:
		if (!keyPath(app, con, key))
			return wrongLength();
		// BE, C0 and C2 give stages 0, 1 and 2.
		return m.macData((a.ins - 0xBE) / 2, app, con, key, r.rest());
	case 0xC4:
		if (!keyPath(app, con, key) || !r.done())
			return wrongLength();
		return m.destroySessionKey(app, con, key);
	case 0xB4: {
		Bytes pub, id;
		// An empty body starts a digest with no public key and no ID. Otherwise both must be
		// present, filling the body exactly.
		if (!a.data.empty()) {
			const uint32_t bits = r.u32();
			pub = r.take(bits >> 2);
			id = r.take(r.u32());
			if (!r.done())
				return wrongLength();
		}
		return m.digestInit(a.p2, pub, id);
	}
	case 0xB6:
		// B6, B8 and BA give digest stages 0, 1 and 2, and the body goes through raw.
		return m.digestData(0, a.data);
	case 0xB8:
		return m.digestData(1, a.data);
	case 0xBA:
		return m.digestData(2, a.data);
	case 0x52: {
		// The bit count is two bytes here and for 0x54, but four bytes in the RSA commands below.
		const uint32_t bits = r.u16();
		return r.done() ? m.genExtRsaKey(bits) : wrongLength();
	}
	case 0x54: {
		app = static_cast<uint16_t>(r.u16());
		con = static_cast<uint16_t>(r.u16());
		const uint32_t bits = r.u16();
		return r.done() ? m.genRsaKeyPair(app, con, bits) : wrongLength();
	}
	case 0x56: {
		app = static_cast<uint16_t>(r.u16());
		con = static_cast<uint16_t>(r.u16());
		const uint32_t alg = r.u32();
		const Bytes wrapped = r.take(r.u32());
		const uint32_t bits = r.u32();
		const Bytes pair = r.take(r.u32());
		return r.done() ? m.importRsaKeyPair(app, con, alg, wrapped, bits, pair)
				: wrongLength();
	}
	case 0x5A:
	case 0x5C: {
		app = static_cast<uint16_t>(r.u16());
		con = static_cast<uint16_t>(r.u16());
		// 0x5C reads an existing key number and leaves alg at 0; 0x5A reads an algorithm and
		// leaves existing empty.
		std::optional<uint16_t> existing;
		uint32_t alg = 0;
		if (a.ins == 0x5C)
			existing = static_cast<uint16_t>(r.u16());
		else
			alg = r.u32();
		const uint32_t bits = r.u32();
		const Bytes pub = r.rest();
		return r.broken() ? wrongLength()
				  : m.exportSessionKeyRsa(app, con, existing, alg, bits, pub);
	}
	case 0x58: {
		app = static_cast<uint16_t>(r.u16());
		con = static_cast<uint16_t>(r.u16());
		const Bytes data = r.rest();
		return r.broken() ? wrongLength() : m.rsaSign(app, con, a.p2, data);
	}
	case 0x5E: {
		const uint32_t bits = r.u32();
		// The public key takes bits / 8 + 4 bytes: 260 bytes for 2048 bits.
		const Bytes pub = r.take(bits / 8 + 4);
		const Bytes data = r.take(r.u32());
		// The signature length is a two-byte prefix, unlike the four-byte data length.
		const Bytes sig = r.take(r.u16());
		return r.done() ? m.rsaVerify(a.p2, bits, pub, data, sig) : wrongLength();
	}
	case 0x60: {
		const uint32_t bits = r.u32();
		const Bytes pub = r.take(bits / 8 + 4);
		const Bytes input = r.take(r.u32());
		return r.done() ? m.extRsaPublic(bits, pub, input) : wrongLength();
	}
	case 0x62: {
		const uint32_t bits = r.u32();
		// The key pair takes bits / 8 * 2 + 4 + bits / 16 * 5 bytes: for 2048 bits that is 512 + 4
		// + 640 = 1156 bytes.
		const Bytes pair = r.take(bits / 8 * 2 + 4 + bits / 16 * 5);
		const Bytes input = r.take(r.u32());
		return r.done() ? m.extRsaPrivate(bits, pair, input) : wrongLength();
	}
	case 0xED:
		return m.clearCos(a.data);
	default:
		return bad;
	}
}

} /* namespace sim */
} /* namespace cosapi */
