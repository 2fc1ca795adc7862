/*
 * Sets up and tears down the algorithm's process-wide state. Initialisation records the sensor
 * geometry, refuses to run unless the state word is idle, and allocates the option record and, if
 * flagged, the queue list. It then applies the sensor options, marks the state initialised and
 * decrypts the decision data. Uninitialisation frees the max image, its features, the options and
 * the queue, returns to idle and re-encrypts the decision data. Operation 903 must come before
 * initialisation to get a queue list, and g3api_load_table only works once the option record
 * exists.
 */
#include "ZediG3AlgorithmAPI.h"

#include <cstring>
#include <initializer_list>

#include "G3AlgoState.h"
#include "G3AlgoTrace.h"
#include "G3DecisionData.h"
#include "G3EnrollDb.h"
#include "G3SensorOptions.h"
#include "g3_base.h"

namespace {

struct Geometry {
	int type;
	int32_t values[4];
};

// Sensor width x height, stretched width x height.
constexpr Geometry kGeometry[] = {
	{ 5, { 103, 52, 176, 88 } }, { 7, { 70, 57, 128, 104 } }, { 9, { 137, 40, 240, 70 } },
	{ 19, { 57, 46, 107, 86 } }, { 21, { 120, 28, 210, 49 } }, { 29, { 120, 25, 218, 53 } },
};

// Unknown types leave all four entries at -1. Type 7 stores 70, 57, 128, 104, so the init trace
// prints 57 and 104.
void recordGeometry(int type)
{
	for (int32_t &v : g_sensor_geometry)
		v = -1;
	for (const Geometry &g : kGeometry)
		if (g.type == type)
			std::memcpy(g_sensor_geometry, g.values, sizeof(g.values));
}

void logPolicy(const char *code)
{
	G3_TRACE("%s==>%d %d %d %d %d %d", code, g_learning_policy[3], g_learning_policy[2], g_learning_policy[4],
		 g_learning_policy[0], g_learning_policy[5], g_learning_policy[1]);
}

// Appends piece while the 30-byte field keeps room for its terminator.
void appendField(char *field, const char *piece)
{
	const size_t used = std::strlen(field);
	if (used + std::strlen(piece) < 30)
		std::strcat(field, piece);
}

const char *modelForVersion(int type)
{
	const bool named = (type >= 1 && type <= 9) || type == 14 || (type >= 16 && type <= 30) || type == 33 ||
			   type == 34;
	return named ? g3_sensor_model_name(type) : "Unknow";
}

} // namespace

extern "C" {

int g3api_algorithm_initialization_by_sensor(const uint8_t *decision_data, int length, int sensor_type,
					     int reserved)
{
	(void)reserved;
	recordGeometry(sensor_type);
	G3_TRACE("131001 ==> %d %d %d", sensor_type, g_sensor_geometry[1], g_sensor_geometry[3]);
	G3_INFO("990701==>%s non-neon", g3_sensor_model_name(sensor_type));
	// Geometry and traces run first, so a refused repeat call still updates them but leaves g_opt
	// alone.
	if (g_g3_algo_api_state != G3_STATE_IDLE)
		return -1022;
	// An option record that already exists is reused rather than allocated again.
	if (!g_opt) {
		g_opt = g3_alloc_option();
		if (!g_opt)
			return -1009;
	}
	const int code = g3_algoAPI_set_sensor_type(sensor_type);
	// On failure the record is released and the state stays idle, so a later call starts from
	// scratch.
	if (code != 0) {
		G3_FAIL("990702==>");
		g3_free_option(g_opt);
		g_opt = nullptr;
		return code;
	}
	// The queue list is built only if operation 903 set g_verify_queue_alloc earlier. If that
	// allocation fails, the option record is freed too.
	if (g_verify_queue_alloc && !g_queue_list) {
		g_queue_list = alloc_queue_list();
		if (!g_queue_list) {
			g3_free_option(g_opt);
			g_opt = nullptr;
			return -1009;
		}
	}
	g_g3_algo_api_state = G3_STATE_INITIALISED;
	// Invalid decision data leaves the defaults in force; not an error.
	g3_decrypt_decision_data(decision_data, length);
	logPolicy("9907FF");
	return 0;
}

void g3api_algorithm_uninitialization(uint8_t *decision_data, int length)
{
	G3FreeImage(g_max_img);
	g_max_img = nullptr;
	g_max_img_width = g_max_img_height = 0;
	g3_free_features(g_max_img_feat);
	g_max_img_feat = nullptr;
	g3_free_option(g_opt);
	g_opt = nullptr;
	free_queue_list(g_queue_list);
	g_queue_list = nullptr;
	g_g3_algo_api_state = G3_STATE_IDLE;
	// The buffer is re-encrypted only when its length is exactly G3_DECISION_DATA_BYTES. Any other
	// length leaves it untouched.
	if (decision_data && length == G3_DECISION_DATA_BYTES)
		g3_encrypt_decision_data(decision_data, length);
	logPolicy("9908FF");
}

int g3_algoAPI_set_sensor_type(int sensor_type)
{
	g_g3_sensor_type = sensor_type;
	// The type is stored even when there is no option record to apply it to.
	if (!g_opt)
		return -1028;
	g3api_set_opt(sensor_type, g_opt);
	if (g_opt->opt_max_template_size > G3_MAX_TEMPLATE_BYTES)
		return -1023;
	return 0;
}

int g3api_load_table(int table_id, const ml_weight_table *table)
{
	if (!table)
		return -1028;
	// Before initialisation there is no record to hand the table to.
	if (!g_opt)
		return -1028;
	// Up to five leading values go to the trace, with zeros for missing ones. A table of three
	// values traces v0 v1 v2 0 0.
	int32_t head[5] = {};
	for (size_t i = 0; i < 5 && table->values && i < table->count; ++i)
		head[i] = table->values[i];
	G3_TRACE("table %d: %d %d %d %d %d", table_id, head[0], head[1], head[2], head[3], head[4]);
	// Only the pointer is kept, so the table must outlive the option record's use of it. Other ids
	// are only traced, and the call still returns 0.
	if (table_id == G3_TABLE_MATCH_PREDICT)
		g_opt->opt_match_weights = table;
	return 0;
}

int g3api_set_accuracy_level(void)
{
	G3_TRACE("990801==>");
	return 0;
}

int g3api_algorithm_do_other(int operation, const uint8_t *in, uint8_t *out)
{
	switch (operation) {
	case 901: {
		if (!out)
			break;
		// Zero-filled, so every unused byte is zero. Copying at most 29 bytes keeps byte 29 as the
		// terminator. appendField then skips any piece that would not fit.
		char fields[3][30] = {};
		std::strncpy(fields[0], modelForVersion(g_g3_sensor_type), 29);
		for (const char *piece : { "_", "1.7.21", "_R", "15.2" })
			appendField(fields[0], piece);
		std::strcpy(fields[1], "1.6.2.29");
		std::strcpy(fields[2], "1.0.2.31");
		std::memcpy(out, fields, sizeof(fields));
		break;
	}
	// 902 and 903 read only in[0], and a null in changes nothing. Every operation, unknown ones
	// included, returns 0.
	case 902:
		if (in)
			g_fixed_pattern_enable = in[0];
		break;
	case 903:
		if (in)
			g_verify_queue_alloc = in[0];
		break;
	default:
		break;
	}
	return 0;
}

} // extern "C"

