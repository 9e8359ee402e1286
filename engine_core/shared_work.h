#pragma once
// Independent work items shared among threads.
//
// Every item writes only its own part of the result, so what the items
// compute does not depend on how many threads ran them or on which thread
// took which item. Sums that span items are formed per item and added by the
// caller in item order afterwards; the results then stay the same, bit for
// bit, whatever the thread count.

#include <functional>

namespace marl {

// Runs body(item) for item = 0..count - 1 on up to `threads` threads, the
// calling one included; the items are handed out one at a time. A thread
// that cannot be started leaves its items to the others. An exception of
// body stops the handing out; the first one is rethrown once every thread
// has stopped.
void forEachItem(int count, int threads, const std::function<void(int)>& body);

}  // namespace marl
