#pragma once

#include <QString>
#include <QCoroTask>

#include <optional>

// Small per-user JSON stores of text values ("shell", "analytics") in the application-support
// folder. Every read reads the file and every write rewrites it whole, atomically. Failures never
// reach the caller: they are logged with the "[local_store] " prefix and reads fall back.
namespace local_store {

QCoro::Task<std::optional<QString>> read(QString store, QString key);
QCoro::Task<> write(QString store, QString key, QString value);

// Synchronous forms of the above for callers outside a coroutine (start-up, tests).
std::optional<QString> readNow(const QString &store, const QString &key);
void writeNow(const QString &store, const QString &key, const QString &value);

// The file that holds a store, or none without a support folder. Does not log.
std::optional<QString> filePath(const QString &store);

} // namespace local_store

class LocalStore {
public:
    explicit LocalStore(QString name) : m_name(std::move(name)) {}

    const QString &name() const { return m_name; }

    QCoro::Task<std::optional<QString>> read(QString key) const;
    // True for exactly "true", false for exactly "false", the fallback otherwise.
    QCoro::Task<bool> readBool(QString key, bool fallback) const;
    QCoro::Task<> write(QString key, QString value) const;
    QCoro::Task<> writeBool(QString key, bool value) const;

    static bool parseBool(const std::optional<QString> &stored, bool fallback);

private:
    QString m_name;
};
