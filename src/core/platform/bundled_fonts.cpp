#include "src/core/platform/bundled_fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QLibrary>

#include <mutex>
#include <optional>
#include <thread>

namespace BundledFonts {
namespace {

// The preparation's thread, joined before the fonts are registered (or when the process ends).
std::jthread &preparation()
{
    static std::jthread thread;
    return thread;
}

} // namespace

void prepareInBackground()
{
#ifdef Q_OS_LINUX
    std::jthread &thread = preparation();
    if (thread.joinable())
        return;
    // The toolkit's font database calls the same initialisation first thing; done already, it
    // returns at once. fontconfig is loaded with the toolkit, so this loads nothing new.
    thread = std::jthread([] {
        using Init = int (*)();
        if (const auto init = reinterpret_cast<Init>(QLibrary::resolve(QStringLiteral("fontconfig"), 1, "FcInit")))
            init();
    });
#endif
}

namespace {

Result registerNow(const QString &dataDir)
{
    if (std::jthread &preparing = preparation(); preparing.joinable())
        preparing.join();

    Result result;
    QStringList files;
    const QDir fonts(QDir(dataDir).filePath(QStringLiteral("fonts")));
    for (const QString &name : fonts.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.woff2"),
                                                QStringLiteral("*.woff")}, QDir::Files, QDir::Name))
        files << fonts.filePath(name);
    files << QDir(dataDir).filePath(QStringLiteral("icons/lucide.ttf"));

    for (const QString &file : std::as_const(files)) {
        const int id = QFontDatabase::addApplicationFont(file);
        if (id < 0) {
            result.failed << file;
            qWarning().noquote() << QStringLiteral("[fonts] could not load ") + file;
            continue;
        }
        for (const QString &family : QFontDatabase::applicationFontFamilies(id))
            if (!result.families.contains(family))
                result.families << family;
    }
    return result;
}

// The registration, once: made here or on a worker that registerInBackground() started.
struct Registration {
    std::mutex mutex;
    std::optional<Result> result;
    std::jthread worker; // last: joined before the rest goes
};

Registration &registration()
{
    static Registration r;
    return r;
}

} // namespace

void registerInBackground(const QString &dataDir)
{
    Registration &r = registration();
    std::lock_guard lock(r.mutex);
    if (r.result || r.worker.joinable())
        return;
    r.worker = std::jthread([&r, dataDir] {
        Result result = registerNow(dataDir);
        std::lock_guard lock(r.mutex);
        r.result = std::move(result);
    });
}

Result registerAll(const QString &dataDir)
{
    Registration &r = registration();
    std::unique_lock lock(r.mutex);
    if (r.worker.joinable()) {
        std::jthread worker = std::move(r.worker);
        lock.unlock();
        worker.join();
        lock.lock();
    }
    if (!r.result)
        r.result = registerNow(dataDir);
    return *r.result;
}

} // namespace BundledFonts
