#pragma once

#include "src/core/net/safe_url.h"

#include <QCoroTask>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

class QNetworkAccessManager;

// Pictures shown from addresses that come with the data (creative thumbnails, generated
// outputs): fetched through the safe fetch (https or the workspace's own origin, with a time-out
// and byte and pixel caps) by one network client, and kept decoded in a small in-memory cache
// by address, so a thumbnail scrolled back into view or shown twice downloads once. Nothing is
// written to disk. A refused or failed address gives an error; the caller shows its placeholder.
//
// Pictures decode on a worker thread, never on the UI thread. A caller that shows a picture in a
// box of known size (a grid tile, a chip) passes that box in device pixels: the picture is then
// decoded straight at about the size that covers the box and cached at that size, so a grid of
// hundreds of thumbnails holds tiles, not full-size pictures. Any grid or tile view can use it.
namespace thumbnail_loader {

// The decoded picture of an address loaded before for the same box (none: full size), while the
// cache still holds it.
std::optional<QImage> cached(const QString &address, QSize box = {});

// Loads the address (or answers from the cache), decoded to cover `box` when it is set.
// Parameters by value: a coroutine.
QCoro::Task<safe_url::ImageFetchResult> load(QString address, QSize box = {});

// Whether an address is one the loader would fetch at all (a refused one fails at once).
bool canLoad(const QString &address);

// The shared network client (created on first use, ends with the application).
QNetworkAccessManager &client();

// Forgets every cached picture (tests, and a workspace switch).
void clear();

} // namespace thumbnail_loader
