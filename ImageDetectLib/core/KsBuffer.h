// Scratch memory from the host algorithm's allocator, released on scope exit.
#ifndef IMAGEDETECT_KSBUFFER_H
#define IMAGEDETECT_KSBUFFER_H
#include <stddef.h>

#include "base/KSAlloc.h"
#include "IDImage.h"

namespace imagedetect {

template <typename T> class KsBuffer {
public:
	explicit KsBuffer(size_t count) : p_(count ? static_cast<T *>(KSCAlloc(count, sizeof(T))) : nullptr) {}
	~KsBuffer() { KSFree(p_); }
	KsBuffer(const KsBuffer &) = delete;
	KsBuffer &operator=(const KsBuffer &) = delete;
	T *get() const { return p_; }
	explicit operator bool() const { return p_ != nullptr; }
	T &operator[](size_t i) const { return p_[i]; }

private:
	T *p_;
};

// A row-table byte image owned for one scope.
class ByteImageHolder {
public:
	ByteImageHolder(int width, int height) : p_(IDAllocByteImage(width, height)) {}
	~ByteImageHolder() { IDFree2DImage(p_); }
	ByteImageHolder(const ByteImageHolder &) = delete;
	ByteImageHolder &operator=(const ByteImageHolder &) = delete;
	IDByteImage get() const { return p_; }
	uint8_t *flat() const { return p_[0]; }
	explicit operator bool() const { return p_ != nullptr; }

private:
	IDByteImage p_;
};

} // namespace imagedetect
#endif
