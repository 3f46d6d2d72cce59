#include "src/features/agent/widgets/visuals/agent_visual_card.h"

#include "cloud/memory_slices.h"
#include "cloud/work_pools.h"
#include "src/core/async/signal_or_gone.h"
#include "src/core/platform/app_paths.h"
#include "src/design/brisko_type.h"
#include "src/design/theme/app_theme.h"
#include "src/features/agent/models/wire_value.h"
#include "src/widgets/ds/agent/visuals/viz_format.h"
#include "src/widgets/ds/agent/visuals/viz_palette.h"
#include "src/widgets/ds/agent/visuals/viz_pieces.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/focus_handover.h"
#include "src/widgets/ds/item_keys.h"
#include "src/widgets/ds/prepared_file_dialog.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QCoroFuture>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace {

// The title and chart on the page's background: what "Save image" writes.
class CaptureRegion : public QWidget {
public:
    explicit CaptureRegion(QWidget *parent) : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layout() ? layout()->totalHeightForWidth(width) : 0; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), AppTheme::of(this).colors.pageBackground);
    }
};

// The notes under the chart: a note icon and the wrapped text, one row each.
class NotesView : public QWidget {
public:
    explicit NotesView(QWidget *parent) : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        ds::repaintOnThemeChange(this);
    }
    void setNotes(const QStringList &notes)
    {
        m_notes = notes;
        updateGeometry();
        update();
    }
    const QStringList &notes() const { return m_notes; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return int(std::ceil(measure(width))); }
    QSize sizeHint() const override { return {360, heightForWidth(360)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VizPalette &palette = VizPalette::of(this);
        QPainter p(this);
        qreal y = kGapAbove;
        const TextStyle style = vizCaption(palette.textFaint);
        for (const QString &note : m_notes) {
            y += 2;
            ds::drawIcon(p, QRectF(0, y + 2, 11, ds::lineBoxHeight(style)), QStringLiteral("info"), 11, palette.textFaint);
            y += viz::paintWrapped(p, QPointF(kTextLeft, y), width() - kTextLeft, style, palette.textFaint, note);
        }
    }

private:
    static constexpr qreal kGapAbove = 6;
    static constexpr qreal kTextLeft = 11 + 6;
    qreal measure(qreal width) const
    {
        if (m_notes.isEmpty())
            return 0;
        const TextStyle style = vizCaption(Qt::black);
        qreal h = kGapAbove;
        for (const QString &note : m_notes)
            h += 2 + std::max(ds::lineBoxHeight(style), viz::wrappedHeight(style, note, width - kTextLeft));
        return h;
    }
    QStringList m_notes;
};

// An export action: the icon and the label in `textMuted`, 26 high, `surfaceMuted` behind it
// with radius 6 while hovered.
class ExportButton : public QAbstractButton {
public:
    ExportButton(const QString &icon, const QString &label, QWidget *parent) : QAbstractButton(parent), m_icon(icon)
    {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        ds::repaintOnThemeChange(this);
    }
    QSize sizeHint() const override
    {
        const qreal label = viz::textWidth(style(Qt::black), text());
        return {int(std::ceil(kPad + 12 + 5 + label + 8)), 26};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VizPalette &palette = VizPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || hasFocus()) {
            p.setPen(Qt::NoPen);
            p.setBrush(palette.surfaceMuted);
            p.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        ds::drawIcon(p, QRectF(kPad, 0, 12, height()), m_icon, 12, palette.textMuted);
        ds::drawLine(p, QRectF(kPad + 12 + 5, 0, width() - kPad - 12 - 5, height()), style(palette.textMuted), palette.textMuted, text());
        if (hasFocus())
            item_keys::paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 5, this);
    }
    void enterEvent(QEnterEvent *event) override
    {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent *event) override
    {
        QAbstractButton::leaveEvent(event);
        update();
    }

private:
    // Before the icon: the card reaches this far left of its chart for it.
    static constexpr int kPad = AgentVisualCard::actionReach;
    static TextStyle style(const QColor &c) { return BriskoType::sans(500, 12, {.color = c}); }
    QString m_icon;
};

QString numberText(double d)
{
    if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 1e15)
        return QString::number(qint64(d));
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// A text a spreadsheet takes for a formula: it begins with =, +, -, @, a tab or a carriage
// return and is not simply a number ("-12.5" stays as it is).
bool readsAsFormula(const QString &text)
{
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    if (first != u'=' && first != u'+' && first != u'-' && first != u'@' && first != u'\t' && first != u'\r')
        return false;
    if (first == u'+' || first == u'-') {
        bool number = false;
        const double value = text.toDouble(&number);
        if (number && std::isfinite(value) && !text.contains(u' '))
            return false;
    }
    return true;
}

} // namespace

AgentVisualCard::AgentVisualCard(const AgentVisual &visual, VisualCardHooks hooks, QWidget *parent)
    : QWidget(parent), m_visual(visual), m_hooks(std::move(hooks))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (!isChartFormat(m_visual.format)) {
        // Not one of the fourteen: nothing at all, not even the title or notes.
        setFixedHeight(0);
        return;
    }
    prepared_file_dialog::prepareAhead(this); // for "Save image"'s dialog
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(actionReach, 0, 0, 0);
    body->setSpacing(0);
    m_column->addLayout(body);

    m_capture = new CaptureRegion(this);
    auto *captureColumn = new QVBoxLayout(m_capture);
    captureColumn->setContentsMargins(0, 0, 0, 0);
    captureColumn->setSpacing(0);
    m_title = new DsText(QString(), [](const Theme &t) {
        return BriskoType::sans(700, 13, {.color = VizPalette::of(t).text});
    }, m_capture);
    m_title->setMaxLines(3);
    captureColumn->addWidget(m_title);
    captureColumn->addSpacing(6);
    m_view = makeChartView(m_visual, m_hooks.prefill, m_capture);
    captureColumn->addWidget(m_view);
    body->addWidget(m_capture);

    m_notes = new NotesView(this);
    body->addWidget(m_notes);
    m_column->addSpacing(4);

    // From the card's own left edge: the first button's icon, after its padding, lines up with
    // the chart.
    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(0);
    m_csv = new ExportButton(QStringLiteral("table"), QStringLiteral("CSV"), this);
    m_image = new ExportButton(QStringLiteral("image"), QStringLiteral("Save image"), this);
    // Named, so that the keyboard finds its button again in a card made anew (of another kind,
    // whose CSV button may be hidden).
    focus_handover::setKey(m_csv, QStringLiteral("csv"));
    focus_handover::setKey(m_image, QStringLiteral("save-image"));
    connect(m_csv, &QAbstractButton::clicked, this, &AgentVisualCard::saveCsv);
    connect(m_image, &QAbstractButton::clicked, this, &AgentVisualCard::saveImage);
    actions->addWidget(m_csv);
    actions->addWidget(m_image);
    actions->addStretch(1);
    m_column->addLayout(actions);
    rebuildChrome();
}

AgentVisualCard::~AgentVisualCard() = default;

void AgentVisualCard::setVisual(const AgentVisual &visual)
{
    if (visual == m_visual)
        return;
    const bool sameFormat = visual.format == m_visual.format;
    m_visual = visual;
    if (!m_view || !sameFormat)
        return; // the turn makes a new card for another format
    m_view->setVisual(m_visual);
    rebuildChrome();
}

void AgentVisualCard::rebuildChrome()
{
    // The title shows when present and not blank; the untrimmed text is shown.
    const std::optional<QString> title = m_visual.title();
    const bool hasTitle = title && !title->trimmed().isEmpty();
    m_title->setText(hasTitle ? *title : QString());
    m_title->setVisible(hasTitle);
    if (auto *column = static_cast<QVBoxLayout *>(m_capture->layout())) {
        if (QSpacerItem *gap = column->itemAt(1)->spacerItem())
            gap->changeSize(0, hasTitle ? 6 : 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
        column->invalidate();
    }
    static_cast<NotesView *>(m_notes)->setNotes(m_visual.notes());
    m_csv->setVisible(m_visual.hasTableRows());
    updateGeometry();
}

int AgentVisualCard::heightForWidth(int width) const
{
    return m_column ? m_column->totalHeightForWidth(width) : 0;
}

QString AgentVisualCard::shownTitle() const { return m_title && m_title->isVisibleTo(this) ? m_title->text() : QString(); }

QStringList AgentVisualCard::shownNotes() const { return m_notes ? static_cast<NotesView *>(m_notes)->notes() : QStringList(); }

QString AgentVisualCard::fileStem(const AgentVisual &visual)
{
    const QVariantMap window = AgentVisual::map(visual.json.value(QStringLiteral("window")));
    QString stem = QStringLiteral("brisko-") + QString(visual.format).replace(u'_', u'-') + u'-'
                   + agent_wire::text(window.value(QStringLiteral("start"))) + u'-'
                   + agent_wire::text(window.value(QStringLiteral("end")));
    // The window comes from the agent: keep it from naming another folder or a name the file
    // system refuses.
    QString safe;
    safe.reserve(stem.size());
    for (QChar c : std::as_const(stem)) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            continue;
        if (QStringView(u"/\\<>:\"|?*").contains(c))
            continue;
        safe.append(c);
    }
    if (safe.size() > 100)
        safe.truncate(safe.at(99).isHighSurrogate() ? 99 : 100); // never half of a pair
    return safe;
}

QString AgentVisualCard::csvCell(const QVariant &value)
{
    if (agent_wire::isAbsent(value))
        return QString();
    QString text;
    if (value.typeId() == QMetaType::Bool) {
        text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    } else if (agent_wire::isNumber(value)) {
        text = numberText(*agent_wire::number(value)); // numbers are never guarded
    } else if (agent_wire::isText(value)) {
        text = value.toString();
        if (readsAsFormula(text))
            text.prepend(u'\'');
    } else {
        text = QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
        if (text.isEmpty())
            text = QJsonValue::fromVariant(value).toVariant().toString();
    }
    // A carriage return quotes too: readers take it for a line break, and the rest of the cell
    // would start a record of its own, past the formula guard.
    if (text.contains(u'"') || text.contains(u',') || text.contains(u'\n') || text.contains(u'\r'))
        return u'"' + QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
    return text;
}

QByteArray AgentVisualCard::csv(const AgentVisual &visual)
{
    QStringList lines;
    QStringList header;
    for (const QString &column : visual.tableColumns())
        header << csvCell(column);
    lines << header.join(u',');
    for (const QVariantList &row : visual.tableRows()) {
        QStringList cells;
        cells.reserve(row.size());
        for (const QVariant &cell : row)
            cells << csvCell(cell);
        lines << cells.join(u',');
    }
    return (lines.join(u'\n') + u'\n').toUtf8();
}

void AgentVisualCard::saveCsv()
{
    save(fileStem(m_visual) + QStringLiteral(".csv"), csv(m_visual), QStringLiteral("csv"));
}

namespace {

constexpr qreal kImageRatio = 2;
constexpr int kLargestImageSide = 32767;
constexpr qint64 kLargestImagePixels = 40'000'000; // 160 MB at four bytes a pixel

QByteArray encodePng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

// A blank image of that size and format whose memory goes back to the system in slices when it
// is let go: a tall chart's image is over 100 MB, and unmapped in one piece it holds the process's
// memory map long enough to stall the window's thread (the worker lets it go).
QImage imageReleasedInSlices(const QSize &size, QImage::Format format)
{
    const qsizetype line = qsizetype(size.width()) * 4;
    const qsizetype bytes = line * size.height();
    if (format != QImage::Format_ARGB32_Premultiplied || bytes <= 0)
        return QImage(size, format);
    void *memory = cloud::memory_slices::map(std::size_t(bytes));
    if (!memory)
        return QImage(size, format); // elsewhere than on Linux; or no memory, which the image finds too
    struct Mapping {
        void *start;
        std::size_t length;
    };
    const auto release = [](void *info) {
        auto *m = static_cast<Mapping *>(info);
        cloud::memory_slices::unmap(m->start, m->length);
        delete m;
    };
    return QImage(static_cast<uchar *>(memory), size.width(), size.height(), line, format, release,
                  new Mapping{memory, std::size_t(bytes)});
}

} // namespace

bool AgentVisualCard::fitsImage(const QSize &region)
{
    if (region.isEmpty())
        return false;
    const qint64 w = qint64(std::ceil(region.width() * kImageRatio));
    const qint64 h = qint64(std::ceil(region.height() * kImageRatio));
    return w <= kLargestImageSide && h <= kLargestImageSide && w * h <= kLargestImagePixels;
}

QString AgentVisualCard::tooLargeSentence(bool offersCsv)
{
    return offersCsv ? QStringLiteral("This chart is too large to save as an image. Ask for a shorter one, or save its data as CSV.")
                     : QStringLiteral("This chart is too large to save as an image. Ask for a shorter one.");
}

ChartPicture AgentVisualCard::capturePicture() const
{
    if (!m_capture)
        return {};
    // Everything is copied here, on the window's thread; the drawing reads nothing else.
    const QRectF area(QPointF(), QSizeF(m_capture->size()));
    const QColor background = AppTheme::of(m_capture).colors.pageBackground;
    const bool titled = m_title->isVisibleTo(m_capture);
    const QPointF titleAt = m_title->pos();
    const ChartPicture title = titled ? m_title->picture() : ChartPicture();
    const QPointF chartAt = m_view->pos();
    const ChartPicture chart = m_view->picture();
    return [=](QPainter &p) {
        p.fillRect(area, background);
        for (const auto &[at, paint] : {std::pair{titleAt, title}, std::pair{chartAt, chart}}) {
            if (!paint)
                continue;
            p.save();
            p.translate(at);
            paint(p);
            p.restore();
        }
    };
}

QImage AgentVisualCard::renderImage(const ChartPicture &picture, const QSize &region)
{
    if (!picture || !fitsImage(region))
        return {};
    QImage image = imageReleasedInSlices(region * kImageRatio, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.setDevicePixelRatio(kImageRatio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setClipRect(QRect(QPoint(), region));
    picture(p);
    p.end();
    return image;
}

QByteArray AgentVisualCard::imageBytes() const
{
    if (!m_capture)
        return {};
    const QImage image = renderImage(capturePicture(), m_capture->size());
    return image.isNull() ? QByteArray() : encodePng(image);
}

void AgentVisualCard::saveImage()
{
    runSaveImage();
}

QCoro::Task<> AgentVisualCard::runSaveImage()
{
    if (!m_capture || m_capture->width() <= 0 || m_capture->height() <= 0)
        co_return;
    if (!fitsImage(m_capture->size())) {
        if (m_hooks.notice)
            m_hooks.notice(tooLargeSentence(!m_csv->isHidden()));
        co_return;
    }
    QPointer<AgentVisualCard> self(this);
    // A tall chart takes a while to draw at twice its size and to encode: both happen on a
    // worker, from copies taken now, so the window goes on painting meanwhile (and the card may
    // scroll away or change).
    auto drawing = QtConcurrent::run(&cloud::computePool(), [picture = capturePicture(), region = m_capture->size()] {
        QImage image = renderImage(picture, region);
        return image.isNull() ? QByteArray() : encodePng(image);
    });
    const QByteArray bytes = co_await drawing;
    if (!self || bytes.isEmpty())
        co_return;
    co_await save(fileStem(m_visual) + QStringLiteral(".png"), bytes, QStringLiteral("png"));
}

QCoro::Task<> AgentVisualCard::save(QString suggested, QByteArray bytes, QString extension)
{
    // Taken before the wait: a card scrolled away (or gone) still reports the result.
    const std::function<void(const QString &)> notice = m_hooks.notice;
    QWidget *host = window();
    const QString folder = AppPaths::userFolder(QStandardPaths::DocumentsLocation);
    QPointer<QFileDialog> dialog = prepared_file_dialog::take(host, QStringLiteral("Save"), QDir(folder).filePath(suggested));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(extension);
    dialog->selectFile(suggested);
    dialog->open();
    auto finished = signalOrGone(dialog.data(), &QDialog::finished);
    const std::optional<int> result = co_await finished;
    if (!result || *result != QDialog::Accepted || !dialog)
        co_return; // cancelled, or the window went away with the dialog
    const QString path = dialog->selectedFiles().value(0);
    if (path.isEmpty())
        co_return;
    QSaveFile file(path);
    QString failure;
    if (!file.open(QIODevice::WriteOnly))
        failure = file.errorString();
    else if (file.write(bytes) != bytes.size())
        failure = file.errorString();
    else if (!file.commit())
        failure = file.errorString();
    if (!failure.isEmpty()) {
        file.cancelWriting(); // nothing half-written stays behind
        if (notice)
            notice(QStringLiteral("Could not save: ") + failure);
        co_return;
    }
    if (notice)
        notice(QStringLiteral("Saved ") + QFileInfo(path).fileName());
}
