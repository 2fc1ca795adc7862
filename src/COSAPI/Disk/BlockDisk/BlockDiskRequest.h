/* Requests of the crypt-store block disk. They travel wholly in the device
 * context: the option field names the kind, the value field holds the
 * address of the record. The device kind that serves the disk reads these
 * records, so their layout is fixed. */
#ifndef COSAPI_DISK_BLOCKDISK_BLOCKDISKREQUEST_H
#define COSAPI_DISK_BLOCKDISK_BLOCKDISKREQUEST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BLOCKDISK_REQUEST_GETSIZE 2u
#define BLOCKDISK_REQUEST_WRITE 3u
#define BLOCKDISK_REQUEST_READ 4u

/* Bytes per block of every block operation. */
#define BLOCKDISK_BLOCK_SIZE 512u

typedef struct _device_paramter_getsize_sd {
	uint64_t size; /* written by the device kind */
} _device_paramter_getsize_sd;

typedef struct _device_paramter_write_sd {
	uint64_t block;
	const unsigned char *data;
	uint64_t length;
} _device_paramter_write_sd;

typedef struct _device_paramter_read_sd {
	uint64_t block;
	unsigned char *data;
	uint64_t length;
} _device_paramter_read_sd;

#ifdef __cplusplus
}
#endif

#endif
