/*
 * Loads the rail's collapsed flag and width and the theme mode from a key-value store into the two
 * controllers, then writes later changes back. start() reads and applies the stored values,
 * records the resulting state as the baseline and only then connects to the controllers. The
 * change handlers compare against that baseline and pass differences to enqueue(), which merges
 * them by key into the pending list. drain() empties that list one batch at a time, with m_writing
 * ensuring a single writer.
 */
#include "src/app/shell/shell_preferences.h"

#include "src/app/shell/shell_controller.h"
#include "src/core/storage/local_store.h"
#include "src/design/theme/theme_controller.h"

#include <QLocale>
#include <QPointer>

#include <cmath>

namespace {

const QString kCollapsedKey = QStringLiteral("clientRailCollapsed");
const QString kWidthKey = QStringLiteral("clientRailWidth");
const QString kThemeKey = QStringLiteral("themeMode");

class LocalShellStore final : public ShellPreferenceStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        co_return co_await m_store.read(std::move(key));
    }
    QCoro::Task<> write(Entries entries) override
    {
        for (const auto &[key, value] : entries)
            co_await m_store.write(key, value);
    }

private:
    LocalStore m_store{QStringLiteral("shell")};
};

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

std::shared_ptr<ShellPreferenceStore> ShellPreferenceStore::local()
{
    return std::make_shared<LocalShellStore>();
}

ShellPreferences::ShellPreferences(ShellController &shell, ThemeController &theme,
                                   std::shared_ptr<ShellPreferenceStore> store, QObject *parent)
    : QObject(parent)
    , m_shell(shell)
    , m_theme(theme)
    , m_store(store ? std::move(store) : ShellPreferenceStore::local())
{
}

ShellPreferences::~ShellPreferences() = default;

QString ShellPreferences::widthText(qreal width)
{
    // Whole numbers keep a decimal part, so 248 becomes "248.0" while 250.5 stays "250.5". The
    // 1e15 bound keeps the cast within qint64 range.
    if (std::floor(width) == width && std::abs(width) < 1e15)
        return QString::number(static_cast<qint64>(width)) + QStringLiteral(".0");
    return QString::number(width, 'g', QLocale::FloatingPointShortest);
}

QCoro::Task<> ShellPreferences::start()
{
    if (m_started)
        co_return;
    // This object can be destroyed while a read is suspended, so each read is followed by a check
    // of the guard before any member is touched; the local copy keeps the store alive meanwhile.
    QPointer self(this);
    auto store = m_store;
    const std::optional<QString> collapsedText = co_await store->read(kCollapsedKey);
    if (!self || m_disposed)
        co_return;
    const std::optional<QString> widthText = co_await store->read(kWidthKey);
    if (!self || m_disposed)
        co_return;
    const std::optional<QString> themeText = co_await store->read(kThemeKey);
    if (!self || m_disposed)
        co_return;

    m_started = true;
    if (widthText) {
        bool ok = false;
        const double width = widthText->trimmed().toDouble(&ok);
        if (ok && std::isfinite(width))
            m_shell.restoreClientRailWidth(width);
    }
    if (LocalStore::parseBool(collapsedText, false))
        m_shell.hideClientRail();
    if (themeText) {
        if (const auto mode = themeModeFromWire(*themeText))
            m_theme.set(*mode);
    }

    // The baseline is read back from the controllers, not taken from the stored text, and set
    // before connecting, so restoring does not itself cause a write.
    m_lastCollapsed = m_shell.clientRailCollapsedByUser();
    m_lastWidth = m_shell.clientRailWidth();
    m_lastTheme = toWire(m_theme.mode());

    connect(&m_shell, &ShellController::changed, this, &ShellPreferences::onShellChanged);
    connect(&m_theme, &ThemeController::changed, this, &ShellPreferences::onThemeChanged);
}

void ShellPreferences::dispose()
{
    // Stops a start() still waiting on a read from applying values or connecting afterwards.
    m_disposed = true;
    disconnect(&m_shell, nullptr, this, nullptr);
    disconnect(&m_theme, nullptr, this, nullptr);
}

void ShellPreferences::onShellChanged()
{
    // The baseline stays untouched during a drag, so the first change signalled after it is
    // compared with the width before it: 248 dragged to 300 gives one entry, "300.0".
    if (m_shell.clientRailDragging())
        return;
    ShellPreferenceStore::Entries entries;
    const bool collapsed = m_shell.clientRailCollapsedByUser();
    if (collapsed != m_lastCollapsed) {
        m_lastCollapsed = collapsed;
        entries.append({kCollapsedKey, boolText(collapsed)});
    }
    const qreal width = m_shell.clientRailWidth();
    if (width != m_lastWidth) {
        m_lastWidth = width;
        entries.append({kWidthKey, widthText(width)});
    }
    if (!entries.isEmpty())
        enqueue(std::move(entries));
}

void ShellPreferences::onThemeChanged()
{
    const QString name = toWire(m_theme.mode());
    if (name == m_lastTheme)
        return;
    m_lastTheme = name;
    enqueue({{kThemeKey, name}});
}

void ShellPreferences::enqueue(ShellPreferenceStore::Entries entries)
{
    for (auto &entry : entries) {
        auto same = std::find_if(m_pending.begin(), m_pending.end(),
                                 [&entry](const auto &pending) { return pending.first == entry.first; });
        // A key already waiting takes the newer value: "260.0" then "300.0" queued during a write
        // stores only "300.0".
        if (same != m_pending.end())
            same->second = entry.second;
        else
            m_pending.append(std::move(entry));
    }
    if (!m_writing)
        drain();
}

QCoro::Task<> ShellPreferences::drain()
{
    QPointer self(this);
    auto store = m_store; // the store outlives a write that is still running
    m_writing = true;
    while (self && !m_pending.isEmpty()) {
        // The list is emptied before suspending, so changes arriving during the write collect for
        // the next pass.
        ShellPreferenceStore::Entries batch = std::exchange(m_pending, {});
        co_await store->write(std::move(batch));
    }
    if (!self)
        co_return;
    // Cleared before the signal, so a slot that causes another change can start a new drain.
    m_writing = false;
    emit writesSettled();
}
