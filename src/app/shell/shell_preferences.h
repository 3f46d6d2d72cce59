#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QCoroTask>

#include <memory>
#include <optional>
#include <utility>

class ShellController;
class ThemeController;

// Where the shell's preferences live: the local store "shell" unless a test passes another.
class ShellPreferenceStore {
public:
    using Entries = QList<std::pair<QString, QString>>;
    virtual ~ShellPreferenceStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Stores every entry as one step.
    virtual QCoro::Task<> write(Entries entries) = 0;

    static std::shared_ptr<ShellPreferenceStore> local();
};

// Keeps the client rail's collapsed state and width and the theme mode across restarts. Only
// the user's own choices are stored: never a rail state that a window width forced, and
// nothing while the rail is being dragged. Writes go one at a time; changes that arrive while
// one runs are merged into the next, so a drag costs one write.
class ShellPreferences : public QObject {
    Q_OBJECT
public:
    ShellPreferences(ShellController &shell, ThemeController &theme,
                     std::shared_ptr<ShellPreferenceStore> store = ShellPreferenceStore::local(),
                     QObject *parent = nullptr);
    ~ShellPreferences() override;

    // Restores what is stored, then follows both controllers. Safe to leave un-awaited.
    QCoro::Task<> start();
    // Stops following both controllers; writes already asked for still finish.
    void dispose();

    bool isStarted() const { return m_started; }
    // A write is running or waiting.
    bool isWriting() const { return m_writing; }

    static QString widthText(qreal width);

signals:
    // Emitted when the queue of writes has drained.
    void writesSettled();

private:
    void onShellChanged();
    void onThemeChanged();
    void enqueue(ShellPreferenceStore::Entries entries);
    QCoro::Task<> drain();

    ShellController &m_shell;
    ThemeController &m_theme;
    std::shared_ptr<ShellPreferenceStore> m_store;
    bool m_started = false;
    bool m_disposed = false;
    bool m_writing = false;
    bool m_lastCollapsed = false;
    qreal m_lastWidth = 0;
    QString m_lastTheme;
    ShellPreferenceStore::Entries m_pending;
};
