/*
 * Seals and opens the decision data shared across processes, keeps the comparison order of
 * enrolled fingers, and holds per-finger queues of recent probes. Decryption fills the shared
 * policy words and, when the stored order is a rearrangement of the live one, g_match_index_array.
 * Encryption writes both back in the same layout: two marker bytes, the little-endian policy
 * words, then one 32-bit entry per template, under the decision key in AES ECB. SortMatchingIndex
 * and g3_verification_order reorder and vet that same global array. The queue functions own
 * feature clones: add_queue stores them, clean_queue frees them, and queue_match compares fresh
 * probe clones against them.
 */
#include "G3DecisionData.h"

#include <cstring>

#include <openssl/crypto.h>

#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "G3AlgoState.h"
#include "G3AlgoTrace.h"
#include "G3KeyStore.h"
#include "g3_aes.h"
#include "g3_pair.h"

using cosapi::ByteReader;
using cosapi::ByteWriter;

namespace {

// Leading pair of every plaintext blob; any other pair after decryption makes the load fall back
// to the defaults.
constexpr uint8_t kMarker0 = 'A';
constexpr uint8_t kMarker1 = 'E';
// A queued probe this close counts as the same finger.
constexpr int32_t kQueueMatchScore = 400;

// The destructor wipes the working copy with OPENSSL_cleanse, so plaintext policy bytes are
// cleared on every return path.
struct Blob {
	uint8_t bytes[G3_DECISION_DATA_BYTES] = {};
	~Blob() { OPENSSL_cleanse(bytes, sizeof(bytes)); }
};

// Fallback policy: word 0 takes the match threshold, word 4 the learning limit and word 5 the
// option's word 5, each 0 without options; the other words are fixed.
void setDefaults()
{
	const g3_option *opt = g_opt;
	g_learning_policy[0] = uint16_t(opt ? opt->opt_match_threshold : 0);
	g_learning_policy[1] = 2;
	g_learning_policy[2] = 0;
	g_learning_policy[3] = 0;
	g_learning_policy[4] = uint16_t(opt ? opt->opt_learning_limit : 0);
	g_learning_policy[5] = uint16_t(opt ? opt->opt_decision_word5 : 0);
	g_learning_policy[6] = 0;
}

// Raises but never lowers; e.g. word 300 with floor 450 becomes 450, while word 500 stays 500.
void raiseTo(uint16_t &word, int32_t floor)
{
	if (int32_t(word) < floor)
		word = uint16_t(floor);
}

} // namespace

extern "C" {

int g3_decrypt_decision_data(const uint8_t *blob, int length)
{
	const g3_algorithm_keys *keys = g3_algorithm_keys_get();
	Blob work;
	// Shorter input stays zero-padded to the full block, and longer input is cut at
	// G3_DECISION_DATA_BYTES.
	if (blob && length > 0)
		std::memcpy(work.bytes, blob, size_t(length < G3_DECISION_DATA_BYTES ? length : G3_DECISION_DATA_BYTES));
	if (!keys) {
		setDefaults();
		return -1010;
	}
	AESDecrypt(work.bytes, keys->decision, G3_DECISION_DATA_BYTES, 24, nullptr, AES_MODE_ECB);
	ByteReader r(work.bytes, sizeof(work.bytes));
	uint8_t m0 = 0, m1 = 0;
	if (!r.u8(m0) || !r.u8(m1) || m0 != kMarker0 || m1 != kMarker1) {
		setDefaults();
		return -1010;
	}
	// The read order must match the writes in g3_encrypt_decision_data.
	for (uint16_t &word : g_learning_policy)
		r.le16(word);
	int32_t order[G3_MAX_TEMPLATES];
	for (int32_t &v : order) {
		uint32_t raw = 0;
		r.le32(raw);
		v = int32_t(raw);
	}
	// The stored order replaces the live one only when it holds exactly the same entries;
	// otherwise the live order stays.
	if (check_match_idx_array(order, g_match_index_array))
		std::memcpy(g_match_index_array, order, sizeof(order));
	if (g_opt) {
		// Stored words 4 and 0 are lifted to at least the option values, so a blob can never set
		// them below the configuration.
		raiseTo(g_learning_policy[4], g_opt->opt_learning_limit);
		raiseTo(g_learning_policy[0], g_opt->opt_match_threshold);
	}
	G3_TRACE("990202==>good");
	return 0;
}

int g3_encrypt_decision_data(uint8_t *buffer, int length)
{
	if (!buffer || length <= 0)
		return 0;
	const size_t n = size_t(length < G3_DECISION_DATA_BYTES ? length : G3_DECISION_DATA_BYTES);
	const g3_algorithm_keys *keys = g3_algorithm_keys_get();
	if (!keys) {
		// Without a key nothing valid can be written; zeros read back as
		// "no decision data" and the defaults apply.
		std::memset(buffer, 0, n);
		G3_FAIL("decision data not written: no key");
		return -1000;
	}
	Blob work;
	ByteWriter w(work.bytes, sizeof(work.bytes));
	w.u8(kMarker0);
	w.u8(kMarker1);
	for (uint16_t word : g_learning_policy)
		w.le16(word);
	for (int32_t v : g_match_index_array)
		w.le32(uint32_t(v));
	AESEncrypt(work.bytes, keys->decision, G3_DECISION_DATA_BYTES, 24, nullptr, AES_MODE_ECB);
	std::memcpy(buffer, work.bytes, n);
	return 0;
}

// Treats both arrays as multisets: each candidate entry must claim a distinct, unclaimed equal
// entry of current. E.g. {2,0,1,4,3} against {0,1,2,3,4} gives 1, but {0,0,1,2,3} gives 0 because
// the second 0 finds the only 0 already used.
int check_match_idx_array(const int32_t *candidate, const int32_t *current)
{
	if (!candidate || !current)
		return 0;
	bool used[G3_MAX_TEMPLATES] = {};
	for (int i = 0; i < G3_MAX_TEMPLATES; ++i) {
		bool found = false;
		for (int j = 0; j < G3_MAX_TEMPLATES && !found; ++j)
			if (!used[j] && current[j] == candidate[i]) {
				used[j] = true;
				found = true;
			}
		if (!found)
			return 0;
	}
	return 1;
}

// Moves finger to the front and shifts the entries before its old place one step right. E.g.
// {0,1,2,3,4} with finger 3: stop is 3, and 2, 1, 0 move right, giving {3,0,1,2,4}. A finger
// absent from the first count entries shifts all of them.
void SortMatchingIndex(int32_t *order, int count, int finger)
{
	if (!order || count < finger || order[0] == finger)
		return;
	if (count > G3_MAX_TEMPLATES)
		count = G3_MAX_TEMPLATES;
	int stop = count;
	for (int i = 0; i < count; ++i)
		if (order[i] == finger) {
			stop = i;
			break;
		}
	for (int i = stop; i > 0; --i)
		if (i < G3_MAX_TEMPLATES)
			order[i] = order[i - 1];
	order[0] = finger;
}

// E.g. count 3 with {2,0,1,...} passes and is copied. {0,3,1,...} fails because 3 is not below 3,
// so the whole array becomes 0, 1, 2, ... and 1 is returned. Count 0 checks nothing and returns 0.
int g3_verification_order(int count, int32_t *order)
{
	if (count < 0)
		count = 0;
	if (count > G3_MAX_TEMPLATES)
		count = G3_MAX_TEMPLATES;
	bool seen[G3_MAX_TEMPLATES] = {};
	bool ok = true;
	for (int i = 0; i < count && ok; ++i) {
		const int32_t v = g_match_index_array[i];
		ok = v >= 0 && v < count && !seen[v];
		if (ok)
			seen[v] = true;
	}
	if (!ok)
		for (int i = 0; i < G3_MAX_TEMPLATES; ++i)
			g_match_index_array[i] = i;
	if (order)
		std::memcpy(order, g_match_index_array, sizeof(int32_t) * size_t(count));
	return ok ? 0 : 1;
}

// If any slot array cannot be made, everything built so far goes through free_queue_list and null
// is returned.
g3_verify_queue *alloc_queue_list(void)
{
	auto *list = static_cast<g3_verify_queue *>(KSCAlloc(G3_MAX_TEMPLATES, sizeof(g3_verify_queue)));
	if (!list)
		return nullptr;
	for (int i = 0; i < G3_MAX_TEMPLATES; ++i) {
		list[i].features = static_cast<g3_feature **>(KSCAlloc(G3_QUEUE_DEPTH, sizeof(g3_feature *)));
		if (!list[i].features) {
			free_queue_list(list);
			return nullptr;
		}
	}
	return list;
}

void free_queue_list(g3_verify_queue *list)
{
	if (!list)
		return;
	for (int i = 0; i < G3_MAX_TEMPLATES; ++i)
		clean_queue(&list[i]);
	KSFree(list);
}

// A full queue frees its oldest clone at index 0 and slides the rest down, so the newest sits
// last. E.g. at depth 8 and count 8, seven pointers move and the clone lands at index 7. A failed
// clone leaves a null slot, which queue_match skips.
int add_queue(g3_verify_queue *queue, const g3_feature *feature)
{
	if (!queue || !feature || !queue->features)
		return -1028;
	if (queue->count >= G3_QUEUE_DEPTH) {
		g3_free_features(queue->features[0]);
		std::memmove(queue->features, queue->features + 1, sizeof(g3_feature *) * (G3_QUEUE_DEPTH - 1));
		queue->count = G3_QUEUE_DEPTH - 1;
	}
	queue->features[queue->count++] = g3_clone_features(feature);
	return 0;
}

// The slot array is freed as well, so add_queue returns -1028 on this queue until it is allocated
// again.
int clean_queue(g3_verify_queue *queue)
{
	if (!queue)
		return -1028;
	if (queue->features)
		for (int i = 0; i < queue->count && i < G3_QUEUE_DEPTH; ++i)
			g3_free_features(queue->features[i]);
	KSFree(queue->features);
	queue->features = nullptr;
	queue->count = 0;
	return 0;
}

int queue_match(const g3_feature *probe, int32_t *finger, int32_t *score)
{
	if (!probe)
		return -1028;
	if (!g_queue_list || !g_opt)
		return 0;
	// Fingers are tried in index order, not in g_match_index_array order; each queue is tried from
	// oldest to newest.
	for (int f = 0; f < G3_MAX_TEMPLATES; ++f) {
		const g3_verify_queue &queue = g_queue_list[f];
		if (!queue.features)
			continue;
		for (int i = 0; i < queue.count && i < G3_QUEUE_DEPTH; ++i) {
			if (!queue.features[i])
				continue;
			// The matcher moves the probe it is given: each comparison
			// gets a fresh copy.
			g3_feature *copy = g3_clone_features(probe);
			if (!copy)
				return -1009;
			g3_match_detail detail{};
			int32_t s = 0;
			const int rc = g3_match(queue.features[i], copy, g_opt, &detail, &s);
			g3_free_match_detail(&detail);
			g3_free_features(copy);
			// A failed match counts as a low score, and the search goes on.
			if (rc == 0 && s >= kQueueMatchScore) {
				if (finger)
					*finger = f;
				if (score)
					*score = s;
				return 0;
			}
		}
	}
	return 0;
}

} // extern "C"
