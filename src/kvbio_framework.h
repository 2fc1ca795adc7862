/* The framework's driver header, with the C++ linkage it lacks for a few
 * calls. */
#ifndef KVBIO_FRAMEWORK_H
#define KVBIO_FRAMEWORK_H

#include <biometric_common.h>
#include <biometric_storage.h>

#endif
