/*
 * Fills a client with finished, blocked and failed studio runs, drawing the pictures in code so
 * that no image assets are needed. Bytes go through the `store` helper into the workspace's file
 * store, the URL it returns goes into an output map, and `write` saves the run holding those
 * outputs as a document. Both helpers also keep the counts that are returned. Files are stored
 * before the run that names them is written, so a saved run does not point at a file still to
 * come.
 */
#include "tools/seed/seed_studio.h"

#include "server/file_store.h"
#include "src/features/studio/models/studio_text_layer.h"
#include "src/features/studio/render/studio_composite_renderer.h"
#include "src/features/studio/render/studio_text_painter.h"
#include "tests/features/studio/hosted_studio_runs.h"

#include "cloud/firestore.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace {

// Stored files are addressed on the workspace server's origin; the program maps any loopback
// port to the one it runs on, so a fixed one does.
const QString kOrigin = QStringLiteral("http://127.0.0.1:8080");

// Encodes in memory: the buffer writes straight into `bytes`, so no temporary file is needed
// before the result goes to the file store.
QByteArray jpeg(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 88);
    return bytes;
}

// A product shot stand-in: a graded backdrop, a bottle-like shape and its shadow.
QImage productShot(QSize size, QColor base, int variant)
{
    // A new QImage has undefined pixels, so the backdrop fill has to cover the whole rectangle
    // before anything else is drawn.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient backdrop(0, 0, size.width() * 0.3, size.height());
    // The variant changes the light as well as the position, from 130 for variant 0 to 166 for
    // variant 3, so the four pictures can be told apart by more than colour.
    backdrop.setColorAt(0, base.lighter(130 + 12 * variant));
    backdrop.setColorAt(1, base.darker(150));
    p.fillRect(image.rect(), backdrop);
    const double w = size.width();
    const double h = size.height();
    // The bottle moves right with the variant: at a width of 1080 its centre goes from 453.6 for
    // variant 0 to 648 for variant 3. All measures are fractions of the size, so the drawing
    // scales.
    const QPointF centre(w * (0.42 + 0.06 * variant), h * 0.56);
    p.setPen(Qt::NoPen);
    // The order of drawing matters. The shadow comes first because the body reaches 0.22 h below
    // the centre and must cover the shadow's upper part, which starts at 0.2 h. The cap comes
    // after the body and overlaps its top by 0.01 h, so no gap shows between them.
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawEllipse(QRectF(centre.x() - w * 0.16, centre.y() + h * 0.2, w * 0.32, h * 0.05));
    p.setBrush(QColor(0xF2, 0xE8, 0xD5));
    p.drawRoundedRect(QRectF(centre.x() - w * 0.09, centre.y() - h * 0.2, w * 0.18, h * 0.42), w * 0.04, w * 0.04);
    p.setBrush(base.darker(200));
    p.drawRoundedRect(QRectF(centre.x() - w * 0.05, centre.y() - h * 0.29, w * 0.1, h * 0.1), w * 0.015, w * 0.015);
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawEllipse(QPointF(w * 0.8, h * 0.18), w * 0.12, w * 0.12);
    return image;
}

// Serves only outputs that succeeded, since the status is fixed; the blocked and failed runs build
// their output maps by hand because they have no URL or size.
QVariantMap output(int index, const QString &url, const QString &contentType, QSize size)
{
    return {{QStringLiteral("index"), index}, {QStringLiteral("status"), QStringLiteral("succeeded")},
            {QStringLiteral("url"), url},     {QStringLiteral("contentType"), contentType},
            {QStringLiteral("width"), size.width()}, {QStringLiteral("height"), size.height()}};
}

} // namespace

SeededStudio seedStudioRuns(cloud::Firestore &db, const QString &workspaceFolder, const QString &projectId,
                            const QString &organisationId, const QString &clipResource)
{
    SeededStudio seeded;
    server::FileStore files(QDir(workspaceFolder).filePath(QStringLiteral("files")));
    // Counts calls rather than distinct contents: storing the same bytes twice adds two to
    // `files`.
    const auto store = [&](const QByteArray &bytes) {
        ++seeded.files;
        return server::FileStore::urlFor(kOrigin, files.put(bytes));
    };
    // Read once, so the ages of the runs differ by exact amounts however long the drawing takes.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Takes the run by value because it adds the fields common to all runs. The age sets the order
    // by date: 240 minutes puts the run 14,400,000 ms before `now`. Each run gets a new document
    // id, so calling the seed again adds runs instead of replacing them.
    const auto write = [&](QVariantMap run, qint64 minutesAgo) {
        run.insert(QStringLiteral("orgId"), organisationId);
        run.insert(QStringLiteral("projectId"), projectId);
        run.insert(QStringLiteral("createdAt"), now - minutesAgo * 60'000);
        run.insert(QStringLiteral("updatedAt"), now - minutesAgo * 60'000);
        db.collection(QStringLiteral("studio_jobs")).doc().setNow(run);
        ++seeded.runs;
    };

    // A blocked run and a failed one, the oldest.
    const QVariantMap request{{QStringLiteral("mode"), QStringLiteral("image")}, {QStringLiteral("aspectRatio"), QStringLiteral("1:1")}};
    // Only the first output carries an error text; the second has just its status, so both shapes
    // of a blocked output are present.
    write({{QStringLiteral("status"), QStringLiteral("blocked")}, {QStringLiteral("mode"), QStringLiteral("image")},
           {QStringLiteral("aspectRatio"), QStringLiteral("1:1")}, {QStringLiteral("variants"), 2},
           {QStringLiteral("prompt"), QStringLiteral("A swimwear model on a crowded beach")}, {QStringLiteral("brief"), request},
           {QStringLiteral("outputs"), QVariantList{QVariantMap{{QStringLiteral("index"), 0}, {QStringLiteral("status"), QStringLiteral("blocked")},
                                                                {QStringLiteral("error"), QStringLiteral("The prompt was refused.")}},
                                                    QVariantMap{{QStringLiteral("index"), 1}, {QStringLiteral("status"), QStringLiteral("blocked")}}}}},
          240);
    write({{QStringLiteral("status"), QStringLiteral("failed")}, {QStringLiteral("mode"), QStringLiteral("image")},
           {QStringLiteral("aspectRatio"), QStringLiteral("4:5")}, {QStringLiteral("variants"), 1},
           {QStringLiteral("prompt"), QStringLiteral("Sneakers mid-air over a city at night")}, {QStringLiteral("brief"), request},
           {QStringLiteral("outputs"), QVariantList{QVariantMap{{QStringLiteral("index"), 0}, {QStringLiteral("status"), QStringLiteral("failed")},
                                                                {QStringLiteral("error"), QStringLiteral("The model did not finish.")}}}}},
          180);

    // A finished video run: two vertical clips.
    QFile clip(clipResource);
    // The recorded size is a constant and is not read from the clip, so a replacement resource
    // must have the same dimensions for the record to hold.
    if (clip.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = clip.readAll();
        QVariantList outputs;
        // Both outputs store the same bytes, so the two clips look alike and differ only in their
        // index.
        for (int i = 0; i < 2; ++i)
            outputs << output(i, store(bytes), QStringLiteral("video/mp4"), hosted_studio::kVerticalClipSize);
        write({{QStringLiteral("status"), QStringLiteral("succeeded")}, {QStringLiteral("mode"), QStringLiteral("video")},
               {QStringLiteral("aspectRatio"), QStringLiteral("9:16")}, {QStringLiteral("variants"), 2}, {QStringLiteral("duration"), 6},
               {QStringLiteral("prompt"), QStringLiteral("A slow push-in on a perfume bottle, morning light")},
               {QStringLiteral("brief"), QVariantMap{{QStringLiteral("mode"), QStringLiteral("video")}, {QStringLiteral("aspectRatio"), QStringLiteral("9:16")}}},
               {QStringLiteral("outputs"), outputs}},
              90);
    }

    // The newest: a finished image run of four variants with its text.
    StudioTextLayer layer = StudioTextLayer().copyWith({.headline = QStringLiteral("Summer in a bottle"),
                                                        .sub = QStringLiteral("20% off this week"),
                                                        .badge = QStringLiteral("NEW")});
    const QSize size(1080, 1080);
    // One colour for each variant: the list, the loop's bound and the run's `variants` value must
    // change together, or `colours[i]` reads past the end.
    const QList<QColor> colours{QColor(0x2F, 0x4A, 0x3A), QColor(0x7A, 0x4E, 0x2D), QColor(0x2D, 0x4A, 0x7A), QColor(0x5E, 0x2D, 0x6A)};
    QVariantList outputs;
    for (int i = 0; i < 4; ++i) {
        const QImage shot = productShot(size, colours[i], i);
        // Kept in a variable because the first variant uses the encoded picture twice, once for
        // the file store and once as the base of the composite.
        const QByteArray bytes = jpeg(shot);
        QVariantMap o = output(i, store(bytes), QStringLiteral("image/jpeg"), size);
        if (i == 0) {
            // A 4:5 cut framed by hand, to the left of the centre.
            const int cutH = 1080;
            // 864 is 1080 * 4 / 5, the widest 4:5 cut at full height.
            const int cutW = 864;
            // The left edge is the focus minus half the cut: 0.4 * 1080 - 432 = 0, where a centred
            // cut would start at 108. The clamp keeps the cut inside the picture, between 0 and
            // 216, if the focus is changed. The `focus` stored below must stay the same 0.4, or it
            // no longer describes this cut.
            const QImage cut = shot.copy(QRect(std::clamp(int(0.4 * size.width() - cutW / 2.0), 0, size.width() - cutW), 0, cutW, cutH));
            o.insert(QStringLiteral("renditions"),
                     QVariantMap{{QStringLiteral("4x5"), QVariantMap{{QStringLiteral("url"), store(jpeg(cut))},
                                                                     {QStringLiteral("focus"), QVariantMap{{QStringLiteral("x"), 0.4}, {QStringLiteral("y"), 0.5}}},
                                                                     {QStringLiteral("framed"), true},
                                                                     {QStringLiteral("ratio"), QStringLiteral("4:5")}}}});
            // Saved with the text burned in.
            StudioTextPainter::registerFonts();
            const StudioCompositeRenderer::Composed composed =
                StudioCompositeRenderer::compose(bytes, {}, layer, StudioRatio::square, 40'000'000);
            // If composing fails, the variant keeps its picture and its 4:5 cut and merely has no
            // composite; the run is still written.
            if (composed.error.isEmpty()) {
                // Stored once and the URL shared, so `composite` and the 1:1 entry in `composites`
                // name the same file and it is counted once.
                const QString url = store(composed.jpeg);
                o.insert(QStringLiteral("composite"), QVariantMap{{QStringLiteral("url"), url}, {QStringLiteral("headline"), layer.headline}});
                o.insert(QStringLiteral("composites"),
                         QVariantMap{{QStringLiteral("1x1"), QVariantMap{{QStringLiteral("ratio"), QStringLiteral("1:1")},
                                                                         {QStringLiteral("url"), url},
                                                                         {QStringLiteral("headline"), layer.headline},
                                                                         {QStringLiteral("layerKey"), layer.keyFor(StudioRatio::square)},
                                                                         {QStringLiteral("createdAt"), now}}}});
            }
        }
        // The list takes a copy of the map, so the rendition and composite have to be inserted
        // before this.
        outputs << o;
    }
    // The brief carries the same layer that was drawn into the composite, so the run's text and
    // the saved picture agree. Five minutes is the smallest age here, which makes this run the
    // newest.
    write({{QStringLiteral("status"), QStringLiteral("succeeded")}, {QStringLiteral("mode"), QStringLiteral("image")},
           {QStringLiteral("aspectRatio"), QStringLiteral("1:1")}, {QStringLiteral("variants"), 4},
           {QStringLiteral("prompt"), QStringLiteral("A glass bottle of sun oil on warm sandstone, soft morning light")},
           {QStringLiteral("brief"), QVariantMap{{QStringLiteral("mode"), QStringLiteral("image")},
                                                 {QStringLiteral("aspectRatio"), QStringLiteral("1:1")},
                                                 {QStringLiteral("copy"), QVariantMap{{QStringLiteral("headline"), layer.headline},
                                                                                      {QStringLiteral("layer"), layer.toMap()}}}}},
           {QStringLiteral("outputs"), outputs}},
          5);
    // With the clip and a successful composite this is 4 runs and 8 files: two clips, four
    // pictures, the cut and the composite. Without the clip it is 3 and 6.
    return seeded;
}
