#pragma once

#include <QString>
#include <QStringList>

// The typefaces the program ships in its data folder, registered once at start.
namespace BundledFonts {

inline const QString sansFamily = QStringLiteral("Plus Jakarta Sans");
inline const QString monoFamily = QStringLiteral("JetBrains Mono");
inline const QString iconFamily = QStringLiteral("lucide");

struct Result {
    QStringList families; // every family that registered
    QStringList failed;   // files that could not be loaded
};

// Starts the system's font configuration loading (on Linux, fontconfig reading its settings and
// its caches, which any first text pays) on a thread of its own, so that it runs while the
// application object is made. Callable before the application object; registerAll() waits for it.
void prepareInBackground();

// Registers every font under <dataDir>/fonts and the icon font under <dataDir>/icons.
// Safe to call more than once; later calls return the first result. After registerInBackground()
// it waits for that registration and returns its result.
Result registerAll(const QString &dataDir);

// Starts registerAll()'s work on a worker (the font database is thread-safe), so that it runs
// beside the event loop's first turns. Call after the application object; nothing may lay out or
// draw text until registerAll() has returned, or it would be set in a fallback face.
void registerInBackground(const QString &dataDir);

} // namespace BundledFonts
