/* Feeds arbitrary bytes to every reader of stored bytes of the algorithm:
 * feature records, enrolled-finger containers, wrapped templates and probes,
 * and the decision data. Shared by the randomised test and the libFuzzer
 * targets. Each reader gets an exact-size heap copy, so a read one byte past
 * the input trips AddressSanitizer. */
#ifndef TESTS_ZEDI_STORED_BYTES_FEED_H
#define TESTS_ZEDI_STORED_BYTES_FEED_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "G3AlgoState.h"
#include "G3DecisionData.h"
#include "G3KeyStore.h"
#include "G3TemplateCipher.h"
#include "ZediAlgorithmAPI.h"
#include "g3_base.h"
#include "g3_feature_codec.h"

namespace storedbytes {

/* A broken promise of the code under test stops the run here. */
inline void require(bool holds)
{
	if (!holds)
		std::abort();
}

inline std::vector<uint8_t> exact(const uint8_t *data, size_t size)
{
	return std::vector<uint8_t>(data, data + size);
}

/* Fixed keys and an initialised algorithm of the given type. */
inline void prepare(int sensorType)
{
	static int current = -1;
	if (current == sensorType)
		return;
	g3_algorithm_keys k;
	for (int i = 0; i < 24; ++i)
		k.decision[i] = uint8_t(i);
	for (int i = 0; i < 32; ++i) {
		k.enroll[i] = uint8_t(0x20 + i);
		k.verify[i] = uint8_t(0x40 + i);
	}
	g3_algorithm_keys_set(&k);
	algorithm_uninitialization(nullptr, 0);
	const uint8_t none[64] = {};
	require(algorithm_initialization_by_sensor(none, 64, sensorType, 0) == 0);
	current = sensorType;
}

inline void feedFeatureRecord(const uint8_t *data, size_t size)
{
	for (int type : { 29, 36 }) {
		prepare(type);
		std::vector<uint8_t> copy = exact(data, size);
		g3_feature *f = nullptr;
		const int used = g3_decompress_feature(&f, copy.data(), copy.size(), g_opt);
		require(used < 0 ? f == nullptr : (f != nullptr && size_t(used) <= size));
		if (f) {
			/* what was read can be written again */
			uint8_t *out = nullptr;
			int n = 0;
			require(g3_compress_feature(f, &out, &n, g_opt) == 0);
			KSFree(out);
		}
		g3_free_features(f);
	}
}

/* What was read is written again by the one-shot writer and, in pieces of
 * the given size, by the piecewise writer: the same verdict, and joined
 * pieces equal to the one-shot bytes. */
inline void rewriteInPieces(const g3_enroll_feature *e, int piece)
{
	uint8_t *whole = nullptr;
	int length = 0;
	const int oneShot = g3_compress_enroll_feature(e, &whole, &length, g_opt);
	std::vector<uint8_t> buffer(static_cast<size_t>(piece));
	std::vector<uint8_t> joined;
	g3_enroll_write_progress progress{};
	int code = 1;
	while (code == 1) {
		code = g3_compress_enroll_feature_multiple_step(e, buffer.data(), piece, &progress, g_opt);
		require(progress.piece_bytes >= 0 && progress.piece_bytes <= piece);
		require(code != 1 || progress.piece_bytes > 0);
		joined.insert(joined.end(), buffer.begin(), buffer.begin() + progress.piece_bytes);
	}
	/* Only the one-shot writer allocates. */
	if (oneShot != -1000)
		require(code == oneShot);
	if (oneShot == 0)
		require(joined == std::vector<uint8_t>(whole, whole + length));
	KSFree(whole);
}

inline void feedEnrollContainer(const uint8_t *data, size_t size)
{
	prepare(29);
	std::vector<uint8_t> copy = exact(data, size);
	g3_enroll_feature *e = g3_alloc_enroll_feature(G3_MAX_SUB_FEATURES);
	require(e != nullptr);
	const int code = g3_decompress_enroll_feature(e, copy.data(), copy.size(), g_opt);
	require(code <= 0);
	if (code == 0)
		rewriteInPieces(e, size ? 128 + data[size - 1] : 128);
	g3_free_enroll_feature(e);
}

/* The bytes as a wrapped template and as a wrapped probe, then wrapped here
 * first so that the readers behind the wrapper see them in plain. */
inline void feedWrapped(const uint8_t *data, size_t size)
{
	prepare(29);
	for (int wrapFirst = 0; wrapFirst < 2; ++wrapFirst) {
		std::vector<uint8_t> copy = exact(data, size);
		int n = int(size);
		if (wrapFirst) {
			if (size < 1 || size > 0x46000)
				continue;
			copy.resize(size + 5);
			require(encrypt_feature(copy.data(), &n, 1) == 0);
			copy.resize(size_t(n));
		}
		g3_enroll_feature *e = nullptr;
		uint8_t counter = 0;
		g3_unpack_enroll_template(&e, copy.data(), n, &counter);
		g3_free_enroll_feature(e);
		require(copy.size() == size_t(n)); /* the caller's bytes stay */

		if (wrapFirst) {
			copy = exact(data, size);
			copy.resize(size + 5);
			n = int(size);
			require(encrypt_feature(copy.data(), &n, 0) == 0);
			copy.resize(size_t(n));
		}
		g3_feature *probe = nullptr;
		const int code = g3_unpack_verify_template(&probe, copy.data(), n);
		require(code == 0 ? probe != nullptr : probe == nullptr);
		g3_free_features(probe);

		std::vector<uint8_t> inPlace = exact(copy.data(), copy.size());
		int m = int(inPlace.size());
		if (decrypt_feature(inPlace.data(), &m, 1) == 0)
			require(m >= 0 && size_t(m) + 5 == inPlace.size());
	}
}

inline void feedDecisionData(const uint8_t *data, size_t size)
{
	prepare(19);
	std::vector<uint8_t> copy = exact(data, size);
	g3_decrypt_decision_data(copy.data(), int(copy.size()));
	/* only permutations of 0..4 are ever adopted */
	int seen = 0;
	for (int32_t v : g_match_index_array) {
		require(v >= 0 && v < 5);
		seen |= 1 << v;
	}
	require(seen == 0x1F);
	uint8_t out[64];
	require(g3_encrypt_decision_data(out, 64) == 0);
	require(g3_decrypt_decision_data(out, 64) == 0);
}

} // namespace storedbytes

#endif
