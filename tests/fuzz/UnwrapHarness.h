/* Feeds one received reply through a framing's unwrap for each reply set
 * the framing takes: plain and with the channel key armed, into sets with
 * and without a response buffer. An accepted reply never delivers more
 * bytes than arrived (sets that keep their reply elsewhere leave the
 * buffer's length at its capacity). */
#ifndef TESTS_FUZZ_UNWRAPHARNESS_H
#define TESTS_FUZZ_UNWRAPHARNESS_H

#include <functional>
#include <memory>
#include <vector>

#include "COSAPI/COSRet.h"
#include "COSAPI/CommandChannel/CmdCryptParam.h"
#include "COSAPI/CommandChannel/CmdProtocal.h"
#include "COSAPI/CommandChannel/CmdSet.h"
#include "COSAPI/CommandChannel/ProtocalParam.h"
#include "FuzzInput.h"

namespace fuzzsupport {

using MakeSet = std::function<std::unique_ptr<CmdSet>()>;

template<typename T>
MakeSet replySet()
{
	return [] { return std::make_unique<T>(); };
}

class UnwrapHarness
{
public:
	/* The sets are made once: a fresh 100 KiB response buffer per run
	 * would cost more than the parsing under the sanitizer. */
	UnwrapHarness(CmdProtocal &framing, ProtocalParam *param, const std::vector<MakeSet> &sets)
		: framing_(framing), param_(param)
	{
		armKey(key_);
		for (const MakeSet &make : sets) {
			buffered_.push_back(make());
			bare_.push_back(make());
		}
	}

	void feed(const uint8_t *data, size_t size)
	{
		const ExactCopy in(data, size);
		const CmdCryptParam *keys[] = { nullptr, &key_ };
		for (const CmdCryptParam *key : keys) {
			for (const std::unique_ptr<CmdSet> &set : buffered_) {
				set->resetInData();
				const COSRet ret =
					framing_.unwrapCmd(key, param_, in.data(), in.size(), set.get());
				const size_t delivered = set->getResponseLength();
				if (ret == COS_OK)
					require(delivered <= size ||
						delivered == CmdSet::kResponseCapacity);
			}
			for (const std::unique_ptr<CmdSet> &set : bare_)
				framing_.unwrapCmd(key, param_, in.data(), in.size(), set.get());
		}
	}

private:
	CmdProtocal &framing_;
	ProtocalParam *param_;
	CmdCryptParam key_;
	std::vector<std::unique_ptr<CmdSet>> buffered_;
	std::vector<std::unique_ptr<CmdSet>> bare_;
};

} /* namespace fuzzsupport */

#endif
