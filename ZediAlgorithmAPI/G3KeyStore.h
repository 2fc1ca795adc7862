// The algorithm's cipher keys: the decision-data key (AES-192) and the
// template and probe keys (AES-256). They are settings of the installation,
// not constants of the program: drawn from the OS random source on first
// use and kept in a file that only root can read.
#ifndef ZEDI_G3_KEY_STORE_H
#define ZEDI_G3_KEY_STORE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct g3_algorithm_keys {
	uint8_t decision[24];
	uint8_t enroll[32];
	uint8_t verify[32];
} g3_algorithm_keys;

// Location of the key file below the system root.
#define G3_KEY_FILE "/etc/kvfingeralg/algorithm.keys"

// The keys in force, loading or creating the key file on first use; null
// when no key file can be read or made. New keys are never drawn while data
// sealed under keys of this installation exists (decision data below the
// key file's directory, and the directories named below): a lost key file
// must be restored, not replaced, or that data would be unreadable.
const g3_algorithm_keys *g3_algorithm_keys_get(void);
// Names a directory whose files are sealed under keys derived from these.
void g3_algorithm_keys_guard_dir(const char *directory);
// Puts fixed keys in force (provisioning, tests); null forgets them, so the
// next use reads the key file again. Keys in memory are wiped when replaced.
void g3_algorithm_keys_set(const g3_algorithm_keys *keys);

#ifdef __cplusplus
}
#endif

#endif
