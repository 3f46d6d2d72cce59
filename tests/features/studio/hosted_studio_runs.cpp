/*
 * Fills a Firestore and a file folder with made-up studio runs whose pictures are drawn on the
 * spot. Both writers work the same way: pictures go into a FileStore, whose tokens become the
 * addresses in the outputs, and a run document ties outputs and brief together. Document
 * references are all taken before the first run is written, because a run names an older one of
 * its group as its lineage. One writer gives uniform finished runs an hour apart; the other
 * derives mode, status, text and ad use from the run's index, so the same count gives the same
 * mix.
 */
#include "tests/features/studio/hosted_studio_runs.h"

#include "server/file_store.h"
#include "src/features/studio/models/studio_text_layer.h"
#include "src/features/studio/render/studio_composite_renderer.h"
#include "src/features/studio/render/studio_text_painter.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QPainter>

#include <algorithm>

namespace hosted_studio {

// Index 0 leaves the starting colour as it is (lighter(100)) and index 3 gives lighter(190), so
// the four variants of a run can be told apart. The disc takes both radii from the width and so
// stays round in a tall picture; at 540 × 540 its centre is (324, 297) and its radius 118.8.
QByteArray sampleJpeg(QSize size, QColor colour, int index)
{
    // The pixels start out undefined; the gradient fill over the whole rectangle is what sets
    // them.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, colour.lighter(100 + 30 * index));
    gradient.setColorAt(1, colour.darker(160));
    p.fillRect(image.rect(), gradient);
    p.setBrush(QColor(0xF2, 0xE8, 0xD5));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(size.width() * 0.6, size.height() * 0.55), size.width() * 0.22, size.width() * 0.22);
    // The painter has to let go of the image before it is encoded.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// A count of 0 or less writes nothing and returns an empty list. Five colours and four prompts
// cycle separately, so a pairing comes back only after 20 runs.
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
        // Integer division finds the group and the cap keeps a short last group in range. With 7
        // runs, 0 to 2 point to run 2, 3 to 5 point to run 5, and run 6, alone in its group,
        // points to itself.
        const cloud::DocumentReference &ref = refs[r];
        // Groups of three: the oldest is the first generation, the newer two its "Generate again".
        const QString lineage = refs[std::min(r / 3 * 3 + 2, runs - 1)].id();
        const QVariantMap brief{{QStringLiteral("mode"), QStringLiteral("image")}, {QStringLiteral("modelId"), QStringLiteral("sd45")},
                                {QStringLiteral("prompt"), prompt},          {QStringLiteral("aspectRatio"), QStringLiteral("1:1")},
                                {QStringLiteral("variants"), 4},             {QStringLiteral("stylePreset"), QStringLiteral("studio")},
                                {QStringLiteral("lineageId"), lineage}};
        // Run 0 is the newest and each further one is an hour older. Without qint64 the product
        // would overflow an int from run 597 on.
        QVariantMap run{{QStringLiteral("orgId"), organisationId},
                        {QStringLiteral("projectId"), projectId},
                        {QStringLiteral("status"), QStringLiteral("succeeded")},
                        {QStringLiteral("createdAt"), now - qint64(r) * 3'600'000},
                        {QStringLiteral("brief"), brief},
                        {QStringLiteral("outputs"), outputs}};
        // Repeats the brief's fields on the run itself, all but stylePreset. insert() replaces a
        // field of the same name, so brief keys must stay distinct from orgId, status and the
        // others above.
        for (auto it = brief.begin(); it != brief.end(); ++it)
            if (it.key() != QLatin1String("stylePreset"))
                run.insert(it.key(), it.value());
        ref.setNow(run);
        ids << ref.id();
    }
    return ids;
}

namespace {

// The members are plain literals, so comparisons wrap them in QLatin1String; == on the pointers
// would compare addresses, not text.
struct LibraryMode {
    const char *mode;
    const char *model;
    const char *ratio;
};

// When run i (0 newest) was made: three today, two yesterday, four earlier this week, then
// evenly back to 14 months ago.
QDateTime libraryTime(int i, int runs, const QDateTime &now)
{
    const QDateTime midnight(now.date(), QTime(0, 0));
    // Quarters of the time since midnight keep these three on today's date and never later than
    // now: at 12:00 they land on 09:00, 06:00 and 03:00.
    if (i < 3)
        return midnight.addMSecs(midnight.msecsTo(now) * (3 - i) / 4);
    if (i < 5)
        return QDateTime(now.date().addDays(-1), QTime(i == 3 ? 16 : 10, 20));
    // Runs 5 to 8 go two to five days back, at 11:25 to 11:40.
    if (i < 9)
        return QDateTime(now.date().addDays(-(i - 3)), QTime(11, 5 * i));
    const qint64 first = 7, last = 425; // days back
    // Spreads the remaining runs linearly. With 100 runs the span is 90: run 9 lands 7 days back,
    // run 54 at 7 + 418 * 45 / 90 = 216 and run 99 at 425. The floor of 1 avoids a division by
    // zero when there are exactly 10 runs.
    const qint64 span = std::max(1, runs - 10);
    const qint64 day = first + (last - first) * (i - 9) / span;
    // The hour stays within 9 to 17 and the minute below 60, so the time is valid for every index;
    // run 54 gets 09:18.
    return QDateTime(now.date().addDays(-day), QTime(9 + i % 9, (i * 7) % 60));
}

} // namespace

QStringList writeLibraryRuns(cloud::Firestore &db, const QString &filesFolder, const QString &origin,
                             const QString &organisationId, const QString &projectId, int runs, const QDateTime &now,
                             const QByteArray &clip)
{
    // A count out of range is pulled in, not refused: -5 writes nothing and 5000 writes 1000.
    runs = std::clamp(runs, 0, 1000);
    static const QList<QColor> colours{QColor(0x2F, 0x4A, 0x3A), QColor(0x8A, 0x5A, 0x3B), QColor(0x3F, 0x6E, 0x9E),
                                       QColor(0x7C, 0x3A, 0xED), QColor(0xC6, 0x5D, 0x3B), QColor(0x4A, 0x5A, 0x2F)};
    static const QStringList prompts{
        QStringLiteral("A frosted glass jar of night cream on wet slate at dawn"),
        QStringLiteral("Trail shoes on a mossy log, morning fog, shallow depth of field"),
        QStringLiteral("A ceramic mug of oat latte on a linen napkin, window light"),
        QStringLiteral("Sunscreen bottle half buried in pale sand, hard noon shadows"),
        QStringLiteral("Flat lay of a linen shirt, sunglasses and a straw hat on terracotta"),
        QStringLiteral("Close-up of a serum dropper over a marble sink, soft steam"),
        QStringLiteral("A rain jacket on a city cyclist at dusk, neon reflections"),
        QStringLiteral("Cold brew can sweating on a picnic blanket, summer afternoon"),
        QStringLiteral("Minimal studio shot of wireless earbuds on a pastel plinth"),
        QStringLiteral("A dog in a knitted sweater on a snowy porch, warm lamp light"),
        QStringLiteral("Stacked pancakes with berries, syrup pour frozen mid-air"),
        QStringLiteral("Product line-up of three candles on a walnut shelf, cosy evening"),
    };
    // Both 9:16 rows are video modes and store the clip, so the portrait pictures drawn below
    // serve the 4:5 rows.
    static const QList<LibraryMode> modes{{"image", "sd45", "1:1"},  {"image", "nb2", "4:5"},   {"edit", "sd45e", "4:5"},
                                          {"video", "veo31f", "9:16"}, {"image", "imagen4u", "1:1"}, {"animate", "kling3", "9:16"},
                                          {"image", "fluxfast", "1:1"}};
    static const QStringList platforms{QStringLiteral("meta"), QStringLiteral("google"), QStringLiteral("tiktok"),
                                       QStringLiteral("pinterest"), QStringLiteral("linkedin")};
    static const QStringList campaigns{QStringLiteral("Spring launch"), QStringLiteral("Always-on prospecting"),
                                       QStringLiteral("Retargeting — 30 days"), QStringLiteral("Black Friday")};

    // A few pictures drawn once; each output stores its own copy, so deleting one run never
    // takes another's picture with it.
    QList<QByteArray> square, portrait;
    for (int c = 0; c < colours.size(); ++c) {
        square << sampleJpeg(QSize(1080, 1080), colours[c], c % 3);
        portrait << sampleJpeg(QSize(1080, 1350), colours[c], (c + 1) % 3);
    }
    server::FileStore files(filesFolder);
    const auto store = [&](const QByteArray &bytes) { return server::FileStore::urlFor(origin, files.put(bytes)); };
    StudioTextPainter::registerFonts();
    const StudioTextLayer layer = StudioTextLayer().copyWith({.headline = QStringLiteral("New season, new glow")});
    QList<cloud::DocumentReference> refs;
    for (int r = 0; r < runs; ++r)
        refs << db.collection(QStringLiteral("studio_jobs")).doc();

    QStringList ids;
    for (int r = 0; r < runs; ++r) {
        const LibraryMode &m = modes[r % modes.size()];
        const bool video = QLatin1String(m.mode) == QLatin1String("video") || QLatin1String(m.mode) == QLatin1String("animate");
        QString status = QStringLiteral("succeeded");
        // The order settles overlaps: run 442 fits both the failed and the blocked rule and
        // becomes failed. Video runs skip the partial rule, so run 4 is partial while run 17, a
        // video, stays succeeded.
        if (r == 1)
            status = QStringLiteral("running");
        else if (r % 23 == 5)
            status = QStringLiteral("failed");
        else if (r % 29 == 7)
            status = QStringLiteral("blocked");
        else if (!video && r % 13 == 4)
            status = QStringLiteral("partial");
        // Partial runs are fixed at four variants so that losing one leaves three.
        const int variants = video ? 1 + r % 2 : (status == QLatin1String("partial") ? 4 : (r % 3 == 0 ? 2 : 4));
        const bool tall = QLatin1String(m.ratio) != QLatin1String("1:1");
        const QByteArray &picture = (tall ? portrait : square)[r % colours.size()];
        // 5 and 12 share no factor, so 12 runs in a row use every prompt once, in the order 0, 5,
        // 10, 3, 8, 1 and so on.
        const QString prompt = prompts[(r * 5) % prompts.size()];
        // Runs 0, 6 and 18 qualify; run 12 does not, being an animate run, nor does run 30, which
        // is partial.
        const bool withText = status == QLatin1String("succeeded") && !video && r % 6 == 0;
        const QString headline = QStringLiteral("New season, new glow");

        QVariantList outputs;
        for (int i = 0; i < variants; ++i) {
            QVariantMap o{{QStringLiteral("index"), i}};
            const bool succeeded = status == QLatin1String("succeeded") || (status == QLatin1String("partial") && i != 1);
            // Has to come before the !succeeded branch: a running output has not succeeded either
            // and would be written as failed, with an error.
            if (status == QLatin1String("running")) {
                o.insert(QStringLiteral("status"), QStringLiteral("starting"));
            } else if (!succeeded) {
                o.insert(QStringLiteral("status"), status == QLatin1String("blocked") ? QStringLiteral("blocked") : QStringLiteral("failed"));
                o.insert(QStringLiteral("error"), status == QLatin1String("blocked") ? QStringLiteral("The prompt was refused.")
                                                                                     : QStringLiteral("The model did not finish."));
            } else {
                o.insert(QStringLiteral("status"), QStringLiteral("succeeded"));
                o.insert(QStringLiteral("url"), store(video ? clip : picture));
                o.insert(QStringLiteral("contentType"), video ? QStringLiteral("video/mp4") : QStringLiteral("image/jpeg"));
                // The size is recorded without looking into the clip, so the caller's clip has to
                // match kVerticalClipSize.
                o.insert(QStringLiteral("width"), video ? kVerticalClipSize.width() : 1080);
                o.insert(QStringLiteral("height"), video ? kVerticalClipSize.height() : (tall ? 1350 : 1080));
            }
            if (withText && i == 0) {
                // The picture with its headline burned in, as "Save with text" leaves it.
                const StudioRatio ratio = studioRatioFromLabel(QString::fromLatin1(m.ratio)).value_or(StudioRatio::square);
                // withText holds only for succeeded picture runs, so there is a picture to draw
                // on. If composing reports an error the plain picture is stored instead, and both
                // entries below still get an address.
                const StudioCompositeRenderer::Composed composed = StudioCompositeRenderer::compose(picture, {}, layer, ratio, 40'000'000);
                const QString url = store(composed.error.isEmpty() ? composed.jpeg : picture);
                o.insert(QStringLiteral("composite"), QVariantMap{{QStringLiteral("url"), url}, {QStringLiteral("headline"), headline}});
                o.insert(QStringLiteral("composites"),
                         QVariantMap{{storageKey(ratio),
                                      QVariantMap{{QStringLiteral("ratio"), QString::fromLatin1(m.ratio)}, {QStringLiteral("url"), url},
                                                  {QStringLiteral("headline"), headline}}}});
            }
            // Some runs' first variant is already in ads: on one to three platforms, now and then five.
            if (succeeded && i == 0 && r % 5 == 1) {
                // Five platforms need r % 5 == 1 and r % 37 == 1 together, which first happens at
                // run 186, as run 1 is still running. Otherwise it is one to three: run 11 gets 1
                // + 11 % 3 = 3.
                const int on = r % 37 == 1 ? 5 : 1 + r % 3;
                QVariantList uses;
                // The count never exceeds the five platforms, so stepping by u names none twice:
                // run 11 gets google, tiktok and pinterest. Its ad name takes the first four words
                // of the prompt, "Studio · Cold brew can sweating".
                for (int u = 0; u < on; ++u)
                    uses << QVariantMap{{QStringLiteral("platform"), platforms[(r + u) % platforms.size()]},
                                        {QStringLiteral("campaignName"), campaigns[(r + u) % 2 + (on > 2 ? u % 2 : 0)]},
                                        {QStringLiteral("adName"), QString(QStringLiteral("Studio · ") + prompt.section(u' ', 0, 3))}};
                o.insert(QStringLiteral("usedIn"), uses);
            }
            outputs << o;
        }
        QVariantMap brief{{QStringLiteral("mode"), QString::fromLatin1(m.mode)},
                          {QStringLiteral("modelId"), QString::fromLatin1(m.model)},
                          {QStringLiteral("prompt"), prompt},
                          {QStringLiteral("aspectRatio"), QString::fromLatin1(m.ratio)},
                          {QStringLiteral("variants"), variants},
                          {QStringLiteral("lineageId"), refs[std::min(r / 3 * 3 + 2, runs - 1)].id()}};
        if (video)
            brief.insert(QStringLiteral("duration"), r % 2 ? 6 : 8);
        if (withText)
            brief.insert(QStringLiteral("copy"), QVariantMap{{QStringLiteral("headline"), headline}});
        QVariantMap run{{QStringLiteral("orgId"), organisationId},
                        {QStringLiteral("projectId"), projectId},
                        {QStringLiteral("status"), status},
                        {QStringLiteral("createdAt"), libraryTime(r, runs, now).toMSecsSinceEpoch()},
                        {QStringLiteral("brief"), brief},
                        {QStringLiteral("outputs"), outputs}};
        // The headline under copy stays in the brief alone; the other brief fields are repeated on
        // the run.
        for (auto it = brief.begin(); it != brief.end(); ++it)
            if (it.key() != QLatin1String("copy"))
                run.insert(it.key(), it.value());
        refs[r].setNow(run);
        ids << refs[r].id();
    }
    return ids;
}

} // namespace hosted_studio
