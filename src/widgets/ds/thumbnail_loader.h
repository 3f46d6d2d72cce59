#pragma once

#include "src/core/net/safe_url.h"

#include <QCoroTask>
#include <QImage>
#include <QString>

#include <optional>

class QNetworkAccessManager;

// Pictures shown from addresses that come with the data (creative thumbnails, generated
// outputs): fetched through the safe fetch (https or the workspace's own origin, with a time-out
// and byte and pixel caps) by one network client, and kept decoded in a small in-memory cache
// by address, so a thumbnail scrolled back into view or shown twice downloads once. Nothing is
// written to disk. A refused or failed address gives an error; the caller shows its placeholder.
namespace thumbnail_loader {

// The decoded picture of an address loaded before, while the cache still holds it.
std::optional<QImage> cached(const QString &address);

// Loads the address (or answers from the cache). Parameters by value: a coroutine.
QCoro::Task<safe_url::ImageFetchResult> load(QString address);

// Whether an address is one the loader would fetch at all (a refused one fails at once).
bool canLoad(const QString &address);

// The shared network client (created on first use, ends with the application).
QNetworkAccessManager &client();

// Forgets every cached picture (tests, and a workspace switch).
void clear();

} // namespace thumbnail_loader
