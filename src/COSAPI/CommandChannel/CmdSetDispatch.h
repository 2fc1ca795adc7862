/* The framings' choice of handler by set name: each case names a set type
 * and what to do with a set of that type. The set goes to the first case
 * whose type carries its name; a set whose object is not of the type its
 * name says, or a name no case takes, is CMDSET_NOT_SUPPORT. */
#ifndef COSAPI_COMMANDCHANNEL_CMDSETDISPATCH_H
#define COSAPI_COMMANDCHANNEL_CMDSETDISPATCH_H

#include <utility>

#include "COSAPI/COSRet.h"
#include "COSAPI/CommandChannel/CmdSet.h"

namespace cosapi {
namespace cmdset {

template<typename Set, typename Handler>
struct Case {
	Handler handler;
};

/* handler(Set *) for a reply, handler(const Set *) for a request. */
template<typename Set, typename Handler>
Case<Set, Handler> on(Handler handler)
{
	return Case<Set, Handler>{ std::move(handler) };
}

template<typename AnySet>
COSRet dispatch(AnySet &)
{
	return COS_CMDSET_NOT_SUPPORT;
}

template<typename AnySet, typename Set, typename Handler, typename... Rest>
COSRet dispatch(AnySet &set, const Case<Set, Handler> &first, const Rest &...rest)
{
	if (set.getName() == Set::kName) {
		auto *typed = set.template as<Set>();
		return typed ? first.handler(typed) : COS_CMDSET_NOT_SUPPORT;
	}
	return dispatch(set, rest...);
}

} /* namespace cmdset */
} /* namespace cosapi */

#endif
