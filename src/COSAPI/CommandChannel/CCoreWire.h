/* Wire constants of the secure-element channel (TF card and block disk). */
#ifndef COSAPI_COMMANDCHANNEL_CCOREWIRE_H
#define COSAPI_COMMANDCHANNEL_CCOREWIRE_H

#include <cstddef>

namespace cosapi::ccorewire {

/* Bound of one framed request and of one reply. */
constexpr size_t kExchangeBufferSize = 102400;

} /* namespace cosapi::ccorewire */

#endif
