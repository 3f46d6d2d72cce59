#pragma once

#include <QDateTime>

#include <functional>
#include <QString>
#include <QVariantMap>

namespace cloud { class Firestore; }

// The home dashboard's tiles on a board of their own (the client's home page lays them out once
// it exists), over a local workspace whose server plays the hosted figures functions, with
// pending actions seeded.
namespace dashboard_gallery {

// Runs the event loop (and deferred deletions) until `done` holds or `ms` pass.
void wait(const std::function<bool()> &done, int ms);

// The fixture the gallery plays: 90 days of three platforms ending yesterday (Meta's cost per
// conversion jumps in the last week), a change history, top creatives and four pending actions
// of client p1.
QVariantMap seriesOf(const QDate &today);
QVariantMap changesOf(const QDateTime &now);
QVariantMap creativesOf();
void seedActions(cloud::Firestore &db);

// Every body loaded, loading, failed and empty, light and dark, at 940 and 1280 wide, and the
// key-metrics checklist, as PNG files in `folder`.
int renderAll(const QString &folder);
// The loaded board in a window, to click through (BRISKO_DASHBOARD_STATE picks another state).
int runWindow();

} // namespace dashboard_gallery
