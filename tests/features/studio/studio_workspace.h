/*
 * Prepares the data a studio test starts from and lets it add more. The constructor goes from
 * files and server functions to accounts, then organisations and projects, which need the
 * accounts' uids, and ends with the service and a sign-in. Tests then act as that user through the
 * service, or write finished runs directly into the database, where neither the service nor the
 * generation fixture is involved.
 */
#pragma once

// A local workspace for the studio tests: the accounts workspace (embedded database, accounts,
// the real local server with every workspace function, the application's callable client) with
// stored files, the hosted-generation fixture, and two organisations:
//   o1 "Acme": owner@example.com (owner), member@example.com (member); project p1
//   o2 "Other": outsider@example.com (owner); project p2

#include "tests/features/accounts/accounts_workspace.h"
#include "tests/features/studio/studio_hosted_fixture.h"

#include "server/file_store.h"
#include "server/functions/accounts_store.h"
#include "src/features/studio/services/studio_service.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

// The base class is built first, so its server, database and client already exist when the
// constructor body uses them.
struct StudioWorkspace : AccountsWorkspace {
    StudioWorkspace()
    {
        server->setFileFolder(dir.filePath(QStringLiteral("files")));
        fixture.install(server->registry());
        ownerUid = signUp(QStringLiteral("owner@example.com")).uid;
        memberUid = signUp(QStringLiteral("member@example.com")).uid;
        outsiderUid = signUp(QStringLiteral("outsider@example.com")).uid;
        addOrganisation(QStringLiteral("o1"), ownerUid, {memberUid});
        addOrganisation(QStringLiteral("o2"), outsiderUid, {});
        serverDb->doc(QStringLiteral("projects/p1")).setNow({{QStringLiteral("organisationId"), QStringLiteral("o1")}, {QStringLiteral("name"), QStringLiteral("Shop")}});
        serverDb->doc(QStringLiteral("projects/p2")).setNow({{QStringLiteral("organisationId"), QStringLiteral("o2")}, {QStringLiteral("name"), QStringLiteral("Elsewhere")}});
        service = std::make_unique<StudioService>(*fb);
        // Coming last, this fixes the caller for the test whatever the sign-ups did: a member of
        // o1 who has no membership in o2.
        signInAs(QStringLiteral("member@example.com"));
    }

    void addOrganisation(const QString &id, const QString &owner, const QStringList &members)
    {
        // The id doubles as the stored name.
        serverDb->doc(QStringLiteral("organisations/") + id).setNow({{QStringLiteral("name"), id}, {QStringLiteral("ownerId"), owner}});
        const auto add = [&](const QString &uid, const char *role) {
            // The path comes from the server's own helper, so the record lies where the server's
            // code addresses memberships.
            server::accounts_store::membershipRef(*serverDb, id, uid)
                .setNow({{QStringLiteral("organisationId"), id}, {QStringLiteral("userId"), uid}, {QStringLiteral("role"), QLatin1String(role)}});
        };
        // The owner gets a membership record as well as the ownerId field above.
        add(owner, "owner");
        for (const QString &uid : members)
            add(uid, "member");
    }

    void signOut() { auth->signOut(); }

    // A finished run of a project written straight into the database, with one stored image.
    QString addRun(const QString &projectId, const QString &orgId, QSize size = {1080, 1080},
                   const QString &ratio = QStringLiteral("1:1"), const QString &contentType = QStringLiteral("image/jpeg"))
    {
        // The stored bytes are a JPEG whatever `contentType` says: passing a video type changes
        // the label on the output, not the file. The run has no prompt or brief, so a test that
        // needs one sets it itself.
        const QString url = server::FileStore::urlFor(server->origin(), server->files()->put(jpeg(size)));
        const cloud::DocumentReference ref = serverDb->collection(QStringLiteral("studio_jobs")).doc();
        ref.setNow({{QStringLiteral("orgId"), orgId},
                    {QStringLiteral("projectId"), projectId},
                    {QStringLiteral("status"), QStringLiteral("succeeded")},
                    {QStringLiteral("mode"), QStringLiteral("image")},
                    {QStringLiteral("aspectRatio"), ratio},
                    {QStringLiteral("createdAt"), QDateTime::currentMSecsSinceEpoch()},
                    {QStringLiteral("outputs"), QVariantList{QVariantMap{{QStringLiteral("index"), 0},
                                                                         {QStringLiteral("status"), QStringLiteral("succeeded")},
                                                                         {QStringLiteral("url"), url},
                                                                         {QStringLiteral("contentType"), contentType}}}}});
        return ref.id();
    }

    static QByteArray encode(const QImage &image, const char *format)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        // QBuffer has to be open for writing before QImage can save into it. The 90 is JPEG
        // quality; PNG stays lossless.
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format, 90);
        return bytes;
    }

    static QImage picture(QSize size, QColor colour = QColor(0x2F, 0x4A, 0x3A))
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(colour);
        QPainter p(&image);
        // A 1080 x 1080 picture gets a 540 x 540 light rectangle in its top left corner, so it is
        // not one flat colour and a flip or a turn would show.
        p.fillRect(QRect(QPoint(0, 0), size / 2), QColor(0xF2, 0xE8, 0xD5));
        return image;
    }

    // The default fills of the two helpers differ, so a JPEG and a PNG of equal size still show
    // different pictures.
    static QByteArray jpeg(QSize size, QColor colour = QColor(0x2F, 0x4A, 0x3A)) { return encode(picture(size, colour), "JPEG"); }
    static QByteArray png(QSize size, QColor colour = QColor(0xC0, 0x40, 0x20)) { return encode(picture(size, colour), "PNG"); }

    // Its fields may be set after construction, since the installed functions read them at each
    // call.
    StudioHostedFixture fixture;
    std::unique_ptr<StudioService> service;
    QString ownerUid, memberUid, outsiderUid;
};
