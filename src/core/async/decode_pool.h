#pragma once

#include <QThreadPool>

// The pool pictures are decoded and scaled on, beside Qt's shared pool rather than in it. The
// raster painter splits a large fill, blend or image draw of the UI thread over the shared pool
// and waits for the parts: with a screen of thumbnails decoding there, every part queued behind a
// decode and the window's frame waited for pictures it did not draw.
QThreadPool &decodePool();
