/* The host fingerprint algorithm as the match-on-host modules use it: a
 * thin interface over its flat functions, so that tests can put a faulty
 * one in force. The default forwards to the real functions. */
#ifndef COSAPI_FINGERPRINTAPI_HOSTALGORITHM_H
#define COSAPI_FINGERPRINTAPI_HOSTALGORITHM_H

#include <cstdint>

#include "ZediAlgorithmTypes.h"

class HostAlgorithm
{
public:
	virtual ~HostAlgorithm() = default;

	virtual int initializeBySensor(const uint8_t *decisionData, int length, int sensorType);
	/* Hands the match-prediction table over. */
	virtual int loadMatchTable();
	virtual void uninitialize(uint8_t *decisionData, int length);

	virtual g3_enroll_context *enrollInit();
	virtual int setEnrollContext(g3_enroll_context *context, int key, int value);
	virtual int enrollEx(const uint8_t *image, int width, int height, g3_enroll_context *context,
			     int *percentage);
	virtual uint8_t *enrollTemplate(g3_enroll_context *context, int *length);
	virtual int enrollUninit(g3_enroll_context *context);

	virtual int verifyInit(const _verify_init_ *init);
	virtual int extractFeature(_extract_info *info);
	virtual int verify(_verify_info_ *info);
	virtual int verifyUninit();

	/* The one in force; never null. */
	static HostAlgorithm &current();
	/* Puts one in force (null: the real one); returns the previous one.
	 * The caller keeps it alive while it is in force. */
	static HostAlgorithm *set(HostAlgorithm *algorithm);
};

#endif
