/*
 * Simulates a device kind in the I/O layer by registering a DevFuncList whose plain-function entry
 * points forward to a SimDeviceKind object. Those entries carry no object pointer, so each live
 * instance claims one of four global slots, and a template trampoline instantiated per slot index
 * finds its owner in that slot. Connect allocates a SimTransport holding the path and keeps it in
 * open_ until disconnect erases and frees it. The destructor unregisters the code, frees whatever
 * is still open and releases the slot. Enumeration packs the configured paths as consecutive
 * NUL-terminated strings.
 */
#include "SimDeviceKind.h"

#include <cstring>
#include <stdexcept>

namespace facade_test {

namespace {

// The opaque transport handed back by connect; it keeps only the path, which openPaths reports.
struct SimTransport {
	std::string path;
};

// Caps the number of SimDeviceKind objects alive at once; a fifth constructor throws.
constexpr int kSlots = 4;
// Zero-initialised at namespace scope, so a free slot reads as null until a constructor claims it.
SimDeviceKind *g_slots[kSlots];

template<int I>
DeviceIoRet enumTrampoline(void *, char *paths, size_t *length, size_t *count)
{
	return g_slots[I]->enumerate(paths, length, count);
}

template<int I>
DeviceIoRet connectTrampoline(const char *path, _deviceContext *ctx, void **transport)
{
	return g_slots[I]->connect(path, ctx, transport);
}

// The context is dropped; only the transport reaches disconnect.
template<int I>
DeviceIoRet disconnectTrampoline(void *transport, _deviceContext *)
{
	return g_slots[I]->disconnect(transport);
}

// Shared by every simulated kind as the send entry; it always refuses.
DeviceIoRet sendNothing(void *, _deviceContext *, const unsigned char *, size_t, unsigned char *,
			size_t *)
{
	return DEVIO_CALL_NOT_SUPPORTED;
}

template<int I>
DevFuncList funcsFor()
{
	// The list's final entry is left null.
	return DevFuncList{ &enumTrampoline<I>, &connectTrampoline<I>, &disconnectTrampoline<I>,
			    &sendNothing, nullptr };
}

// Maps a runtime slot to its compile-time instantiation; the default covers 3, the only other
// value slot_ can hold here.
DevFuncList funcsOf(int slot)
{
	switch (slot) {
	case 0:
		return funcsFor<0>();
	case 1:
		return funcsFor<1>();
	case 2:
		return funcsFor<2>();
	default:
		return funcsFor<3>();
	}
}

} /* namespace */

// slot_ starts at -1 so that a full table shows up after the search.
SimDeviceKind::SimDeviceKind(uint32_t code) : code_(code), slot_(-1)
{
	for (int i = 0; i < kSlots; ++i) {
		if (!g_slots[i]) {
			slot_ = i;
			g_slots[i] = this;
			break;
		}
	}
	if (slot_ < 0)
		throw std::runtime_error("too many simulated device kinds");
	const DevFuncList funcs = funcsOf(slot_);
	// The result is kept so that the destructor unregisters only a code this object added; a
	// failed registration does not throw.
	registered_ = DeviceIo_AddUserDeviceType(code_, &funcs);
}

SimDeviceKind::~SimDeviceKind()
{
	if (registered_ == DEVIO_OK)
		DeviceIo_DeleteUserDeviceType(code_);
	// Frees transports that were never disconnected, so none outlives its kind.
	for (void *transport : open_)
		delete static_cast<SimTransport *>(transport);
	// Frees the slot for a later instance; from here on a call through this slot's trampolines
	// would read a null pointer.
	g_slots[slot_] = nullptr;
}

// A multiset, because one path can be connected more than once, each time with its own handle.
std::multiset<std::string> SimDeviceKind::openPaths() const
{
	std::multiset<std::string> paths;
	for (void *transport : open_)
		paths.insert(static_cast<SimTransport *>(transport)->path);
	return paths;
}

// Packs the paths back to back. For "a" and "bc", 2 + 3 = 5 bytes are needed: with *length 4 the
// second check (2 + 2 + 1 > 4) returns DEVIO_BUFFER_TOO_SMALL, leaving "a\0" copied and *length
// and *count unchanged; with 5 it writes "a\0bc\0" and sets 5 and 2. An empty list sets both to 0.
DeviceIoRet SimDeviceKind::enumerate(char *paths, size_t *length, size_t *count)
{
	size_t used = 0;
	for (const std::string &path : paths_) {
		if (used + path.size() + 1 > *length)
			return DEVIO_BUFFER_TOO_SMALL;
		std::memcpy(paths + used, path.c_str(), path.size() + 1);
		used += path.size() + 1;
	}
	*length = used;
	*count = paths_.size();
	return DEVIO_OK;
}

// Counts and records the context before the forced-failure check, so a failing connect still
// appears in connects() and lastConnectContext().
DeviceIoRet SimDeviceKind::connect(const char *path, _deviceContext *ctx, void **transport)
{
	++connects_;
	lastConnectContextNull_ = ctx == nullptr;
	if (ctx)
		lastConnectContext_ = *ctx;
	if (connectResult_ != DEVIO_OK)
		return connectResult_;
	// Owned by open_ until disconnect or the destructor deletes it.
	auto *made = new SimTransport{ path };
	open_.insert(made);
	*transport = made;
	return DEVIO_OK;
}

DeviceIoRet SimDeviceKind::disconnect(void *transport)
{
	// Counted before the forced-failure check; a forced failure leaves the transport open and
	// still owned here.
	++disconnects_;
	if (disconnectResult_ != DEVIO_OK)
		return disconnectResult_;
	// A handle not made by this kind, or one already closed, is rejected without being freed.
	if (open_.erase(transport) != 1)
		return DEVIO_ARGUMENTBAD;
	delete static_cast<SimTransport *>(transport);
	return DEVIO_OK;
}

} /* namespace facade_test */
