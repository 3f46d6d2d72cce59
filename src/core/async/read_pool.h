#pragma once

#include <QThreadPool>

// The pool a large account's documents are read and made into rows on, beside Qt's shared pool
// rather than in it. The raster painter splits a large fill, blend or image draw of the UI thread
// over the shared pool and waits for the parts: with pages of an account being read there, every
// part queued behind a read and the window's frame waited for rows it did not draw.
QThreadPool &readPool();
