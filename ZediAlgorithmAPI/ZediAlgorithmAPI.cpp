/*
 * Exposes the algorithm's public C entry points. Most are thin forwarders to the g3api_ functions,
 * so they share the state those functions keep: the API state, the enrolment database and the
 * option record. Pairs such as enroll_setDB and algo_enroll_setDB, or enroll_duplicate_check and
 * algo_enroll_duplicate_check, reach the same function. algorithm_initialization is the
 * sensor-type-0 form of algorithm_initialization_by_sensor. reverse_color is the only entry that
 * does work of its own.
 */
#include "ZediAlgorithmAPI.h"

#include "G3AlgoState.h"
#include "G3TemplateCipher.h"
#include "ZediG3AlgorithmAPI.h"

namespace {

// Set by the legacy initialisation; nothing reads it.
int g_legacy_sensor_type = -1;

} // namespace

extern "C" {

int algorithm_initialization_by_sensor(const uint8_t *decision_data, int length, int sensor_type, int reserved)
{
	return g3api_algorithm_initialization_by_sensor(decision_data, length, sensor_type, reserved);
}

int algorithm_initialization(const uint8_t *decision_data, int length, int reserved)
{
	g_legacy_sensor_type = 0;
	return g3api_algorithm_initialization_by_sensor(decision_data, length, 0, reserved);
}

void algorithm_uninitialization(uint8_t *decision_data, int length)
{
	g3api_algorithm_uninitialization(decision_data, length);
}

int algorithm_do_other(int operation, const uint8_t *in, uint8_t *out)
{
	return g3api_algorithm_do_other(operation, in, out);
}

g3_enroll_context *enroll_init(void)
{
	return g3api_enroll_init();
}

int set_enroll_context(g3_enroll_context *context, int key, int value)
{
	return g3api_set_enroll_context(context, key, value);
}

int enroll_ex(const uint8_t *image, int width, int height, g3_enroll_context *context, int *percentage,
	      int map_width, int map_height, int *offset_x, int *offset_y, int *quick_score, int *swipe_direction,
	      int *add_result)
{
	return g3api_enroll_ex(image, width, height, context, percentage, map_width, map_height, offset_x,
			       offset_y, quick_score, swipe_direction, add_result);
}

uint8_t *get_enroll_template(g3_enroll_context *context, int *length)
{
	return g3api_get_enroll_template(context, length);
}

int enroll_uninit(g3_enroll_context *context)
{
	return g3api_enroll_uninit(context);
}

int get_enroll_context(g3_enroll_context *context, int key, int *result)
{
	return g3api_get_enroll_context(context, key, result);
}

int enroll(const uint8_t *image, int width, int height, g3_enroll_context *context, int *percentage,
	   int *add_result)
{
	return g3api_enroll(image, width, height, context, percentage, add_result);
}

int enroll_practice(const uint8_t *image, int width, int height, g3_enroll_context *context, int ignored,
		    int *add_result)
{
	(void)ignored;
	// The caller's fifth argument is replaced by 0 before forwarding.
	return g3api_enroll_practice(image, width, height, context, 0, add_result);
}

int enroll_setDB(g3_enroll_context *context, const _verify_init_ *init)
{
	return g3api_algo_enroll_setDB(context, init);
}

int algo_enroll_setDB(g3_enroll_context *context, const _verify_init_ *init)
{
	return g3api_algo_enroll_setDB(context, init);
}

int enroll_duplicate_check(const uint8_t *template1, const uint8_t *template2, int length1, int length2,
			   const int *threshold)
{
	return g3api_algo_enroll_duplicate_check(template1, template2, length1, length2, threshold);
}

int algo_enroll_duplicate_check(const uint8_t *template1, const uint8_t *template2, int length1, int length2,
				const int *threshold)
{
	return g3api_algo_enroll_duplicate_check(template1, template2, length1, length2, threshold);
}

void clear_enroll_db(void)
{
	g3api_clear_enroll_db();
}

int verify_init(const _verify_init_ *init)
{
	return g3api_verify_init(init);
}

int extract_feature(_extract_info *info)
{
	return g3api_extract_feature(info);
}

int verify(_verify_info_ *info)
{
	return g3api_verify(info);
}

int verify_uninit(void)
{
	return g3api_verify_uninit();
}

int encrypt_feature(uint8_t *buffer, int *length, int key_selector)
{
	return g3api_encrypt_feature(buffer, length, key_selector);
}

int decrypt_feature(uint8_t *buffer, int *length, int key_selector)
{
	return g3api_decrypt_feature(buffer, length, key_selector);
}

// Does nothing, so the algorithm state is unchanged after the call.
void cleanup_enrolltemp(void)
{
}

// Does nothing, so the verification database and the maximum image stay as they are.
void clear_verify_data(void)
{
}

// Inverts every pixel in place: 0 becomes 255 and 30 becomes 225. A null image or a non-positive
// side leaves the image untouched.
void reverse_color(uint8_t *image, int width, int height)
{
	if (!image || width <= 0 || height <= 0)
		return;
	// The pixel count is computed in size_t, so 1024 by 1024 or larger products do not overflow
	// int arithmetic.
	const size_t n = size_t(width) * size_t(height);
	for (size_t i = 0; i < n; ++i)
		image[i] = static_cast<uint8_t>(~image[i]);
}

} // extern "C"
