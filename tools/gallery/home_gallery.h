#pragma once

#include <QString>

// The client's home page over a local workspace: offline (the figures refused as this workspace
// refuses them), with the hosted service's fixture playing the figures functions (and campaigns,
// pending actions and a Meta account to reconnect seeded), and with an empty series.
namespace home_gallery {

// The page in each state at 940 and 1280 wide, light and dark, with a long client name; edit
// mode, each step of the widget picker, the goals editor and the change history; PNG files in
// `folder`.
int renderAll(const QString &folder);
// The page with the fixture in a window, to click through.
int runWindow();

} // namespace home_gallery
