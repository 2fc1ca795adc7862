// Table-driven Rijndael. The tables are built at compile time from the field
// arithmetic, so they cannot drift from the standard by a typo.
#include "g3_aes.h"

#include <array>
#include <cstring>

#include <openssl/crypto.h>

namespace {

// Every mode works on whole 16-byte blocks; 60 words fit the 15 round keys of a 14-round (256-bit
// key) schedule.
constexpr int kBlock = 16;
constexpr int kMaxRoundKeyWords = 60;

// Multiplies in GF(2^8) by shift and add: each set bit of b adds the current a, and a is doubled
// with 0x1B folded in whenever its top bit shifts out. Example Multiplication(0x80, 2): bit 0 of b
// is clear and a becomes 0x00 ^ 0x1B; bit 1 then adds it, giving 0x1B.
constexpr uint8_t Multiplication(uint8_t a, uint8_t b)
{
	uint8_t product = 0;
	while (b) {
		if (b & 1)
			product ^= a;
		a = static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
		b >>= 1;
	}
	return product;
}

constexpr uint8_t rotl8(uint8_t x, int n)
{
	return static_cast<uint8_t>((x << n) | (x >> (8 - n)));
}

// Inverses in GF(2^8) through powers of the generator 3: inv(3^k) = 3^(255-k).
constexpr std::array<uint8_t, 256> makeSbox()
{
	std::array<uint8_t, 256> power{}, log{};
	uint8_t x = 1;
	// power[k] holds 3^k and log inverts it; 3 generates all 255 nonzero bytes, so each nonzero
	// byte gets a log, and log[0] is never read.
	for (int k = 0; k < 255; ++k) {
		power[k] = x;
		log[x] = static_cast<uint8_t>(k);
		x = Multiplication(x, 3);
	}
	std::array<uint8_t, 256> s{};
	for (int v = 0; v < 256; ++v) {
		// The % 255 turns 255 - 0 into 0, so 1 is its own inverse; 0 has no inverse and is taken
		// as 0, which the affine step below maps to 0x63.
		const uint8_t inv = v ? power[(255 - log[v]) % 255] : 0;
		// Affine step: the inverse XORed with its rotations by one to four bits and a constant.
		s[v] = static_cast<uint8_t>(inv ^ rotl8(inv, 1) ^ rotl8(inv, 2) ^ rotl8(inv, 3) ^ rotl8(inv, 4) ^
					    0x63);
	}
	return s;
}

constexpr std::array<uint8_t, 256> S = makeSbox();

constexpr std::array<uint8_t, 256> makeInvSbox()
{
	std::array<uint8_t, 256> inv{};
	// S is a permutation, so each index of inv is written exactly once.
	for (int x = 0; x < 256; ++x)
		inv[S[x]] = static_cast<uint8_t>(x);
	return inv;
}

constexpr std::array<uint8_t, 256> InvS = makeInvSbox();

// Little-endian column words: byte 0 of a column is the low byte.
constexpr uint32_t word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
	return uint32_t(b0) | uint32_t(b1) << 8 | uint32_t(b2) << 16 | uint32_t(b3) << 24;
}

constexpr uint32_t rotl32(uint32_t x, int n)
{
	// n == 0 is handled on its own because shifting a 32-bit word by 32 is undefined.
	return n == 0 ? x : (x << n) | (x >> (32 - n));
}

using Table = std::array<std::array<uint32_t, 256>, 4>;

constexpr Table makeT()
{
	Table t{};
	for (int x = 0; x < 256; ++x) {
		uint8_t s = S[x];
		// The MixColumns column for S[x] standing in row 0, bytes 2s, s, s, 3s from low to high.
		// T[k] holds it rotated by k bytes, the column that a byte in row k gives, so a full round
		// is four lookups and four XORs per column.
		uint32_t w = word(Multiplication(s, 2), s, s, Multiplication(s, 3));
		for (int k = 0; k < 4; ++k)
			t[k][x] = rotl32(w, 8 * k);
	}
	return t;
}

// The InvMixColumns coefficients, applied by KeyExpan to the inner round keys of the inverse
// schedule.
constexpr uint8_t InvMixColumn[4][4] = {
	{ 14, 11, 13, 9 }, { 9, 14, 11, 13 }, { 13, 9, 14, 11 }, { 11, 13, 9, 14 }
};

constexpr Table makeInvT()
{
	Table t{};
	for (int x = 0; x < 256; ++x) {
		uint8_t s = InvS[x];
		// As makeT for the inverse round: InvS, then the InvMixColumns column 14, 9, 13, 11.
		uint32_t w = word(Multiplication(s, 14), Multiplication(s, 9), Multiplication(s, 13),
				  Multiplication(s, 11));
		for (int k = 0; k < 4; ++k)
			t[k][x] = rotl32(w, 8 * k);
	}
	return t;
}

constexpr Table T = makeT();
constexpr Table InvT = makeInvT();

constexpr uint8_t Rcon[10] = { 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1B, 0x36 };

// Rounds by key length (rows: 128, 192, 256 bits) and block length (columns).
constexpr int NumRounds[3][3] = { { 10, 12, 14 }, { 12, 12, 14 }, { 14, 14, 14 } };

inline uint8_t byteOf(uint32_t w, int i)
{
	return static_cast<uint8_t>(w >> (8 * i));
}

// The schedule the rounds read, plus the round count; the destructor wipes the words on every way
// out of scope.
struct KeySchedule {
	uint32_t words[kMaxRoundKeyWords];
	int rounds;

	~KeySchedule() { OPENSSL_cleanse(words, sizeof(words)); }
};

// Byte form of the schedule, wiped the same way, including on early returns.
struct RoundKeyBytes {
	uint8_t bytes[AES_MAX_ROUND_KEY_BYTES];

	~RoundKeyBytes() { OPENSSL_cleanse(bytes, sizeof(bytes)); }
};

bool isAesKeyLength(uint32_t key_length)
{
	return key_length == 16 || key_length == 24 || key_length == 32;
}

// The word schedule the table-driven rounds read: the byte schedule with
// each column as one little-endian word. False for no AES key size.
bool KeyExpan32(KeySchedule &ks, const uint8_t *key, uint32_t key_length, bool decrypt)
{
	RoundKeyBytes rk;
	// KeyExpan returns 0 for a bad length. For a 16-byte key it returns 10, and 44 words are
	// converted.
	ks.rounds = KeyExpan(key, key_length, rk.bytes, decrypt ? 1 : 0);
	if (ks.rounds == 0)
		return false;
	for (int i = 0; i < 4 * (ks.rounds + 1); ++i)
		ks.words[i] = word(rk.bytes[4 * i], rk.bytes[4 * i + 1], rk.bytes[4 * i + 2], rk.bytes[4 * i + 3]);
	return true;
}

void load(uint32_t s[4], const uint8_t *block)
{
	for (int c = 0; c < 4; ++c)
		s[c] = word(block[4 * c], block[4 * c + 1], block[4 * c + 2], block[4 * c + 3]);
}

void store(uint8_t *block, const uint32_t s[4])
{
	for (int c = 0; c < 4; ++c)
		for (int i = 0; i < 4; ++i)
			block[4 * c + i] = byteOf(s[c], i);
}

void RijndaelCipher(uint8_t *block, const KeySchedule &ks)
{
	// Initial AddRoundKey, rounds - 1 full rounds through T, then a last round without MixColumns
	// built from S alone.
	uint32_t s[4], t[4];
	load(s, block);
	const uint32_t *rk = ks.words;
	for (int c = 0; c < 4; ++c)
		s[c] ^= rk[c];
	for (int r = 1; r < ks.rounds; ++r) {
		rk += 4;
		// Index (c + k) & 3 is ShiftRows: row k of output column c comes from column c + k.
		// Example c = 3, k = 1 reads column 0.
		for (int c = 0; c < 4; ++c)
			t[c] = T[0][byteOf(s[c], 0)] ^ T[1][byteOf(s[(c + 1) & 3], 1)] ^
			       T[2][byteOf(s[(c + 2) & 3], 2)] ^ T[3][byteOf(s[(c + 3) & 3], 3)] ^ rk[c];
		// The new state goes to t first because each output column reads four input columns;
		// writing s in place would spoil the columns read later.
		std::memcpy(s, t, sizeof(s));
	}
	rk += 4;
	for (int c = 0; c < 4; ++c)
		t[c] = word(S[byteOf(s[c], 0)], S[byteOf(s[(c + 1) & 3], 1)], S[byteOf(s[(c + 2) & 3], 2)],
			    S[byteOf(s[(c + 3) & 3], 3)]) ^
		       rk[c];
	store(block, t);
}

void RijndaelDecipher(uint8_t *block, const KeySchedule &ks)
{
	uint32_t s[4], t[4];
	load(s, block);
	const uint32_t *rk = ks.words;
	for (int c = 0; c < 4; ++c)
		s[c] ^= rk[c];
	for (int r = 1; r < ks.rounds; ++r) {
		rk += 4;
		// InvShiftRows moves rows the other way, so row k comes from column c - k, written (c + 4
		// - k) & 3. The inner keys must already carry InvMixColumns (KeyExpan with inverse set),
		// which lets InvT run in the same order as the forward rounds.
		for (int c = 0; c < 4; ++c)
			t[c] = InvT[0][byteOf(s[c], 0)] ^ InvT[1][byteOf(s[(c + 3) & 3], 1)] ^
			       InvT[2][byteOf(s[(c + 2) & 3], 2)] ^ InvT[3][byteOf(s[(c + 1) & 3], 3)] ^ rk[c];
		std::memcpy(s, t, sizeof(s));
	}
	rk += 4;
	for (int c = 0; c < 4; ++c)
		t[c] = word(InvS[byteOf(s[c], 0)], InvS[byteOf(s[(c + 3) & 3], 1)],
			    InvS[byteOf(s[(c + 2) & 3], 2)], InvS[byteOf(s[(c + 1) & 3], 3)]) ^
		       rk[c];
	store(block, t);
}

void xorBlock(uint8_t *dst, const uint8_t *src)
{
	for (int i = 0; i < kBlock; ++i)
		dst[i] ^= src[i];
}

// 128-bit big-endian counter step; a carry out of byte 0 is dropped.
void ArrayIncrement(uint8_t *counter)
{
	// Example: low bytes .. 00 FF FF become .. 01 00 00; the loop stops at the first byte that
	// does not wrap to 0.
	for (int i = kBlock - 1; i >= 0; --i)
		if (++counter[i] != 0)
			break;
}

// Two blocks of keystream, counter or saved ciphertext; the destructor wipes both.
struct Scratch {
	uint8_t a[kBlock];
	uint8_t b[kBlock];

	~Scratch() { OPENSSL_cleanse(this, sizeof(*this)); }
};

void AESEncrypt_ECB(uint8_t *data, uint32_t blocks, const KeySchedule &ks)
{
	for (uint32_t i = 0; i < blocks; ++i)
		RijndaelCipher(data + kBlock * i, ks);
}

void AESEncrypt_CBC(uint8_t *data, uint32_t blocks, const KeySchedule &ks, const uint8_t *iv)
{
	// prev points at iv only for block 0, then at the ciphertext just written into data, so each
	// block is chained to the output before it.
	const uint8_t *prev = iv;
	for (uint32_t i = 0; i < blocks; ++i) {
		uint8_t *blk = data + kBlock * i;
		xorBlock(blk, prev);
		RijndaelCipher(blk, ks);
		prev = blk;
	}
}

// OFB and CTR are their own inverses.
void AESEncrypt_OFB(uint8_t *data, uint32_t blocks, const KeySchedule &ks, const uint8_t *iv)
{
	// Only sc.a is enciphered, again and again; the keystream depends on key and iv alone, which
	// is why decryption calls this same function.
	Scratch sc;
	std::memcpy(sc.a, iv, kBlock);
	for (uint32_t i = 0; i < blocks; ++i) {
		RijndaelCipher(sc.a, ks);
		xorBlock(data + kBlock * i, sc.a);
	}
}

void AESEncrypt_CFB(uint8_t *data, uint32_t blocks, const KeySchedule &ks, const uint8_t *iv)
{
	Scratch sc;
	std::memcpy(sc.a, iv, kBlock);
	for (uint32_t i = 0; i < blocks; ++i) {
		uint8_t *blk = data + kBlock * i;
		RijndaelCipher(sc.a, ks);
		xorBlock(blk, sc.a);
		// The feedback is the ciphertext, so it is copied only after the XOR.
		std::memcpy(sc.a, blk, kBlock);
	}
}

void AESEncrypt_CTR(uint8_t *data, uint32_t blocks, const KeySchedule &ks, const uint8_t *iv)
{
	Scratch sc;
	std::memcpy(sc.a, iv, kBlock);
	for (uint32_t i = 0; i < blocks; ++i) {
		// The counter is enciphered in a copy so that sc.a keeps the plain counter for the
		// increment.
		std::memcpy(sc.b, sc.a, kBlock);
		RijndaelCipher(sc.b, ks);
		xorBlock(data + kBlock * i, sc.b);
		ArrayIncrement(sc.a);
	}
}

void AESDecrypt_ECB(uint8_t *data, uint32_t blocks, const KeySchedule &ks)
{
	for (uint32_t i = 0; i < blocks; ++i)
		RijndaelDecipher(data + kBlock * i, ks);
}

void AESDecrypt_CBC(uint8_t *data, uint32_t blocks, const KeySchedule &ks, const uint8_t *iv)
{
	Scratch sc;
	std::memcpy(sc.a, iv, kBlock);
	for (uint32_t i = 0; i < blocks; ++i) {
		uint8_t *blk = data + kBlock * i;
		// Deciphering overwrites the block, so its ciphertext is kept first; it is the chaining
		// value of the next block.
		std::memcpy(sc.b, blk, kBlock);
		RijndaelDecipher(blk, ks);
		xorBlock(blk, sc.a);
		std::memcpy(sc.a, sc.b, kBlock);
	}
}

void AESDecrypt_CFB(uint8_t *data, uint32_t blocks, const KeySchedule &ks, const uint8_t *iv)
{
	Scratch sc;
	std::memcpy(sc.a, iv, kBlock);
	for (uint32_t i = 0; i < blocks; ++i) {
		uint8_t *blk = data + kBlock * i;
		// The next keystream comes from this ciphertext, which the XOR below overwrites, so it is
		// saved first.
		std::memcpy(sc.b, blk, kBlock);
		RijndaelCipher(sc.a, ks);
		xorBlock(blk, sc.a);
		std::memcpy(sc.a, sc.b, kBlock);
	}
}

bool needsIv(int mode)
{
	// Depends on CBC through CTR being the consecutive values 2..5; ECB (1) is the only mode
	// without an iv.
	return mode >= AES_MODE_CBC && mode <= AES_MODE_CTR;
}

constexpr uint8_t kFixedIv[kBlock] = { 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
					0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F };

} // namespace

extern "C" void MatrixMultiplication(const uint8_t matrix[4][4], const uint8_t in[4], uint8_t out[4])
{
	// The sums go to a local column so out may be the same array as in.
	uint8_t column[4] = {};
	for (int r = 0; r < 4; ++r)
		for (int c = 0; c < 4; ++c)
			column[r] ^= Multiplication(matrix[r][c], in[c]);
	std::memcpy(out, column, sizeof(column));
}

extern "C" int KeyExpan(const uint8_t *key, uint32_t key_length, uint8_t round_keys[AES_MAX_ROUND_KEY_BYTES],
			int inverse)
{
	if (!key || !round_keys || !isAesKeyLength(key_length))
		return 0;
	const int nk = static_cast<int>(key_length / 4);
	// Only column 0 (128-bit block) is used: nk 4, 6, 8 picks rows 0, 1, 2, giving 10, 12, 14
	// rounds and 44, 52, 60 words.
	const int rounds = NumRounds[(nk - 4) / 2][0];
	const int total = 4 * (rounds + 1);
	RoundKeyBytes w;
	std::memcpy(w.bytes, key, key_length);
	for (int i = nk; i < total; ++i) {
		uint8_t t[4];
		std::memcpy(t, w.bytes + 4 * (i - 1), 4);
		// Each nk-th word gets RotWord, SubWord and the round constant in one pass; t[0] is saved
		// first because it is overwritten. With a 16-byte key, i = 4 uses Rcon[0] and i = 40
		// Rcon[9].
		if (i % nk == 0) {
			const uint8_t first = t[0];
			t[0] = static_cast<uint8_t>(S[t[1]] ^ Rcon[i / nk - 1]);
			t[1] = S[t[2]];
			t[2] = S[t[3]];
			t[3] = S[first];
		} else if (nk > 6 && i % nk == 4) {
			for (uint8_t &b : t)
				b = S[b];
		}
		for (int b = 0; b < 4; ++b)
			w.bytes[4 * i + b] = static_cast<uint8_t>(w.bytes[4 * (i - nk) + b] ^ t[b]);
		// Wipes the temporary word after each step.
		OPENSSL_cleanse(t, sizeof(t));
	}
	if (!inverse) {
		std::memcpy(round_keys, w.bytes, size_t(4 * total));
		return rounds;
	}
	// Equivalent inverse cipher: rounds in reverse order, InvMixColumns on
	// the inner round keys.
	for (int r = 0; r <= rounds; ++r)
		std::memcpy(round_keys + kBlock * r, w.bytes + kBlock * (rounds - r), kBlock);
	// Words 4 .. 4 x rounds - 1 are round keys 1 .. rounds - 1; the first and last keys stay
	// plain. For a 16-byte key these are words 4 to 39, transformed in place.
	for (int i = 4; i < 4 * rounds; ++i)
		MatrixMultiplication(InvMixColumn, round_keys + 4 * i, round_keys + 4 * i);
	return rounds;
}

extern "C" void AESEncrypt(uint8_t *data, const uint8_t *key, uint32_t length, uint32_t key_length,
			   const uint8_t *iv, int mode)
{
	if (!key)
		return;
	// The key is expanded before data and iv are checked, so a null data pointer or a short length
	// still returns without touching anything.
	KeySchedule ks;
	if (!KeyExpan32(ks, key, key_length, false))
		return;
	// Example: length 40 gives 2 blocks; the last 8 bytes stay as they are.
	const uint32_t blocks = length / kBlock;
	if (!data || !blocks || (needsIv(mode) && !iv))
		return;
	switch (mode) {
	case AES_MODE_ECB:
		AESEncrypt_ECB(data, blocks, ks);
		break;
	case AES_MODE_CBC:
		AESEncrypt_CBC(data, blocks, ks, iv);
		break;
	case AES_MODE_OFB:
		AESEncrypt_OFB(data, blocks, ks, iv);
		break;
	case AES_MODE_CFB:
		AESEncrypt_CFB(data, blocks, ks, iv);
		break;
	case AES_MODE_CTR:
		AESEncrypt_CTR(data, blocks, ks, iv);
		break;
	// An unknown mode leaves the data unchanged.
	default:
		break;
	}
}

extern "C" void AESDecrypt(uint8_t *data, const uint8_t *key, uint32_t length, uint32_t key_length,
			   const uint8_t *iv, int mode)
{
	if (!key || !data || length < kBlock || (needsIv(mode) && !iv))
		return;
	// Only ECB and CBC run the inverse cipher; OFB, CFB and CTR decrypt by enciphering a
	// keystream, so they need the forward schedule.
	const bool inverse = mode == AES_MODE_ECB || mode == AES_MODE_CBC;
	KeySchedule ks;
	if (!KeyExpan32(ks, key, key_length, inverse))
		return;
	const uint32_t blocks = length / kBlock;
	switch (mode) {
	case AES_MODE_ECB:
		AESDecrypt_ECB(data, blocks, ks);
		break;
	case AES_MODE_CBC:
		AESDecrypt_CBC(data, blocks, ks, iv);
		break;
	case AES_MODE_OFB:
		AESEncrypt_OFB(data, blocks, ks, iv);
		break;
	case AES_MODE_CFB:
		AESDecrypt_CFB(data, blocks, ks, iv);
		break;
	case AES_MODE_CTR:
		AESEncrypt_CTR(data, blocks, ks, iv);
		break;
	default:
		break;
	}
}

extern "C" int AESEncryptFixedIv(uint8_t *data, const uint8_t *key, uint32_t length, uint32_t key_length)
{
	if (!data || !key || !isAesKeyLength(key_length))
		return 0;
	// Returns 1 once the arguments pass, even when AESEncrypt transforms nothing, as for a length
	// under 16.
	AESEncrypt(data, key, length, key_length, kFixedIv, AES_MODE_CBC);
	return 1;
}

extern "C" int AESDecryptFixedIv(uint8_t *data, const uint8_t *key, uint32_t length, uint32_t key_length)
{
	if (!data || !key || !isAesKeyLength(key_length))
		return 0;
	AESDecrypt(data, key, length, key_length, kFixedIv, AES_MODE_CBC);
	return 1;
}
