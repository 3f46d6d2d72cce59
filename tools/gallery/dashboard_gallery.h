#pragma once

#include <QString>

// The home dashboard's tiles on a board of their own (the client's home page lays them out once
// it exists), over a local workspace whose server plays the hosted figures functions, with
// pending actions seeded.
namespace dashboard_gallery {

// Every body loaded, loading, failed and empty, light and dark, at 940 and 1280 wide, and the
// key-metrics checklist, as PNG files in `folder`.
int renderAll(const QString &folder);
// The loaded board in a window, to click through (BRISKO_DASHBOARD_STATE picks another state).
int runWindow();

} // namespace dashboard_gallery
