#include "tests/features/studio/hosted_studio_runs.h"

#include "server/file_store.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QPainter>

#include <algorithm>

namespace hosted_studio {

QByteArray sampleJpeg(QSize size, QColor colour, int index)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, colour.lighter(100 + 30 * index));
    gradient.setColorAt(1, colour.darker(160));
    p.fillRect(image.rect(), gradient);
    p.setBrush(QColor(0xF2, 0xE8, 0xD5));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(size.width() * 0.6, size.height() * 0.55), size.width() * 0.22, size.width() * 0.22);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

QStringList writeFinishedRuns(cloud::Firestore &db, const QString &filesFolder, const QString &origin,
                              const QString &organisationId, const QString &projectId, int runs)
{
    static const QList<QColor> colours{QColor(0x2F, 0x4A, 0x3A), QColor(0x8A, 0x5A, 0x3B), QColor(0x3F, 0x6E, 0x9E),
                                       QColor(0x7C, 0x3A, 0xED), QColor(0xC6, 0x5D, 0x3B)};
    static const QStringList prompts{
        QStringLiteral("A frosted glass jar of night cream on wet slate at dawn"),
        QStringLiteral("Trail shoes on a mossy log, morning fog, shallow depth of field"),
        QStringLiteral("A ceramic mug of oat latte on a linen napkin, window light"),
        QStringLiteral("Sunscreen bottle half buried in pale sand, hard noon shadows"),
    };
    server::FileStore files(filesFolder);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QList<cloud::DocumentReference> refs;
    for (int r = 0; r < runs; ++r)
        refs << db.collection(QStringLiteral("studio_jobs")).doc();
    QStringList ids;
    for (int r = 0; r < runs; ++r) {
        const QColor colour = colours[r % colours.size()];
        QVariantList outputs;
        for (int i = 0; i < 4; ++i) {
            const QString token = files.put(sampleJpeg(QSize(540, 540), colour, i));
            outputs << QVariantMap{{QStringLiteral("index"), i},
                                   {QStringLiteral("status"), QStringLiteral("succeeded")},
                                   {QStringLiteral("url"), server::FileStore::urlFor(origin, token)},
                                   {QStringLiteral("contentType"), QStringLiteral("image/jpeg")},
                                   {QStringLiteral("width"), 540},
                                   {QStringLiteral("height"), 540}};
        }
        const QString prompt = prompts[r % prompts.size()];
        const cloud::DocumentReference &ref = refs[r];
        // Groups of three: the oldest is the first generation, the newer two its "Generate again".
        const QString lineage = refs[std::min(r / 3 * 3 + 2, runs - 1)].id();
        const QVariantMap brief{{QStringLiteral("mode"), QStringLiteral("image")}, {QStringLiteral("modelId"), QStringLiteral("sd45")},
                                {QStringLiteral("prompt"), prompt},          {QStringLiteral("aspectRatio"), QStringLiteral("1:1")},
                                {QStringLiteral("variants"), 4},             {QStringLiteral("stylePreset"), QStringLiteral("studio")},
                                {QStringLiteral("lineageId"), lineage}};
        QVariantMap run{{QStringLiteral("orgId"), organisationId},
                        {QStringLiteral("projectId"), projectId},
                        {QStringLiteral("status"), QStringLiteral("succeeded")},
                        {QStringLiteral("createdAt"), now - qint64(r) * 3'600'000},
                        {QStringLiteral("brief"), brief},
                        {QStringLiteral("outputs"), outputs}};
        for (auto it = brief.begin(); it != brief.end(); ++it)
            if (it.key() != QLatin1String("stylePreset"))
                run.insert(it.key(), it.value());
        ref.setNow(run);
        ids << ref.id();
    }
    return ids;
}

} // namespace hosted_studio
