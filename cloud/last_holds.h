#pragma once

// Freeing a large result (a query of a hundred thousand documents, a function's reply of millions
// of values) holds the freeing thread for a good part of a second. Where such a result is handed
// to code that lets go of it wherever it likes (the window's thread), the one who made it keeps a
// hold of its own here: the last of the other holds then frees nothing, and what the result holds
// is let go of on a thread of its own once no other hold is left.

#include <QtGlobal>

#include <functional>

namespace cloud {

namespace last_holds {
// `onlyHoldLeft` tells whether the hold it captures is the only one left; destroying it lets go.
void keep(std::function<bool()> onlyHoldLeft);
} // namespace last_holds

// Holds `container` (an implicitly shared Qt container) until every other hold on it is gone,
// then lets go of it on the keeper's thread. It looks 50 ms after a hold is taken, then at
// doubling intervals up to two seconds. A container held here is shared: changing it through
// another hold copies it first, as it would while the value it came from lives.
template <typename Container>
void releaseOnceLetGo(Container container)
{
    last_holds::keep([held = std::move(container)] { return held.isDetached(); });
}

// A query result of this many documents or more has each document's path and data kept through
// last_holds::keep until its snapshots have all gone: freeing one takes a few milliseconds of the
// freeing thread per thousand documents.
constexpr qsizetype kManyDocuments = 4096;

// How many holds wait for the others to go (tests, benchmarks).
qsizetype heldUntilLetGo();

} // namespace cloud
