#pragma once

#include "cloud/embedded_workspace.h"
#include "cloud/firestore.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

// An embedded workspace in a fresh temporary folder, and small helpers the cloud tests share.
struct FirestoreFixture {
    QTemporaryDir dir;
    std::unique_ptr<cloud::Firestore> db;

    FirestoreFixture() : db(cloud::openEmbeddedWorkspace(dir.filePath(QStringLiteral("workspace")))) {}
    cloud::Firestore &operator*() { return *db; }
    cloud::Firestore *operator->() { return db.get(); }
};

// The error code a call throws, or "" when it does not throw.
template <typename F>
QString errorCodeOf(F &&call)
{
    try {
        call();
    } catch (const cloud::Error &error) {
        return error.code();
    }
    return QString();
}

inline QStringList idsOf(const cloud::QuerySnapshot &snapshot)
{
    QStringList ids;
    for (const auto &doc : snapshot.docs())
        ids << doc.id();
    return ids;
}

// Lets every queued delivery run.
inline void drainEvents()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}
