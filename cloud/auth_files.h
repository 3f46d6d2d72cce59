#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// Private files of the embedded sign-in data: written whole and atomically, readable by the
// owner only. Failures throw cloud::Error ("internal") naming the file, never its content.
namespace cloud::auth_files {

// Creates the folder (and its parents) with owner-only access when it does not exist yet.
void ensurePrivateFolder(const QString &folder);

// Reads a JSON object; a missing file reads as an empty object, an unreadable or malformed one
// throws, so nothing is overwritten by mistake.
QJsonObject readObject(const QString &path);
void writeObject(const QString &path, const QJsonObject &object);

// Writes bytes atomically with owner-only access.
void writePrivate(const QString &path, const QByteArray &bytes);

// The secret in the file, or a new random one of 32 bytes written there when the file is missing.
QByteArray loadOrCreateKey(const QString &path);

} // namespace cloud::auth_files
