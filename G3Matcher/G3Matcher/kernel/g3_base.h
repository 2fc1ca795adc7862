// What the kernel uses of the algorithm's base helpers: the zero-filling
// allocator, byte images, the trace output and the learned networks.
#ifndef G3_BASE_H
#define G3_BASE_H

#include "base/AlgoLog.h"
#include "base/G3Image.h"
#include "base/KSAlloc.h"
#include "models/DescriptorModel.h"
#include "models/MatchModels.h"

#endif
