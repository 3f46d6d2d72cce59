/*
 * Keeps small private files whole on disk: JSON objects and base64-encoded random keys. Both kinds
 * of write go through writePrivate(), which creates the folder if needed, fills a temporary file
 * and renames it into place. Reads take a missing file as a normal first start but throw on one
 * that exists and fails to open or decode, so the caller does not carry on with empty data or a
 * new key.
 */
#include "cloud/auth_files.h"

#include "cloud/auth_token.h"
#include "cloud/cloud_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

namespace cloud::auth_files {
namespace {
constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr int kKeyBytes = 32;

Error fileError(const QString &what, const QString &path)
{
    return Error(QStringLiteral("internal"), what.arg(QDir::toNativeSeparators(path)));
}
} // namespace

void ensurePrivateFolder(const QString &folder)
{
    QDir dir(folder);
    if (dir.exists())
        return;
    if (!dir.mkpath(QStringLiteral(".")))
        throw fileError(QStringLiteral("Cannot create the folder %1."), folder);
    // An owner needs the execute bit to enter the folder. A folder that already existed returned
    // above and keeps its permissions.
    QFile::setPermissions(folder, kOwnerOnly | QFileDevice::ExeOwner);
}

QJsonObject readObject(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw fileError(QStringLiteral("Cannot read %1."), path);
    QJsonParseError parseError;
    const auto doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        throw fileError(QStringLiteral("The file %1 is damaged and was left untouched."), path);
    return doc.object();
}

void writeObject(const QString &path, const QJsonObject &object)
{
    writePrivate(path, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void writePrivate(const QString &path, const QByteArray &bytes)
{
    ensurePrivateFolder(QFileInfo(path).absolutePath());
    // The target changes only in commit(); if an earlier step fails, the temporary file is
    // discarded and the old content stays.
    QSaveFile file(path);
    // Restrict the temporary file before anything secret is written into it.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kOwnerOnly)
        || file.write(bytes) != bytes.size() || !file.commit())
        throw fileError(QStringLiteral("Cannot write %1."), path);
}

QByteArray loadOrCreateKey(const QString &path)
{
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw fileError(QStringLiteral("Cannot read %1."), path);
        const QByteArray key = QByteArray::fromBase64(file.readAll().trimmed());
        // An empty file decodes to 0 bytes and throws here too.
        if (key.size() < kKeyBytes)
            throw fileError(QStringLiteral("The key file %1 is damaged and was left untouched."), path);
        return key;
    }
    const QByteArray key = auth_token::randomBytes(kKeyBytes);
    // Stored before it is returned: a failed write throws, so no caller uses a key that the next
    // start could not load.
    writePrivate(path, key.toBase64());
    return key;
}

} // namespace cloud::auth_files
