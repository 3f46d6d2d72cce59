#pragma once

#include <QThreadPool>
#include <QVariant>

#include <utility>

// The pool large values are let go of on: one thread of its own, so freeing neither waits behind
// the shared pool's decoding nor holds up the painter, which splits large fills over the shared
// pool and waits for them.
QThreadPool &releasePool();

// Lets go of a large value (a file's bytes, its Base64 text, a request body) on releasePool().
// Freeing tens of megabytes hands their pages back to the system, which on a busy machine holds
// the freeing thread for tens of milliseconds: never the UI thread's business. Other references
// to the value stay valid; only the last one frees it.
// Pass the value moved in: releaseOnWorker(std::move(body)).
template <typename T>
void releaseOnWorker(T value)
{
    releasePool().start([held = std::move(value)]() mutable { T gone = std::move(held); });
}

// For a value handed to code that lets go of it wherever it likes (a server function's result on
// the window's thread): keeps a hold of its own on each of `containers` (lists and maps inside
// the value, each holding many values) and lets go of it on the keeper's thread once no other
// hold is left (cloud/last_holds.h). Whoever drops the value last then frees only what is not
// held there, and the millions of values of a large result go on that thread.
void releaseOnWorkerOnceLetGo(QVariantList containers);
