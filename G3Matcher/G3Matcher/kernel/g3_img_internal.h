// Result codes shared by the image utilities (C++ only).
#ifndef G3_IMG_INTERNAL_H
#define G3_IMG_INTERNAL_H

namespace g3img {

constexpr int kOutOfMemory = -1000;
constexpr int kBadArgument = -1002;

} // namespace g3img

#endif
