/*
 * Schedules delayed one-shot actions. start_new_action clears the pending map under the recursive
 * lock, draws an unused id and starts a detached delayThread that holds a shared context. It then
 * records that context under the id. After its deadline the thread removes and runs the action
 * only if the map still holds that same context object. live_ counts each thread from just before
 * it starts until after it has released its context.
 */
#include "COSAPI/FingerprintAPI/ActionManager.h"

#include <openssl/rand.h>

#include <system_error>
#include <thread>

#include "COSAPI/DeviceIo/CommUtility/Seams.h"

namespace {

bool randomId(uint32_t &id)
{
	unsigned char bytes[4];
	if (RAND_bytes(bytes, sizeof(bytes)) != 1)
		return false;
	// The four random bytes are packed big-endian and masked to 31 bits, so every drawn id lies in
	// 0..kMaxId.
	id = ((static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
	      (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3]) &
	     ActionManager::kMaxId;
	return true;
}

} /* namespace */

ActionManager &ActionManager::instance()
{
	static ActionManager *manager = new ActionManager();
	return *manager;
}

ActionManager::ActionManager() : ids_(randomId)
{
}

ActionManager::ActionManager(IdSource ids) : ids_(std::move(ids))
{
}

ActionManager::~ActionManager()
{
	std::lock_guard<std::recursive_mutex> lock(mutex_);
	pending_.clear();
}

COSRet ActionManager::start_new_action(uint32_t type, uint64_t delayMs, Action action,
				       uint32_t &id)
{
	if (type != ACTION_START && type != ACTION_STOP)
		return COS_ARGUMENTBAD;

	std::lock_guard<std::recursive_mutex> lock(mutex_);
	pending_.clear();

	uint32_t drawn = 0;
	do {
		if (!ids_ || !ids_(drawn))
			return COS_CRYPTO_FAIL;
		// Masking again here keeps ids from an injected source in range too.
		drawn &= kMaxId;
	} while (pending_.count(drawn) != 0);

	auto context =
		std::make_shared<ActionContext>(static_cast<ActionType>(type), std::move(action));
	// The thread is counted before it exists, so liveThreads() cannot miss a started thread. The
	// count is undone if the thread cannot be created.
	live_.fetch_add(1);
	try {
		std::thread(&ActionManager::delayThread, this, context, delayMs, drawn).detach();
	} catch (const std::system_error &) {
		live_.fetch_sub(1);
		return COS_HOST_MEMORY;
	}
	// The context is stored after the thread starts. The thread cannot look it up any earlier,
	// because this call still holds the lock it needs.
	pending_[drawn] = std::move(context);
	id = drawn;
	return COS_OK;
}

bool ActionManager::isPending(uint32_t id) const
{
	std::lock_guard<std::recursive_mutex> lock(mutex_);
	return pending_.count(id) != 0;
}

size_t ActionManager::pendingCount() const
{
	std::lock_guard<std::recursive_mutex> lock(mutex_);
	return pending_.size();
}

void ActionManager::delayThread(std::shared_ptr<ActionContext> context, uint64_t delayMs,
				uint32_t id)
{
	const uint64_t deadline = cosapi::seam::clock().nowMs() + delayMs;
	// The thread always sleeps at least one step, so a delay of 0 still waits 200 ms.
	do {
		cosapi::seam::clock().sleepUs(kStepMs * 1000);
	} while (cosapi::seam::clock().nowMs() < deadline);

	bool mine = false;
	{
		std::lock_guard<std::recursive_mutex> lock(mutex_);
		auto it = pending_.find(id);
		if (it != pending_.end() && it->second == context) {
			mine = true;
			pending_.erase(it);
		}
	}
	// The action runs after the lock has been released.
	if (mine && (context->type == ACTION_START || context->type == ACTION_STOP) &&
	    context->action)
		context->action();

	/* The action's captures go before the thread counts as ended. */
	context.reset();
	live_.fetch_sub(1);
}
