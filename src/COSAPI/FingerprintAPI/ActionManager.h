/* One-shot actions after a delay (the match-on-chip modules' LED hooks).
 *
 * Each scheduled action gets a detached thread that sleeps in 200 ms steps
 * (through the clock seam) until its deadline and then runs the action,
 * unless a later scheduling call has cancelled it: scheduling cancels every
 * action still pending, so at most the most recent one runs. A cancelled
 * thread still sleeps until its own deadline, then ends without running.
 *
 * The pending map is only touched under the manager's lock, and a thread
 * runs an action only when the map still holds its own context under its
 * id (an id drawn again after a cancel belongs to the newer action). */
#ifndef COSAPI_FINGERPRINTAPI_ACTIONMANAGER_H
#define COSAPI_FINGERPRINTAPI_ACTIONMANAGER_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "COSAPI/COSRet.h"

class ActionManager
{
public:
	enum ActionType : uint32_t {
		ACTION_START = 1,
		ACTION_STOP = 2,
	};

	using Action = std::function<void()>;
	/* Draws one action id; false when no id could be drawn. */
	using IdSource = std::function<bool(uint32_t &id)>;

	/* Length of one sleep step of a delay thread. */
	static constexpr uint64_t kStepMs = 200;
	/* Ids lie in 0..kMaxId. */
	static constexpr uint32_t kMaxId = 0x7FFFFFFF;

	struct ActionContext {
		ActionContext(ActionType actionType, Action fn)
			: type(actionType), action(std::move(fn))
		{
		}
		ActionType type;
		Action action;
	};

	/* The process-wide manager, made on first use and never destroyed
	 * (detached delay threads may outlive every other object). */
	static ActionManager &instance();

	/* Ids from the OS random generator. */
	ActionManager();
	/* Ids from the given source (tests script collisions). */
	explicit ActionManager(IdSource ids);
	/* Cancels what is pending; the owner must let running delay threads
	 * end first (liveThreads() == 0). */
	~ActionManager();

	ActionManager(const ActionManager &) = delete;
	ActionManager &operator=(const ActionManager &) = delete;

	/* Cancels every pending action and schedules this one; writes its id.
	 * ARGUMENTBAD for a type other than 1 or 2 (nothing cancelled);
	 * CRYPTO_FAIL when no id could be drawn and HOST_MEMORY when the delay
	 * thread could not be started (the earlier actions stay cancelled). */
	COSRet start_new_action(uint32_t type, uint64_t delayMs, Action action, uint32_t &id);

	bool isPending(uint32_t id) const;
	size_t pendingCount() const;
	/* Delay threads that have not yet ended. */
	size_t liveThreads() const { return live_.load(); }

private:
	void delayThread(std::shared_ptr<ActionContext> context, uint64_t delayMs, uint32_t id);

	IdSource ids_;
	mutable std::recursive_mutex mutex_;
	std::map<uint32_t, std::shared_ptr<ActionContext>> pending_;
	std::atomic<size_t> live_{ 0 };
};

#endif
