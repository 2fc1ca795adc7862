/* The framework's driver header includes this header without using it; an
 * empty stand-in lets drivers build without the fingerprint library. */
#ifndef KVBIO_TEST_FPRINT_STANDIN_H
#define KVBIO_TEST_FPRINT_STANDIN_H
#endif
