/*
 * Keeps each store as one JSON object in its own file and hands its values out as text. A read
 * goes from locate() through readAll() to textOf(); a write reads the whole object, changes one
 * key and replaces the file. Nothing is cached between calls, so a read sees what the last
 * completed write left on disk. The coroutine forms and the LocalStore class are thin layers over
 * readNow() and writeNow().
 */
#include "src/core/storage/local_store.h"

#include "src/core/platform/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSaveFile>

namespace local_store {
namespace {

struct Location {
    // Empty when there is no support folder; readAll() then yields an empty object and writeNow()
    // gives up.
    std::optional<QString> file;
};

Location locate(const QString &store)
{
    const AppPaths::SupportDir dir = AppPaths::supportDir();
    if (!dir.path) {
        qWarning().noquote() << QStringLiteral("[local_store] no support dir: ") + dir.error;
        return {};
    }
    return {QDir(*dir.path).filePath(store + QStringLiteral(".json"))};
}

QJsonObject readAll(const QString &store, const Location &where)
{
    // A store that was never written is a normal case, so it gives an empty object without a
    // warning.
    if (!where.file || !QFileInfo::exists(*where.file))
        return {};
    QFile file(*where.file);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << QStringLiteral("[local_store] unreadable ") + store
                                    + QStringLiteral(", resetting: ") + file.errorString();
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        qWarning().noquote() << QStringLiteral("[local_store] unreadable ") + store
                                    + QStringLiteral(", resetting: ") + parseError.errorString();
        // Returning an empty object is what makes this a reset: the next writeNow() starts from it
        // and saves its own key alone.
        return {};
    }
    // Valid JSON with another root, such as an array, counts as an empty store and is not logged.
    return doc.isObject() ? doc.object() : QJsonObject{};
}

std::optional<QString> textOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        const qint64 whole = static_cast<qint64>(d);
        if (static_cast<double>(whole) == d)
            return QString::number(whole);
        // A number with no fraction has already returned without a decimal point, 3.0 as "3". For
        // the rest, 17 significant digits are enough to read back the same double, so 0.1 becomes
        // "0.10000000000000001".
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Array:
    case QJsonValue::Object:
        return QString::fromUtf8(value.isArray()
                ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    // A stored null reads the same as a missing key, so callers get their fallback for both.
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> filePath(const QString &store)
{
    // Looks the folder up itself because locate() would log a warning when there is none.
    const AppPaths::SupportDir dir = AppPaths::supportDir();
    if (!dir.path)
        return std::nullopt;
    return QDir(*dir.path).filePath(store + QStringLiteral(".json"));
}

std::optional<QString> readNow(const QString &store, const QString &key)
{
    const QJsonObject content = readAll(store, locate(store));
    const auto it = content.constFind(key);
    if (it == content.constEnd())
        return std::nullopt;
    return textOf(*it);
}

void writeNow(const QString &store, const QString &key, const QString &value)
{
    QJsonObject content = readAll(store, locate(store));
    // Replaces an earlier value of the key and always stores a JSON string. The other keys keep
    // the JSON types they were read with.
    content.insert(key, value);

    // A second lookup, as the folder may have gone since the read.
    const Location where = locate(store);
    if (!where.file)
        return;

    const auto fail = [&store](const QString &why) {
        qWarning().noquote() << QStringLiteral("[local_store] write failed for ") + store
                                    + QStringLiteral(": ") + why;
    };
    const QString folder = QFileInfo(*where.file).absolutePath();
    // mkpath() also succeeds when the folder already exists, so this covers both the first write
    // and later ones.
    if (!QDir().mkpath(folder)) {
        fail(QStringLiteral("cannot create folder ") + folder);
        return;
    }
    // QSaveFile writes beside the target and renames over it, so a crash never leaves half a file.
    QSaveFile file(*where.file);
    if (!file.open(QIODevice::WriteOnly)) {
        fail(file.errorString());
        return;
    }
    file.write(QJsonDocument(content).toJson(QJsonDocument::Compact));
    // QSaveFile remembers an error from write(), so checking commit() covers both steps. On
    // failure the previous file stays in place.
    if (!file.commit())
        fail(file.errorString());
}

// The work is synchronous, so writes from one thread never interleave between read and write.
QCoro::Task<std::optional<QString>> read(QString store, QString key)
{
    co_return readNow(store, key);
}

// Parameters are taken by value so that the coroutine frame owns them. Nothing is awaited and a
// QCoro task starts at once, so the file work is over when the caller receives the task.
QCoro::Task<> write(QString store, QString key, QString value)
{
    writeNow(store, key, value);
    co_return;
}

} // namespace local_store

QCoro::Task<std::optional<QString>> LocalStore::read(QString key) const
{
    return local_store::read(m_name, std::move(key));
}

bool LocalStore::parseBool(const std::optional<QString> &stored, bool fallback)
{
    // An empty optional equals neither text and ends at the fallback, as do "1" and "True". A JSON
    // boolean in the file works too, since textOf() has turned it into one of these words.
    if (stored == QStringLiteral("true"))
        return true;
    if (stored == QStringLiteral("false"))
        return false;
    return fallback;
}

QCoro::Task<bool> LocalStore::readBool(QString key, bool fallback) const
{
    co_return parseBool(local_store::readNow(m_name, key), fallback);
}

QCoro::Task<> LocalStore::write(QString key, QString value) const
{
    return local_store::write(m_name, std::move(key), std::move(value));
}

QCoro::Task<> LocalStore::writeBool(QString key, bool value) const
{
    // These are the two spellings parseBool() accepts; change them together.
    return local_store::write(m_name, std::move(key),
                              value ? QStringLiteral("true") : QStringLiteral("false"));
}
