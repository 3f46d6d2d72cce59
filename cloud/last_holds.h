#pragma once

// Freeing a large result (a query of a hundred thousand documents, a function's reply of millions
// of values) holds the freeing thread for a good part of a second. Where such a result is handed
// to code that lets go of it wherever it likes (the window's thread), the one who made it keeps a
// hold of its own here: the last of the other holds then frees nothing, and what the result holds
// is let go of on a thread of its own once no other hold is left. A list's values go a slice at a
// time with a pause between slices, and its own block (32 bytes a value: 500 MB for 16 million)
// goes back to the system in slices (cloud/memory_slices.h), so that other threads are never held
// up for the whole of it.

#include "cloud/memory_slices.h"

#include <QList>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <utility>

namespace cloud {

namespace last_holds {

// A hold the keeper keeps until it is the only one left on what it holds.
class Hold {
public:
    virtual ~Hold() = default;
    virtual bool onlyHoldLeft() const = 0;
    // Lets go of what it holds, on the keeper's thread, before the hold itself is destroyed.
    virtual void letGo() {}
};

void keep(std::unique_ptr<Hold> hold);
// `onlyHoldLeft` tells whether the hold it captures is the only one left; destroying it lets go.
void keep(std::function<bool()> onlyHoldLeft);

// Called between slices of letting go: once the keeper has worked for a slice's time, it pauses
// for a moment, so that a thread waiting for the allocator's locks (which freeing takes and
// takes again, faster than a waiting thread wakes) gets them.
class Pacer {
public:
    Pacer();
    void step();

private:
    qint64 m_since = 0;
};

// Values let go of between two looks at the pacer.
inline constexpr qsizetype kValuesASlice = 512;

// A list held nowhere else: its values go first, a slice at a time from its end, then its block's
// pages in slices, and then the block itself, which by then costs next to nothing to free.
template <typename T>
void letGoOf(QList<T> &list)
{
    // Where its values lie: inside the block, whatever room the block has around them.
    const T *values = list.constData();
    const std::size_t bytes = std::size_t(list.size()) * sizeof(T);
    const bool keepsItsBlock = list.isDetached(); // clearing a shared list would take a new block
    if (keepsItsBlock) {
        Pacer pacer;
        while (list.size() > kValuesASlice) {
            list.erase(list.cend() - kValuesASlice, list.cend());
            pacer.step();
        }
    }
    list.clear();
    if (keepsItsBlock && bytes >= 2 * memory_slices::kSlice)
        memory_slices::discard(const_cast<T *>(values), bytes);
}
// Anything else is freed as it is.
template <typename Container>
void letGoOf(Container &)
{
}

template <typename Container, typename OnlyHoldLeft>
class HoldOf final : public Hold {
public:
    HoldOf(Container container, OnlyHoldLeft onlyHoldLeft)
        : m_held(std::move(container)), m_onlyHoldLeft(std::move(onlyHoldLeft))
    {
    }
    bool onlyHoldLeft() const override { return m_onlyHoldLeft(m_held); }
    void letGo() override { letGoOf(m_held); }

private:
    Container m_held;
    OnlyHoldLeft m_onlyHoldLeft;
};

// Holds `container` until `onlyHoldLeft(container)`, then lets go of it on the keeper's thread.
template <typename Container, typename OnlyHoldLeft>
void keep(Container container, OnlyHoldLeft onlyHoldLeft)
{
    keep(std::make_unique<HoldOf<Container, OnlyHoldLeft>>(std::move(container), std::move(onlyHoldLeft)));
}

} // namespace last_holds

// Holds `container` (an implicitly shared Qt container) until every other hold on it is gone,
// then lets go of it on the keeper's thread. It looks 50 ms after a hold is taken, then at
// doubling intervals up to two seconds. A container held here is shared: changing it through
// another hold copies it first, as it would while the value it came from lives.
template <typename Container>
void releaseOnceLetGo(Container container)
{
    last_holds::keep(std::move(container), [](const Container &held) { return held.isDetached(); });
}

// A query result of this many documents or more has each document's path and data kept through
// last_holds::keep until its snapshots have all gone: freeing one takes a few milliseconds of the
// freeing thread per thousand documents.
constexpr qsizetype kManyDocuments = 4096;

// How many holds wait for the others to go or are being let go of (tests, benchmarks).
qsizetype heldUntilLetGo();

} // namespace cloud
