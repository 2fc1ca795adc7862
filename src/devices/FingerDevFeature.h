/* Per-device options derived from the configuration and the device. */
#ifndef DEVICES_FINGERDEVFEATURE_H
#define DEVICES_FINGERDEVFEATURE_H

#include <cstddef>
#include <cstdint>

struct fingerDevFeature {
	uint32_t fpdata_type = 1;
	uint8_t sn_binding = 0;
	uint32_t product_id = 0;
	uint8_t sync_device_records = 0;
	uint64_t max_user_record_count = 0;
	/* The enrolment window is [start_enroll_id, start_enroll_id + max_total_record_count). */
	uint64_t max_total_record_count = 0;
	uint64_t start_enroll_id = 0;
	uint8_t support_usb_selective_suspend = 0;
	uint8_t verify_before_enroll = 0;
};

#endif
