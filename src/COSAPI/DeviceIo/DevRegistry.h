/* The device-kind registry: 128 slots, each a kind code (0 = free) and the
 * entry points of the transport that serves the kind. Slots 0..111 hold the
 * built-in kinds in a fixed order, slots 112..127 start free. A user kind
 * may take a free slot, or replace the entry points of a built-in kind in
 * slots 32..111; deleting it restores the built-in ones. */
#ifndef COSAPI_DEVICEIO_DEVREGISTRY_H
#define COSAPI_DEVICEIO_DEVREGISTRY_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "COSAPI/DeviceIo/DeviceIo.h"

extern "C" {
/* The serial kind (code 20); its entry points are the serial transport's. */
extern const DevFuncList g_SerailComm_FuncList;
}

namespace cosapi {
namespace deviceio {

class DevRegistry
{
public:
	static constexpr size_t kSlots = DEVIO_REGISTRY_SLOTS;
	static constexpr size_t kBuiltinKinds = 112;
	/* User kinds live in slots kFirstUserSlot..kSlots-1. */
	static constexpr size_t kFirstUserSlot = 32;

	/* A slot as enumeration and connect use it: a copy, so that a kind
	 * deleted meanwhile leaves no dangling entry points. */
	struct Slot {
		uint32_t code = 0;
		bool hasFuncs = false;
		DevFuncList funcs{};
	};

	static DevRegistry &instance();

	std::array<Slot, kSlots> snapshot() const;
	/* The first slot with the code; false when there is none. */
	bool find(uint32_t code, Slot &slot) const;

	DeviceIoRet addUserKind(uint32_t code, const DevFuncList *funcs);
	DeviceIoRet getUserKind(uint32_t code, DevFuncList *out) const;
	DeviceIoRet deleteUserKind(uint32_t code);

	/* The slot's code and entry-point list as they stand (inspection). */
	uint32_t code(size_t slot) const;
	const DevFuncList *funcs(size_t slot) const;

	/* For tests only: the entry points of a built-in kind below the user
	 * slots are replaced by a copy of funcs, or put back when funcs is
	 * null, so a walk over the registry need not scan real buses. The
	 * kind's code stays; user kinds still cannot take it. */
	DeviceIoRet standInBelowUserSlots(size_t slot, const DevFuncList *funcs);

private:
	DevRegistry();
	DevRegistry(const DevRegistry &) = delete;
	DevRegistry &operator=(const DevRegistry &) = delete;

	/* Slot in kFirstUserSlot.. with the code, or kSlots. */
	size_t findUserSlotLocked(uint32_t code) const;

	mutable std::mutex mutex_;
	uint32_t g_DevTypeList[kSlots];
	const DevFuncList *g_DevFuncLists[kSlots];
	/* Copies of user entry points; a slot whose list is built in has none. */
	std::unique_ptr<DevFuncList> userLists_[kSlots];
};

} /* namespace deviceio */
} /* namespace cosapi */

#endif
