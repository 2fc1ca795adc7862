// Byte forms of features ('G' records) and enrolled fingers ('E'
// containers); little-endian. Every reader is bounded by the length it is
// given and refuses a record that runs past it.
#ifndef G3_FEATURE_CODEC_H
#define G3_FEATURE_CODEC_H

#include <stddef.h>
#include <stdint.h>

#include "g3_feature.h"
#include "g3_option.h"

#ifdef __cplusplus
extern "C" {
#endif

#define G3_FEATURE_TAG 0x47
#define G3_ENROLL_TAG 0x45
#define G3_ENROLL_HEAD_BYTES 40
#define G3_ENROLL_CHECK_OFFSET 4
#define G3_ENROLL_CHECK_BYTES 8
#define G3_ENROLL_EASY_MODE_OFFSET 12
#define G3_ENROLL_ATTRIBUTE_OFFSET 13

// Descriptor bytes stored per keypoint.
int g3_descriptor_length(const g3_option *opt, int descriptor_type);
// A version byte both readers accept.
int g3_version_accepted(uint8_t version);

size_t estimate_feature_length(const g3_feature *f, const g3_option *opt);
// Writes the 'G' record into buffer (capacity bytes); its length, or -1001.
int g3_compress_feature_to_buffer(const g3_feature *f, uint8_t *buffer, size_t capacity,
				  const g3_option *opt);
// Allocates and writes; with a null buffer pointer only reports the length.
int g3_compress_feature(const g3_feature *f, uint8_t **buffer, int *length, const g3_option *opt);
// Builds a new feature from at most length bytes; returns the bytes consumed
// or a negative code.
int g3_decompress_feature(g3_feature **out, const uint8_t *bytes, size_t length, const g3_option *opt);

int estimate_enroll_feature_length(const g3_enroll_feature *e, int *kept, int min_keypoints,
				   const g3_option *opt);
int g3_compress_enroll_feature(const g3_enroll_feature *e, uint8_t **buffer, int *length,
			       const g3_option *opt);
// Where the piecewise 'E' writer stands between calls. The caller zeroes
// total before the first call; a zero total starts a new container.
enum {
	G3_PIECE_BETWEEN_RECORDS = 0,
	G3_PIECE_IN_ENTRIES = 1,
	G3_PIECE_IN_TAIL = 2, // image and maps of the record
};
typedef struct g3_enroll_write_progress {
	uint8_t feature_index;
	int32_t in_record;
	int16_t keypoint_index;
	int16_t piece_bytes; // bytes written into the buffer by the last call
	int32_t total;
} g3_enroll_write_progress;

#define G3_ENROLL_PIECE_MIN 128

// Writes the container of g3_compress_enroll_feature in pieces of at most
// length bytes (at least 128; at most 32767 are used per piece). A record
// head is started only with 11 bytes left and a keypoint entry only when it
// fits whole; image and maps run over as many pieces as they need. 1 when
// the piece is full (call again with the next buffer), 0 when the container
// is complete, -1002 for a missing argument or a short buffer, -1001 for a
// container the one-shot writer refuses or a progress record that does not
// fit it.
int g3_compress_enroll_feature_multiple_step(const g3_enroll_feature *e, uint8_t *buffer, int length,
					     g3_enroll_write_progress *progress, const g3_option *opt);
// e must have room for 64 sub-features.
int g3_decompress_enroll_feature(g3_enroll_feature *e, const uint8_t *bytes, size_t length,
				 const g3_option *opt);

#ifdef __cplusplus
}
#endif

#endif
