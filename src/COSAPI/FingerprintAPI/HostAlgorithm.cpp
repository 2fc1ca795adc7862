/*
 * Each virtual here forwards to the matching flat function of the host algorithm library. A
 * process-wide atomic pointer picks the instance that current() returns. Callers reach the
 * algorithm through current(). A test installs its own instance with set() and later puts back the
 * pointer set() returned. While nothing is installed, a function-local static real instance is
 * used.
 */
#include "COSAPI/FingerprintAPI/HostAlgorithm.h"

#include <atomic>

#include "ZediAlgorithmAPI.h"
#include "ZediG3AlgorithmAPI.h"
#include "weights/WeightTables.h"

namespace {

// The identifier under which loadMatchTable hands the match-prediction weights to
// g3api_load_table.
constexpr int kMatchPredictTable = 2101;

// Built on first call, so the default instance exists whenever current() or set() needs it,
// whatever the static initialisation order.
HostAlgorithm &real()
{
	static HostAlgorithm r;
	return r;
}

// Null means the real instance is in force. Only atomic load and exchange touch it.
std::atomic<HostAlgorithm *> g_current{ nullptr };

} /* namespace */

int HostAlgorithm::initializeBySensor(const uint8_t *decisionData, int length, int sensorType)
{
	return algorithm_initialization_by_sensor(decisionData, length, sensorType, 0);
}

int HostAlgorithm::loadMatchTable()
{
	return g3api_load_table(kMatchPredictTable, &WGT_IMAGE_MATCH_PREDICT);
}

void HostAlgorithm::uninitialize(uint8_t *decisionData, int length)
{
	algorithm_uninitialization(decisionData, length);
}

g3_enroll_context *HostAlgorithm::enrollInit()
{
	return enroll_init();
}

int HostAlgorithm::setEnrollContext(g3_enroll_context *context, int key, int value)
{
	return set_enroll_context(context, key, value);
}

int HostAlgorithm::enrollEx(const uint8_t *image, int width, int height,
			    g3_enroll_context *context, int *percentage)
{
	// enroll_ex's extra outputs land in these locals and are dropped; the two literal zeros before
	// them are fixed arguments.
	int ox = 0, oy = 0, quick = 0, direction = 0, added = 0;
	return enroll_ex(image, width, height, context, percentage, 0, 0, &ox, &oy, &quick, &direction,
			 &added);
}

uint8_t *HostAlgorithm::enrollTemplate(g3_enroll_context *context, int *length)
{
	return get_enroll_template(context, length);
}

int HostAlgorithm::enrollUninit(g3_enroll_context *context)
{
	return enroll_uninit(context);
}

int HostAlgorithm::verifyInit(const _verify_init_ *init)
{
	return verify_init(init);
}

int HostAlgorithm::extractFeature(_extract_info *info)
{
	return extract_feature(info);
}

int HostAlgorithm::verify(_verify_info_ *info)
{
	// Must be qualified: a plain verify here would name this member and call itself.
	return ::verify(info);
}

int HostAlgorithm::verifyUninit()
{
	return verify_uninit();
}

HostAlgorithm &HostAlgorithm::current()
{
	HostAlgorithm *a = g_current.load();
	// Falls back to the real instance, so callers never see null.
	return a ? *a : real();
}

HostAlgorithm *HostAlgorithm::set(HostAlgorithm *algorithm)
{
	HostAlgorithm *previous = g_current.exchange(algorithm);
	// Gives back the real instance rather than null when none was installed, so the caller always
	// has a non-null pointer to restore.
	return previous ? previous : &real();
}
