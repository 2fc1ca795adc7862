/* The SM2 helpers (sign, decrypt) against the crypto library's EVP interface
 * doing the same operation from the same key material. The raw side builds
 * its key once, as a caller holding an EVP key would; the helpers get the
 * 32-byte private key on every call, as their interface has it. Each
 * iteration runs both, and the row reports both CPU times and their ratio. */
#include <benchmark/benchmark.h>

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>

#include <time.h>

#include <cstring>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Ratio of total helper time to total raw time that counts as met; met is 1 only when the ratio is
// strictly below it, so 12 us against 10 us gives 1.2 and is not met.
constexpr double kTargetRatio = 1.2;
// The literal holds 17 bytes with its terminator, but every call passes 16, so both sides hash the
// same distinguishing ID without the NUL.
const unsigned char kUserId[] = "1234567812345678";

// Runs once during static initialisation to register the context text; the bool exists only so the
// lambda is evaluated.
const bool kContext = [] {
	benchmark::AddCustomContext(
		"sm2", "helper_us and raw_us: CPU time of the calling thread per operation; raw = "
		       "OpenSSL EVP with an EVP key built once from the same private key; target "
		       "helper/raw below 1.2");
	return true;
}();

// CPU time of the calling thread only, in microseconds, so time spent blocked or on other threads
// is not counted.
double threadCpuUs()
{
	timespec ts;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
	return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// Holds one SM2 key pair in two forms: the raw 32-byte private key and 64-byte public point for
// the helpers, and an EVP key for the library; pkey stays null if generation or import fails, and
// callers check it.
struct KeyMaterial {
	Bytes priv = Bytes(32);
	Bytes pub = Bytes(64);
	EVP_PKEY *pkey = nullptr;

	KeyMaterial()
	{
		size_t pubLen = pub.size(), privLen = priv.size();
		if (CommUtil_sm2_genkey(pub.data(), &pubLen, priv.data(), &privLen) != COMMUTIL_OK)
			return;
		/* The same key as an EVP key, made the usual way. */
		unsigned char encoded[65];
		// The helper's public key is passed as 64 bytes with no prefix; the uncompressed-point
		// byte in front makes the 65-byte encoding the import expects.
		encoded[0] = POINT_CONVERSION_UNCOMPRESSED;
		std::memcpy(encoded + 1, pub.data(), 64);
		BIGNUM *d = BN_bin2bn(priv.data(), 32, nullptr);
		OSSL_PARAM_BLD *bld = OSSL_PARAM_BLD_new();
		OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, "SM2", 0);
		OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, encoded,
						 sizeof(encoded));
		OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_PRIV_KEY, d);
		OSSL_PARAM *params = OSSL_PARAM_BLD_to_param(bld);
		EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_name(nullptr, "SM2", nullptr);
		// The import result is not checked here; a failed import leaves pkey null, which the
		// benchmarks treat as no key.
		if (ctx && EVP_PKEY_fromdata_init(ctx) == 1)
			EVP_PKEY_fromdata(ctx, &pkey, EVP_PKEY_KEYPAIR, params);
		EVP_PKEY_CTX_free(ctx);
		OSSL_PARAM_free(params);
		OSSL_PARAM_BLD_free(bld);
		BN_clear_free(d);
	}
	// Frees the EVP key and wipes the private bytes before the vector releases them.
	~KeyMaterial()
	{
		EVP_PKEY_free(pkey);
		OPENSSL_cleanse(priv.data(), priv.size());
	}
};

// The distinguishing ID is set on pctx after init and before update, because the digest that gets
// signed depends on it; derLen carries the buffer capacity in and the signature length out.
bool rawSign(EVP_PKEY *pkey, const Bytes &msg, unsigned char *der, size_t &derLen)
{
	EVP_MD_CTX *ctx = EVP_MD_CTX_new();
	EVP_PKEY_CTX *pctx = nullptr;
	OSSL_PARAM params[2] = {
		OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_DIST_ID,
						  const_cast<unsigned char *>(kUserId), 16),
		OSSL_PARAM_construct_end()
	};
	const bool ok = ctx &&
			EVP_DigestSignInit_ex(ctx, &pctx, "SM3", nullptr, nullptr, pkey, nullptr) ==
				1 &&
			EVP_PKEY_CTX_set_params(pctx, params) == 1 &&
			EVP_DigestSignUpdate(ctx, msg.data(), msg.size()) == 1 &&
			EVP_DigestSignFinal(ctx, der, &derLen) == 1;
	EVP_MD_CTX_free(ctx);
	return ok;
}

// Takes the DER ciphertext that EVP_PKEY_encrypt produced, not the helper's raw form; outLen is
// capacity in and plaintext length out.
bool rawDecrypt(EVP_PKEY *pkey, const Bytes &der, unsigned char *out, size_t &outLen)
{
	EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, pkey, nullptr);
	const bool ok = ctx && EVP_PKEY_decrypt_init(ctx) == 1 &&
			EVP_PKEY_decrypt(ctx, out, &outLen, der.data(), der.size()) == 1;
	EVP_PKEY_CTX_free(ctx);
	return ok;
}

// Per-operation figures divide the totals by the iteration count, while the ratio uses the totals
// directly, so the count cancels out of it.
void report(benchmark::State &state, double helperUs, double rawUs)
{
	const double n = static_cast<double>(state.iterations());
	state.counters["helper_us"] = helperUs / n;
	state.counters["raw_us"] = rawUs / n;
	state.counters["helper/raw"] = helperUs / rawUs;
	state.counters["target"] = kTargetRatio;
	state.counters["met"] = helperUs / rawUs < kTargetRatio ? 1 : 0;
}

void sm2Sign(benchmark::State &state)
{
	KeyMaterial key;
	if (!key.pkey) {
		state.SkipWithError("no key");
		return;
	}
	Bytes msg(static_cast<size_t>(state.range(0)));
	RAND_bytes(msg.data(), static_cast<int>(msg.size()));
	double helperUs = 0, rawUs = 0;
	for (auto _ : state) {
		unsigned char sig[64];
		size_t sigLen = sizeof(sig);
		// The helper and library calls run back to back in the same iteration, so both see the
		// same message and the same cache state.
		double t0 = threadCpuUs();
		const CommUtilRet ret = CommUtil_sm2_signature(key.priv.data(), key.priv.size(),
							       kUserId, 16, msg.data(), msg.size(),
							       sig, &sigLen);
		double t1 = threadCpuUs();
		unsigned char der[80];
		size_t derLen = sizeof(der);
		const bool raw = rawSign(key.pkey, msg, der, derLen);
		double t2 = threadCpuUs();
		// The result check comes after the last clock reading, which keeps its cost out of both
		// intervals.
		if (ret != COMMUTIL_OK || !raw) {
			state.SkipWithError("signing failed");
			return;
		}
		helperUs += t1 - t0;
		rawUs += t2 - t1;
		// Only the helper's interval feeds the manual timer, so the reported time column is the
		// helper's; the timer takes seconds.
		state.SetIterationTime((t1 - t0) / 1e6);
	}
	report(state, helperUs, rawUs);
}

void sm2Decrypt(benchmark::State &state)
{
	KeyMaterial key;
	if (!key.pkey) {
		state.SkipWithError("no key");
		return;
	}
	Bytes plain(static_cast<size_t>(state.range(0)));
	RAND_bytes(plain.data(), static_cast<int>(plain.size()));
	/* The raw ciphertext for the helper, the DER one for the library. */
	Bytes cipher(96 + plain.size());
	// The buffer size goes in and the helper's actual ciphertext length comes back; the loop
	// passes cipherLen, not cipher.size().
	size_t cipherLen = cipher.size();
	if (CommUtil_sm2_encrypt(key.pub.data(), key.pub.size(), plain.data(), plain.size(),
				 cipher.data(), &cipherLen) != COMMUTIL_OK) {
		state.SkipWithError("no ciphertext");
		return;
	}
	Bytes der(256 + plain.size());
	{
		EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key.pkey, nullptr);
		size_t derLen = der.size();
		if (!ctx || EVP_PKEY_encrypt_init(ctx) != 1 ||
		    EVP_PKEY_encrypt(ctx, der.data(), &derLen, plain.data(), plain.size()) != 1) {
			EVP_PKEY_CTX_free(ctx);
			state.SkipWithError("no DER ciphertext");
			return;
		}
		EVP_PKEY_CTX_free(ctx);
		// Trimmed to the real length so rawDecrypt hands the library exactly the DER bytes.
		der.resize(derLen);
	}
	Bytes out(plain.size() + 64);
	double helperUs = 0, rawUs = 0;
	for (auto _ : state) {
		size_t outLen = out.size();
		double t0 = threadCpuUs();
		const CommUtilRet ret = CommUtil_sm2_decrypt(key.priv.data(), key.priv.size(),
							     cipher.data(), cipherLen, out.data(),
							     &outLen);
		double t1 = threadCpuUs();
		size_t rawLen = out.size();
		const bool raw = rawDecrypt(key.pkey, der, out.data(), rawLen);
		double t2 = threadCpuUs();
		// Only the helper's output length is compared with the plaintext; neither output's content
		// is checked.
		if (ret != COMMUTIL_OK || outLen != plain.size() || !raw) {
			state.SkipWithError("decryption failed");
			return;
		}
		helperUs += t1 - t0;
		rawUs += t2 - t1;
		state.SetIterationTime((t1 - t0) / 1e6);
	}
	report(state, helperUs, rawUs);
}

} /* namespace */

// Runs message sizes of 32 and 1024 bytes; UseManualTime makes the time column come from
// SetIterationTime.
BENCHMARK(sm2Sign)->Arg(32)->Arg(1024)->ArgName("message")->UseManualTime()->Unit(
	benchmark::kMicrosecond);
BENCHMARK(sm2Decrypt)->Arg(16)->Arg(1024)->ArgName("plain")->UseManualTime()->Unit(
	benchmark::kMicrosecond);
