/*
 * Shows one finished variant as mock-up cards, one for each placement picked in the composer,
 * grouped by platform. The run is either the composer's own, read from the controller when needed,
 * or a recorded job handed in at the start. Choosing a variant or platform rebuilds the widgets,
 * while the cuts for other ratios stay in m_cuts under index and ratio and are asked for once. A
 * card requests its cut as it is built; when the cut settles, syncCards tells the cards with that
 * key to update their art. Reframing replaces the stored cut, and downloading reuses it.
 */
#include "src/features/studio/dialogs/studio_placement_board.h"

#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"
#include "src/features/studio/composer/studio_composer_controller.h"
#include "src/features/studio/dialogs/studio_reframe_dialog.h"
#include "src/features/studio/models/studio_read.h"
#include "src/features/studio/render/studio_text_painter.h"
#include "src/features/studio/services/studio_service.h"
#include "src/features/studio/widgets/studio_dialog.h"
#include "src/features/studio/widgets/studio_download.h"
#include "src/features/studio/widgets/studio_marks.h"
#include "src/features/studio/widgets/studio_output_art.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/features/studio/widgets/studio_text.h"
#include "src/features/studio/widgets/studio_video_player.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/hatch_painter.h"
#include "src/widgets/ds/thumbnail_loader.h"

#include <QCoroSignal>
#include <QDebug>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr qreal kBarrierOpacity = 0.54;
constexpr int kGap = 16;
// The bands of the feed mock-up. MockupFrame adds them up for its height and paints by the same
// numbers: 32 + 26 + 24 and 2 for the border make 84 px around the art.
constexpr int kFeedTop = 32;
constexpr int kFeedCta = 26;
constexpr int kFeedActions = 24;
constexpr int kDisplayRow = 30;

const QString kGenerateFirst = QStringLiteral("Generate first \u2014 the board shows a finished variant in every placement you picked.");
const QString kPickPlacements = QStringLiteral("Pick placements in the panel on the right to see them here.");

QString plural(int n, const QString &word)
{
    return QString::number(n) + u' ' + word + (n == 1 ? QString() : QStringLiteral("s"));
}

// Identifies a cut within the board's run. Placements that share a ratio share the key, and with
// it one request and one picture.
QString cutKeyOf(qint64 index, StudioRatio ratio)
{
    return QString::number(index) + u'|' + aspectLabel(ratio);
}

// The art's height for a card width at the ratio's aspect.
int artHeight(int width, StudioRatio ratio)
{
    // ratioValue is width over height: a width of 228 at a value of 1.5 gives 152.
    return int(std::lround(width / ratioValue(ratio)));
}

// A circle filled with `sunken`, the letter in `inkSoft` (0.42 of the diameter, extra bold).
void paintAvatar(QPainter &p, const QRectF &circle, const QString &letter, const StudioPalette &palette)
{
    p.setPen(Qt::NoPen);
    p.setBrush(palette.sunken);
    p.drawEllipse(circle);
    const TextStyle style = studioSans(800, palette.inkSoft, circle.height() * 0.42);
    ds::drawLine(p, circle, style, palette.inkSoft, letter, Qt::AlignHCenter);
}

// The failed cut: a sunken hatch with an alert mark in `bad`.
void paintFailedCut(QPainter &p, const QRectF &box, const StudioPalette &palette)
{
    HatchPainter::evenlySpaced(palette.sunken, palette.sunken, 6).paint(p, box);
    ds::drawIcon(p, box, QStringLiteral("circle-alert"), 18, palette.bad);
}

// The art of a card that shows a cut: a hatch with a spinner while it is asked for, the picture
// once it arrived (cover fit), or the failed-cut box. A story's boxes are dark in either theme,
// as a story's screen is, so the white chrome over them reads.
class CutArt : public QWidget {
public:
    CutArt(bool story, QWidget *parent) : QWidget(parent), m_story(story)
    {
        // Clicks fall through to what lies below, as the art itself has no action.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_spinner = new StudioSpinner(14, this);
        if (m_story)
            m_spinner->setColours(StudioPalette::darkSet().ink, StudioPalette::darkSet().faint);
        ds::repaintOnThemeChange(this);
    }

    // What is drawn, which is not the same as the cut's state: a cut can be ready on the server
    // while its picture fails to load here. StudioPlacementCard::art() tells the two apart.
    enum class Look { pending, image, failed };
    Look look() const { return m_look; }

    // Forgetting the address makes the next showUrl() start over even when it is given the same
    // one.
    void showPending()
    {
        m_look = Look::pending;
        m_url.clear();
        m_spinner->show();
        update();
    }
    void showFailed()
    {
        m_look = Look::failed;
        m_url.clear();
        m_spinner->hide();
        update();
    }
    void showUrl(const QString &url)
    {
        // Makes repeated calls harmless: a picture shown or still loading is left alone, while one
        // that failed is tried again.
        if (url == m_url && m_look != Look::failed)
            return;
        m_url = url;
        // A cached picture is taken at once, so rebuilt cards do not flash the spinner.
        if (const std::optional<QImage> cached = thumbnail_loader::cached(url)) {
            m_image = *cached;
            m_look = Look::image;
            m_spinner->hide();
            update();
            return;
        }
        m_look = Look::pending;
        m_spinner->show();
        // Each load gets the next number, and load() compares it on return, so an earlier, slower
        // answer cannot replace the picture of a later request.
        load(url, ++m_generation);
    }

protected:
    // The spinner is 14 px wide and high and is centred by hand, because no layout manages it.
    void resizeEvent(QResizeEvent *) override { m_spinner->move((width() - 14) / 2, (height() - 14) / 2); }
    void paintEvent(QPaintEvent *) override
    {
        const StudioPalette &palette = m_story ? StudioPalette::darkSet() : StudioPalette::of(this);
        QPainter p(this);
        const QRectF box(rect());
        switch (m_look) {
        case Look::pending:
            HatchPainter::evenlySpaced(palette.hatchBase, palette.hatchStripe, 10).paint(p, box);
            return;
        case Look::failed:
            paintFailedCut(p, box, palette);
            return;
        case Look::image:
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.setClipRect(box);
            p.drawImage(studioCoverRect(QSizeF(m_image.size()), box), m_image);
            return;
        }
    }

private:
    // Takes the address by value, since the coroutine outlives the call that started it. After the
    // wait the widget may be gone or may have begun a newer load; in both cases the result is
    // dropped.
    QCoro::Task<> load(QString url, quint64 generation)
    {
        QPointer self(this);
        const safe_url::ImageFetchResult result = co_await thumbnail_loader::load(url);
        if (!self || generation != m_generation)
            co_return;
        m_spinner->hide();
        if (!result.ok()) {
            m_look = Look::failed; // a cut that cannot be loaded shows as failed
            m_image = QImage();
        } else {
            m_image = result.image;
            m_look = Look::image;
        }
        update();
    }

    bool m_story;
    Look m_look = Look::pending;
    QString m_url;
    QImage m_image;
    // The number of the load started last; only that load may change the picture.
    quint64 m_generation = 0;
    StudioSpinner *m_spinner;
};

// Over the art: the text layer (for an image) and, in a story, the story's own chrome. It takes
// no clicks.
class ArtOverlay : public QWidget {
public:
    // An empty `layer` means no text is painted. The letter and the call to action are used only
    // by a story.
    ArtOverlay(std::optional<StudioTextLayer> layer, StudioRatio ratio, bool story, QString letter, QString cta, QWidget *parent)
        : QWidget(parent), m_layer(std::move(layer)), m_ratio(ratio), m_story(story), m_letter(std::move(letter)), m_cta(std::move(cta))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        ds::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_layer) {
            // Saving and restoring keep the clip and whatever the text painter changes away from
            // the story chrome drawn next.
            p.save();
            p.setClipRect(rect());
            StudioTextLayerPainter(*m_layer, m_ratio).paint(p, QSizeF(size()));
            p.restore();
        }
        if (!m_story)
            return;
        const qreal w = width();
        const qreal h = height();
        QColor white(Qt::white);
        white.setAlphaF(0.7);
        p.setPen(Qt::NoPen);
        p.setBrush(white);
        p.drawRoundedRect(QRectF(8, 6, w - 16, 2), 1, 1);
        const StudioPalette &palette = StudioPalette::of(this);
        paintAvatar(p, QRectF(8, 14, 16, 16), m_letter, palette);
        // Starts 6 px right of the 16 px avatar, at x = 30, and ends 8 px before the edge: 142 px
        // of text on a 180 px story.
        ds::drawLine(p, QRectF(8 + 16 + 6, 14, w - 38, 16), studioSans(600, Qt::white, 9), Qt::white, QStringLiteral("Sponsored"));
        QColor pill(Qt::white);
        pill.setAlphaF(0.9);
        p.setBrush(pill);
        // The pill is 24 px high and sits 12 px above the bottom, with 10 px left free on either
        // side.
        const QRectF pillBox(10, h - 12 - 24, w - 20, 24);
        p.drawRoundedRect(pillBox, 12, 12);
        const QColor nearBlack(0x11, 0x11, 0x11);
        ds::drawLine(p, pillBox.adjusted(10, 0, -10, 0), studioSans(700, nearBlack, 9.5), nearBlack, m_cta, Qt::AlignHCenter);
    }

private:
    std::optional<StudioTextLayer> m_layer;
    StudioRatio m_ratio;
    bool m_story;
    QString m_letter;
    QString m_cta;
};

// The mock-up around the art: a feed post, a display ad or a story (the art filling it).
class MockupFrame : public QWidget {
public:
    MockupFrame(StudioPlacementCard::Mockup kind, int width, StudioRatio ratio, QString letter, QString headline, QString cta, QWidget *parent)
        : QWidget(parent), m_kind(kind), m_ratio(ratio), m_letter(std::move(letter)), m_headline(std::move(headline)), m_cta(std::move(cta))
    {
        // Works from the parameter because the widget's own width is not set yet. A feed card 230
        // wide has art 228 wide; at a square ratio that is 228 high, and with 84 px of chrome the
        // frame is 312 high.
        setFixedSize(width, artRect(width).height() + chromeHeight());
        ds::repaintOnThemeChange(this);
    }

    // Where the art goes inside the frame; the card places its art and overlay by it. Feed and
    // display leave 1 px for the border, and a feed also leaves room for its top band, while a
    // story's art fills the frame.
    QRect artRect(int width) const
    {
        switch (m_kind) {
        case StudioPlacementCard::Mockup::story:
            return QRect(0, 0, width, artHeight(width, m_ratio));
        case StudioPlacementCard::Mockup::display:
            return QRect(1, 1, width - 2, artHeight(width - 2, m_ratio));
        case StudioPlacementCard::Mockup::feed:
            break;
        }
        return QRect(1, 1 + kFeedTop, width - 2, artHeight(width - 2, m_ratio));
    }
    // Gives a useful answer only once the constructor has fixed the size.
    QRect artRect() const { return artRect(width()); }

private:
    // Must equal everything artRect() leaves over vertically. A band added in paintEvent without
    // being counted here would be cut off at the bottom.
    int chromeHeight() const
    {
        switch (m_kind) {
        case StudioPlacementCard::Mockup::story:
            return 0;
        case StudioPlacementCard::Mockup::display:
            return 2 + kDisplayRow;
        case StudioPlacementCard::Mockup::feed:
            break;
        }
        return 2 + kFeedTop + kFeedCta + kFeedActions;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const StudioPalette &palette = StudioPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half pixel puts the 1 px outline on the pixel grid, so it stays crisp under
        // antialiasing.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (m_kind == StudioPlacementCard::Mockup::story) {
            p.setPen(Qt::NoPen);
            p.setBrush(StudioPalette::darkSet().sunken);
            p.drawRoundedRect(box, 10, 10);
            return;
        }
        p.setPen(QPen(palette.line, 1));
        p.setBrush(palette.surface);
        p.drawRoundedRect(box, 8, 8);
        const QRect art = artRect();
        const qreal w = width();
        if (m_kind == StudioPlacementCard::Mockup::display) {
            // QRect::bottom() names the last row inside the art, so one more is the first free row
            // below it.
            const QRectF row(10, art.bottom() + 1, w - 20, kDisplayRow);
            const QString cta = m_cta;
            const TextStyle chipStyle = studioSans(700, Qt::white, 9);
            // The chip is as wide as its text plus 7 px on each side. The headline gets the space
            // to its left, less a gap of 8 px.
            const qreal chipW = ds::textSize(chipStyle, cta).width() + 14;
            const QRectF chip(row.right() - chipW, row.center().y() - 9, chipW, 18);
            p.setPen(Qt::NoPen);
            p.setBrush(palette.accent);
            p.drawRoundedRect(chip, 5, 5);
            ds::drawLine(p, chip, chipStyle, Qt::white, cta, Qt::AlignHCenter);
            // A headline of blanks counts as missing. The display ad then says "Ad", whereas the
            // feed below repeats the call to action.
            const QString text = m_headline.trimmed().isEmpty() ? QStringLiteral("Ad") : m_headline;
            ds::drawLine(p, QRectF(row.left(), row.top(), chip.left() - row.left() - 8, row.height()), studioSans(700, palette.ink, 10),
                         palette.ink, text);
            return;
        }
        // Feed: avatar · placeholder bar over "Sponsored" · more.
        const qreal topY = 1;
        // Centred in the 32 px band: (32 - 20) / 2 = 6, plus 1 for the border, puts the circle at
        // y = 7.
        paintAvatar(p, QRectF(8, topY + (kFeedTop - 20) / 2.0, 20, 20), m_letter, palette);
        p.setPen(Qt::NoPen);
        p.setBrush(palette.hatchStripe);
        p.drawRoundedRect(QRectF(34, topY + 8, 60, 6), 3, 3);
        ds::drawLine(p, QRectF(34, topY + 15, 80, 12), studioSans(400, palette.muted, 8.5), palette.muted, QStringLiteral("Sponsored"));
        ds::drawIcon(p, QRectF(w - 8 - 12, topY + (kFeedTop - 12) / 2.0, 12, 12), QStringLiteral("ellipsis"), 12, palette.inkSoft);
        // The call-to-action bar under a divider.
        const qreal ctaTop = art.bottom() + 1;
        p.fillRect(QRectF(1, ctaTop, w - 2, 1), palette.divider);
        const QRectF bar(8, ctaTop + 1, w - 16, kFeedCta - 1);
        const TextStyle chipStyle = studioSans(600, palette.ink, 8.5);
        const qreal chipW = ds::textSize(chipStyle, m_cta).width() + 12;
        const QRectF chip(bar.right() - chipW, bar.center().y() - 8, chipW, 16);
        p.setBrush(palette.sunken);
        p.drawRoundedRect(chip, 4, 4);
        ds::drawLine(p, chip, chipStyle, palette.ink, m_cta, Qt::AlignHCenter);
        const QString text = m_headline.trimmed().isEmpty() ? m_cta : m_headline;
        ds::drawLine(p, QRectF(bar.left(), bar.top(), chip.left() - bar.left() - 8, bar.height()), studioSans(700, palette.ink, 10),
                     palette.ink, text);
        // Three small actions.
        const qreal rowTop = ctaTop + kFeedCta;
        // Icons of 12 px with gaps of 8, so they start at 8, 28 and 48.
        qreal x = 8;
        for (const char *icon : {"heart", "message-circle", "send"}) {
            ds::drawIcon(p, QRectF(x, rowTop + (kFeedActions - 12) / 2.0, 12, 12), QLatin1String(icon), 12, palette.inkSoft);
            x += 20;
        }
    }

private:
    StudioPlacementCard::Mockup m_kind;
    StudioRatio m_ratio;
    QString m_letter;
    QString m_headline;
    QString m_cta;
};

// Cards in rows that wrap at the width, 16 apart both ways, each row's cards on one bottom line.
class CardFlow : public QWidget {
public:
    explicit CardFlow(QWidget *parent = nullptr) : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The number of rows depends on the width, so the surrounding layout has to ask
        // heightForWidth(); a fixed hint would leave wrapped rows without room.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void add(QWidget *card)
    {
        card->setParent(this);
        m_items << card;
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    // The height hint assumes a width of 600; the real height comes from heightForWidth().
    QSize sizeHint() const override { return QSize(600, place(600, false)); }
    QSize minimumSizeHint() const override { return QSize(180, 0); }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

private:
    // Serves both measuring and placing, so the height promised to the layout and the positions
    // given to the cards cannot drift apart. Only with `apply` are the cards moved.
    int place(int width, bool apply) const
    {
        int y = 0;
        int i = 0;
        while (i < m_items.size()) {
            int x = 0;
            int rowHeight = 0;
            int j = i;
            while (j < m_items.size()) {
                const QSize s = m_items.at(j)->sizeHint();
                // The first card of a row is taken whatever its width, so a card wider than the
                // flow gets its own row and the loop still advances. At a width of 500, two cards
                // of 230 fit (246 + 230 = 476), while a third would need 722 and wraps.
                if (j > i && x + s.width() > width)
                    break;
                x += s.width() + kGap;
                rowHeight = std::max(rowHeight, s.height());
                ++j;
            }
            if (apply) {
                int cx = 0;
                for (int k = i; k < j; ++k) {
                    const QSize s = m_items.at(k)->sizeHint();
                    // Shorter cards move down to the common bottom line: beside a card 360 high,
                    // one of 300 starts 60 px lower.
                    m_items.at(k)->setGeometry(cx, y + rowHeight - s.height(), s.width(), s.height());
                    cx += s.width() + kGap;
                }
            }
            y += rowHeight + kGap;
            i = j;
        }
        // Takes off the gap after the last row; with no cards the sum is -16 and the result is 0.
        return std::max(0, y - kGap);
    }

    QList<QWidget *> m_items;
};

// A 40 × 40 variant tile: the compact art, "V<k>" at its lower left, a 2 px `ink` ring when it
// is the variant shown, else a 1 px `line` ring.
class VariantTile : public QWidget {
public:
    VariantTile(const StudioJobOutput &output, bool current, QWidget *parent = nullptr) : QWidget(parent), m_current(current)
    {
        setFixedSize(40, 40);
        // The tile only draws; the StudioTap around it receives the click.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *art = new StudioOutputArt(output, {.controls = false, .compact = true, .radius = 7}, this);
        art->setGeometry(0, 0, 40, 40);
        auto *tag = new StudioTag({.text = QStringLiteral("V") + QString::number(output.index + 1), .fontSize = 8.5, .weight = 700}, this);
        tag->adjustSize();
        tag->move(3, 40 - tag->height() - 3);
        m_ring = new StudioTileRing(current, this);
        m_ring->setGeometry(0, 0, 40, 40);
        // Keeps the ring above the art, which covers the whole tile, and above the tag.
        m_ring->raise();
    }

private:
    bool m_current;
    StudioTileRing *m_ring;
};

StudioTap *iconButton(const QString &icon, const QString &tooltip, std::function<void()> onTap)
{
    auto *tap = new StudioTap(new StudioGlyph(icon, 14, [](const StudioPalette &p) { return p.inkSoft; }),
                              {.onTap = std::move(onTap), .radius = 6, .padding = QMargins(6, 6, 6, 6), .tooltip = tooltip});
    // The button shows only a glyph, so the tooltip is also the name that assistive tools read.
    tap->setAccessibleName(tooltip);
    return tap;
}

} // namespace

// ------------------------------------------------------------------ the board

StudioPlacementBoard::StudioPlacementBoard(QWidget *anchor, StudioComposerController &controller, QString brandName,
                                           std::optional<StudioJob> job, StudioNoticeHost notice)
    : ModalOverlay(anchor, ThemeTokens::withOpacity(AppTheme::of(anchor).scheme.scrim, kBarrierOpacity))
    , m_controller(&controller)
    , m_brandName(std::move(brandName))
    , m_job(std::move(job))
    , m_notice(std::move(notice))
    , m_variant(m_job ? 0 : controller.selectedVariant())
{
    setObjectName(QStringLiteral("studio-board"));
    auto *card = new StudioDialogCard(this);
    setCard(card);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget;
    auto *row = studioRow(header, 14);
    row->setContentsMargins(24, 18, 18, 16);
    auto *titles = new QWidget;
    auto *titleColumn = studioColumn(titles, 3);
    auto *title = studioText(QStringLiteral("Placement board"), [](const StudioPalette &p) { return studioSans(800, p.ink, 17); });
    titleColumn->addWidget(title);
    // Stays empty until rebuildHeader() writes the count.
    m_count = studioText(QString(), [](const StudioPalette &p) { return studioSans(500, p.inkSoft, 12.5); });
    m_count->setObjectName(QStringLiteral("studio-board-count"));
    titleColumn->addWidget(m_count);
    row->addWidget(titles, 0, Qt::AlignVCenter);
    m_thumbRow = new QWidget;
    studioRow(m_thumbRow, 6);
    row->addWidget(m_thumbRow, 0, Qt::AlignVCenter);
    row->addStretch(1);
    m_chipRow = new QWidget;
    studioRow(m_chipRow, 6);
    row->addWidget(m_chipRow, 0, Qt::AlignVCenter);
    m_close = new StudioTap(new StudioGlyph(QStringLiteral("x"), 16, [](const StudioPalette &p) { return p.inkSoft; }),
                            {.onTap = [this] { close(); }, .radius = 8, .padding = QMargins(7, 7, 7, 7), .tooltip = QStringLiteral("Close")});
    m_close->setAccessibleName(QStringLiteral("Close"));
    row->addWidget(m_close, 0, Qt::AlignVCenter);
    column->addWidget(header);
    column->addWidget(new StudioDivider);

    // Keeps its column for the board's whole life; rebuildBody() empties and refills it.
    m_body = new QWidget;
    studioColumn(m_body);
    column->addWidget(m_body, 1);

    // The board follows nothing live; when the composer goes (its client closed), so does it.
    connect(&controller, &QObject::destroyed, this, [this] { close(); });
    // The chips' fills and borders are the palette's of the brightness in effect.
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, [this] { rebuildHeader(); });
    // Comes last, because it fills the count, both rows and the body created above.
    rebuild();
}

StudioPlacementBoard::~StudioPlacementBoard() = default;

void StudioPlacementBoard::open()
{
    ModalOverlay::open(m_close);
}

// Centres the card at kWidth by kHeight, or smaller where the window would leave less than kEdge
// free on a side.
void StudioPlacementBoard::layoutCard()
{
    const QSize size(std::min(kWidth, width() - 2 * kEdge), std::min(kHeight, height() - 2 * kEdge));
    card()->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

// True when the board shows the run the composer holds: without a recorded job by definition,
// otherwise by matching ids. The composer's own rules and framing apply only then.
bool StudioPlacementBoard::onStage() const
{
    return !m_job || (m_controller && m_controller->runId() == m_job->id);
}

std::optional<QString> StudioPlacementBoard::jobId() const
{
    if (m_job)
        return m_job->id;
    return m_controller ? m_controller->runId() : std::nullopt;
}

// Not cached for the composer's run: each call reads the controller again, so rebuilding picks up
// what it holds at that moment.
QList<StudioJobOutput> StudioPlacementBoard::outputs() const
{
    if (m_job)
        return m_job->outputs;
    return m_controller ? m_controller->outputs() : QList<StudioJobOutput>();
}

// A recorded ratio wins. A job without one falls back to the composer's, and to square once the
// controller is gone.
StudioRatio StudioPlacementBoard::master() const
{
    if (m_job && m_job->ratio)
        return *m_job->ratio;
    if (m_job && !m_controller)
        return StudioRatio::square;
    return m_controller ? m_controller->master() : StudioRatio::square;
}

StudioMode StudioPlacementBoard::mode() const
{
    if (m_job && m_job->mode)
        return *m_job->mode;
    return m_controller ? m_controller->mode() : StudioMode::image;
}

// A recorded run uses the text of its own brief, not what the composer holds now. Text switched
// off, empty or unreadable gives nullopt, and the cards then show the art without a text layer.
std::optional<StudioTextLayer> StudioPlacementBoard::layer() const
{
    if (!m_job) {
        if (m_controller && m_controller->copyOn && !m_controller->layer().isEmpty())
            return m_controller->layer();
        return std::nullopt;
    }
    if (m_job->brief.value(QStringLiteral("copy")).metaType().id() != QMetaType::QVariantMap)
        return std::nullopt;
    try {
        const StudioTextLayer layer = StudioTextLayer::fromBrief(m_job->brief);
        if (!layer.isEmpty())
            return layer;
    } catch (const StudioReadError &e) {
        qInfo().noquote() << "[studio] the run's text layer does not read:" << e.what();
    }
    return std::nullopt;
}

// Takes the headline straight from the brief and checks its type, so it can still be shown when
// the text layer as a whole does not read.
QString StudioPlacementBoard::headline() const
{
    if (!m_job)
        return m_controller && m_controller->copyOn ? m_controller->layer().headline : QString();
    const QVariant copy = m_job->brief.value(QStringLiteral("copy"));
    if (copy.metaType().id() != QMetaType::QVariantMap)
        return {};
    const QVariant headline = copy.toMap().value(QStringLiteral("headline"));
    return headline.metaType().id() == QMetaType::QString ? headline.toString() : QString();
}

const QString &StudioPlacementBoard::cta() const
{
    // Static because the method returns a reference; a local string would be gone before the
    // caller used it.
    static const QString fallback = QStringLiteral("Shop now");
    return m_controller ? m_controller->cta : fallback;
}

QList<StudioJobOutput> StudioPlacementBoard::succeeded() const
{
    QList<StudioJobOutput> list;
    for (const StudioJobOutput &output : outputs())
        if (output.succeeded())
            list << output;
    return list;
}

// Looks for the variant by its index, not its place in the list. If variant 0 was asked for but
// only 1 and 2 succeeded, 1 is shown; without a success there is nothing to show.
std::optional<StudioJobOutput> StudioPlacementBoard::shown() const
{
    const QList<StudioJobOutput> done = succeeded();
    for (const StudioJobOutput &output : done)
        if (output.index == m_variant)
            return output;
    if (done.isEmpty())
        return std::nullopt;
    return done.first();
}

// The picks come from the composer even for a recorded run, but they are filtered by that run's
// mode. The order is the catalogue's, not the order of picking.
QList<StudioPlacement> StudioPlacementBoard::placements() const
{
    QList<StudioPlacement> list;
    if (!m_controller)
        return list;
    const QStringList selected = m_controller->selected();
    const StudioMode m = mode();
    for (const StudioPlacement &placement : StudioCatalog::placements())
        if (selected.contains(placement.id) && placement.supports(m))
            list << placement;
    return list;
}

// Each platform once, in the order its first placement appears; the header's chips follow it.
QList<AdPlatform> StudioPlacementBoard::platforms() const
{
    QList<AdPlatform> list;
    for (const StudioPlacement &placement : placements())
        if (!list.contains(placement.platform))
            list << placement.platform;
    return list;
}

// Counts the picks before the platform filter, so choosing a chip does not change the line. Five
// placements on two platforms read "5 placements · 2 platforms".
QString StudioPlacementBoard::countLine() const
{
    return plural(int(placements().size()), QStringLiteral("placement")) + QStringLiteral(" \u00B7 ")
        + plural(int(platforms().size()), QStringLiteral("platform"));
}

// An empty answer is also a promise to rebuildBody() that shown() holds an output and that there
// are placements to draw.
QString StudioPlacementBoard::emptyText() const
{
    if (!shown() || !jobId())
        return kGenerateFirst;
    if (placements().isEmpty())
        return kPickPlacements;
    return {};
}

// The composer decides for its own run. For another run the board applies its own conditions: a
// backend, a finished image, a ratio other than the master's and a method other than extending the
// picture.
bool StudioPlacementBoard::canReframe(const StudioJobOutput &output, StudioRatio ratio) const
{
    if (!m_controller)
        return false;
    if (onStage())
        return m_controller->canReframe(output.index, ratio);
    if (!m_controller->backend() || !output.succeeded() || output.isVideo())
        return false;
    return ratio != master() && StudioCatalog::adaptMethod(master(), ratio, StudioMode::image) != AdaptMethod::extend;
}

// Leading blanks do not count, so "  nova" gives "N"; a blank name gives "A".
QString StudioPlacementBoard::avatarLetter(const QString &brandName)
{
    const QString name = brandName.trimmed();
    if (name.isEmpty())
        return QStringLiteral("A");
    // A character outside the basic plane is two UTF-16 units: take both.
    const int n = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(n).toUpper();
}

// The suffix appears only where the placement's ratio differs from the master's, that is, where
// the picture is not used as it was made.
QString StudioPlacementBoard::captionLine(const StudioPlacement &placement, StudioRatio master, bool video)
{
    QString line = aspectLabel(placement.ratio) + QStringLiteral(" \u00B7 ") + placement.pixels;
    if (placement.ratio != master)
        line += video ? QStringLiteral(" \u00B7 fitted") : QStringLiteral(" \u00B7 smart crop");
    return line;
}

// Variant 0 at 1080 by 1350 becomes "creative-v1-1080x1350", numbered from 1 like the tiles. If
// either side is missing or not positive, the size is left out altogether.
QString StudioPlacementBoard::downloadStem(qint64 index, std::optional<qint64> width, std::optional<qint64> height)
{
    const QString stem = QStringLiteral("creative-v%1").arg(index + 1);
    if (!width || !height || *width <= 0 || *height <= 0)
        return stem;
    return stem + QStringLiteral("-%1x%2").arg(*width).arg(*height);
}

// Has three outcomes. nullopt means an image needs a cut for this ratio; an empty string means the
// output has no file of its own and download() stops; otherwise it is the address, with an image's
// composite preferred. Videos never ask for a cut.
std::optional<QString> StudioPlacementBoard::directFile(const StudioJobOutput &output, StudioRatio ratio, StudioRatio master)
{
    if (ratio != master && !output.isVideo())
        return std::nullopt;
    if (output.compositeUrl && !output.isVideo())
        return *output.compositeUrl;
    return output.url.value_or(QString());
}

// Tall stories are the narrowest and ratios from 1.5 up the widest, which evens out the height of
// cards in a row.
int StudioPlacementBoard::cardWidth(StudioRatio ratio)
{
    if (ratio == StudioRatio::vertical)
        return 180;
    if (ratioValue(ratio) >= 1.5)
        return 300;
    return 230;
}

void StudioPlacementBoard::setVariant(int index)
{
    if (index == m_variant)
        return;
    // The tile that was tapped is among the widgets the rebuild clears away, so nothing may use it
    // afterwards.
    m_variant = index;
    rebuild();
}

// nullopt stands for all platforms. Only the view is filtered; the composer's picks stay as they
// are.
void StudioPlacementBoard::setPlatform(std::optional<AdPlatform> platform)
{
    if (platform == m_platform)
        return;
    m_platform = platform;
    rebuild();
}

// Returns the stored cut or starts its one request. The pointer belongs to m_cuts, so code that
// waits must hold the shared_ptr instead, as a reframe may replace the entry.
StudioPlacementBoard::Cut *StudioPlacementBoard::cut(const StudioJobOutput &output, StudioRatio ratio)
{
    const QString key = cutKeyOf(output.index, ratio);
    if (const auto found = m_cuts.constFind(key); found != m_cuts.constEnd())
        return found->get();
    auto entry = std::make_shared<Cut>();
    // Stored before the request starts, so that even an answer that comes at once finds the entry
    // through its key.
    m_cuts.insert(key, entry);
    connect(entry.get(), &Cut::settled, this, [this, key] { syncCards(key); });

    ProjectStudioBackend *backend = m_controller ? m_controller->backend() : nullptr;
    const std::optional<QString> runId = jobId();
    if (!backend || !runId) {
        // Nothing is emitted here: the entry is already settled when the caller gets it, and the
        // card reads its state right after.
        entry->state = Cut::State::failed;
        return entry.get();
    }
    // Asked once while the board is open, also when it fails; every card of the ratio shares it.
    [](std::shared_ptr<Cut> entry, QCoro::Task<StudioPrepared> call) -> QCoro::Task<> {
        // The coroutine takes all it needs as parameters. The lambda object is gone after this
        // statement, so captures would dangle, while its own shared_ptr keeps the entry alive even
        // if the board closes first.
        try {
            entry->prepared = co_await std::move(call);
            entry->state = Cut::State::ready;
        } catch (const std::exception &e) {
            qInfo().noquote() << "[studio] the placement board's cut was not made:" << e.what();
            entry->state = Cut::State::failed;
        }
        // Comes after the state is set, because both the cards and the waiting coroutines read the
        // state on this signal.
        emit entry->settled();
    }(entry, backend->reframe(output.index, *runId, ratio));
    return entry.get();
}

// Waits for the current cut, lets the user move its focus in the dialog and puts the saved result
// in its place. The parameters are copies, since the card that asked may be rebuilt during either
// wait.
QCoro::Task<> StudioPlacementBoard::reframe(StudioJobOutput output, StudioRatio ratio)
{
    QPointer self(this);
    const QString key = cutKeyOf(output.index, ratio);
    cut(output, ratio);
    std::shared_ptr<Cut> entry = m_cuts.value(key);
    // Waits only while pending. A settled cut does not emit again, so waiting on one would never
    // end.
    if (entry->state == Cut::State::pending)
        co_await qCoro(entry.get(), &Cut::settled);
    if (!self || !isOpen() || entry->state != Cut::State::ready || !m_controller || !m_controller->backend())
        co_return;
    const std::optional<QString> runId = jobId();
    if (!runId)
        co_return;
    // Saving may happen after the composer has gone. The weak pointer lets onSave notice that and
    // throw to the dialog instead of using a dead object.
    QPointer<StudioComposerController> controller = m_controller;
    const qint64 index = output.index;
    const QString run = *runId;
    StudioReframeDialog::Options options{
        .output = output,
        .ratio = ratio,
        .focus = entry->prepared.focus.value_or(StudioFocus{}),
        .framed = entry->prepared.framed,
        .onSave = [controller, index, run, ratio](std::optional<StudioFocus> focus, bool reset) -> QCoro::Task<StudioPrepared> {
            if (!controller || !controller->backend())
                throw StudioServiceException(StudioService::unavailableSentence());
            return controller->backend()->reframe(index, run, ratio, focus, reset);
        },
        .notice = m_notice,
    };
    const std::optional<StudioPrepared> result = co_await StudioReframeDialog::ask(this, std::move(options));
    // Without a result the old cut stays as it is.
    if (!self || !isOpen() || !result)
        co_return;
    // A new entry replaces the old one instead of changing it, so a coroutine still holding the
    // old one keeps consistent data. It is ready from the start and needs no connection to
    // `settled`.
    auto fresh = std::make_shared<Cut>();
    fresh->state = Cut::State::ready;
    fresh->prepared = *result;
    m_cuts.insert(key, fresh);
    syncCards(key);
    // The composer keeps framing for the run on its stage only; for another run the new focus must
    // not reach it.
    if (result->focus && onStage() && m_controller)
        m_controller->dragFocus(index, ratio, *result->focus);
}

// Saves the output's own file where directFile() finds one, otherwise the cut its card shows,
// waiting for it if need be. The name carries the size when it is known.
QCoro::Task<> StudioPlacementBoard::download(StudioJobOutput output, StudioPlacement placement)
{
    QPointer self(this);
    QString url;
    QString contentType;
    std::optional<qint64> width;
    std::optional<qint64> height;
    if (const std::optional<QString> direct = directFile(output, placement.ratio, master())) {
        url = *direct;
        const bool composite = output.compositeUrl && !output.isVideo();
        // The type is passed to studioDownloadName along with the stem; a composite is named as a
        // JPEG whatever the output's own type.
        contentType = composite ? QStringLiteral("image/jpeg") : output.contentType.value_or(QString());
        if (!composite) {
            // The composite's own size is not recorded; the output's is.
            width = output.width;
            height = output.height;
        }
    } else {
        cut(output, placement.ratio);
        std::shared_ptr<Cut> entry = m_cuts.value(cutKeyOf(output.index, placement.ratio));
        if (entry->state == Cut::State::pending)
            co_await qCoro(entry.get(), &Cut::settled);
        if (entry->state == Cut::State::ready) {
            url = entry->prepared.url;
            contentType = entry->prepared.contentType;
            width = entry->prepared.width;
            height = entry->prepared.height;
        }
    }
    // Also covers a cut that failed: its address was never filled in, so the download ends without
    // a message from here.
    if (!self || url.isEmpty())
        co_return;
    const QString stem = downloadStem(output.index, width, height);
    // The board may be closed while the file is still being fetched, so the widget it lies on is
    // preferred as context.
    QWidget *context = parentWidget() ? parentWidget() : this;
    co_await studioDownload(context, url, studioDownloadName(stem, contentType), m_notice);
}

void StudioPlacementBoard::rebuild()
{
    rebuildHeader();
    rebuildBody();
}

// Builds the count, the variant tiles and the chips afresh. The lists of taps are emptied together
// with the layouts, since their pointers refer to the widgets just cleared.
void StudioPlacementBoard::rebuildHeader()
{
    m_count->setText(countLine());
    studioClearLayout(m_thumbRow->layout());
    m_thumbs.clear();
    const std::optional<StudioJobOutput> current = shown();
    for (const StudioJobOutput &output : succeeded()) {
        const qint64 index = output.index;
        // Compares with the output really shown, so the ring is right even when the chosen variant
        // failed and another took its place.
        const bool isCurrent = current && current->index == index;
        auto *tap = new StudioTap(new VariantTile(output, isCurrent),
                                  {.onTap = [this, index] { setVariant(int(index)); }, .radius = 8,
                                   .tooltip = QStringLiteral("Variant ") + QString::number(index + 1)});
        tap->setFixedSize(40, 40);
        m_thumbs << tap;
        m_thumbRow->layout()->addWidget(tap);
    }
    m_thumbRow->setVisible(!m_thumbs.isEmpty());

    studioClearLayout(m_chipRow->layout());
    m_chips.clear();
    const auto chip = [this](QWidget *content, std::optional<AdPlatform> platform, const QString &tooltip) {
        // Two empty optionals are equal, so the "All" chip is lit when no platform is chosen.
        const bool on = platform == m_platform;
        const StudioPalette &palette = StudioPalette::of(this);
        auto *tap = new StudioTap(content, {.onTap = [this, platform] { setPlatform(platform); }, .radius = 8,
                                            .base = on ? std::optional<QColor>(palette.selectedFill) : std::nullopt,
                                            .border = on ? palette.lineActive : palette.lineStrong,
                                            .padding = QMargins(10, 0, 10, 0), .height = 28, .tooltip = tooltip});
        tap->setAccessibleName(tooltip);
        m_chips << tap;
        m_chipRow->layout()->addWidget(tap);
    };
    chip(studioText(QStringLiteral("All"), [](const StudioPalette &p) { return studioSans(600, p.ink, 12); }), std::nullopt,
         QStringLiteral("All platforms"));
    for (AdPlatform platform : platforms())
        chip(new StudioPlatformLogo(platform, 14), platform, label(platform));
}

void StudioPlacementBoard::rebuildBody()
{
    studioClearLayout(m_body->layout());
    m_cards.clear();
    // The old scroll area goes with the layout's content; the pointer stays null while the empty
    // text is shown.
    m_scroll = nullptr;
    const QString empty = emptyText();
    if (!empty.isEmpty()) {
        m_body->layout()->addWidget(studioDialogEmpty(empty));
        return;
    }
    // Can be dereferenced because emptyText() has just ruled out a board without a finished
    // output.
    const StudioJobOutput output = *shown();
    QList<StudioPlacement> list = placements();
    if (m_platform)
        list.erase(std::remove_if(list.begin(), list.end(), [this](const StudioPlacement &p) { return p.platform != *m_platform; }),
                   list.end());
    // Sections follow the first placement of each platform, so they stand in the same order as the
    // chips.
    QList<AdPlatform> order;
    for (const StudioPlacement &placement : list)
        if (!order.contains(placement.platform))
            order << placement.platform;

    auto *content = new QWidget;
    auto *sections = studioColumn(content, 26);
    sections->setContentsMargins(24, 20, 24, 24);
    for (AdPlatform platform : order) {
        QList<StudioPlacement> group;
        for (const StudioPlacement &placement : list)
            if (placement.platform == platform)
                group << placement;
        auto *section = new QWidget;
        auto *sectionColumn = studioColumn(section, 12);
        auto *heading = new QWidget;
        auto *headingRow = studioRow(heading, 8);
        headingRow->addWidget(new StudioPlatformLogo(platform, 16));
        headingRow->addWidget(studioText(label(platform), [](const StudioPalette &p) { return studioSans(700, p.ink, 14); }));
        headingRow->addWidget(studioText(plural(int(group.size()), QStringLiteral("placement")),
                                         [](const StudioPalette &p) { return studioSans(500, p.muted, 12.5); }));
        headingRow->addStretch(1);
        sectionColumn->addWidget(heading);
        auto *flow = new CardFlow;
        for (const StudioPlacement &placement : group) {
            // Building a card asks for its cut, so cuts are made only for the variant and platform
            // on view. Those already in m_cuts are reused after a rebuild.
            auto *card = new StudioPlacementCard(*this, placement, output);
            flow->add(card);
            m_cards << card;
        }
        sectionColumn->addWidget(flow);
        sections->addWidget(section);
    }
    // Takes up spare height, so a few sections stay at the top instead of spreading.
    sections->addStretch(1);
    m_scroll = studioScrollArea(content);
    m_body->layout()->addWidget(m_scroll);
}

// Several cards may match, one for each placement of that ratio. Cards that show the output itself
// leave their key unset and are never matched.
void StudioPlacementBoard::syncCards(const QString &key)
{
    for (StudioPlacementCard *card : std::as_const(m_cards))
        if (card->cutKey() == key)
            card->syncArt();
}

// ------------------------------------------------------------------ one card

StudioPlacementCard::Mockup StudioPlacementCard::mockupFor(const StudioPlacement &placement)
{
    // Checked first, so a vertical placement is a story on every platform, Google included. Of the
    // LinkedIn placements, only the link format is drawn as a display ad.
    if (placement.ratio == StudioRatio::vertical)
        return Mockup::story;
    if (placement.platform == AdPlatform::google || (placement.platform == AdPlatform::linkedin && placement.ratio == StudioRatio::link))
        return Mockup::display;
    return Mockup::feed;
}

// m_mockup is worked out from the member m_placement, as the parameter has been moved from by
// then; m_placement must therefore stay declared before it.
StudioPlacementCard::StudioPlacementCard(StudioPlacementBoard &board, StudioPlacement placement, StudioJobOutput output, QWidget *parent)
    : QWidget(parent), m_board(board), m_placement(std::move(placement)), m_output(std::move(output)), m_mockup(mockupFor(m_placement))
{
    setObjectName(QStringLiteral("studio-board-card"));
    const int width = StudioPlacementBoard::cardWidth(m_placement.ratio);
    const StudioRatio master = board.master();
    const bool video = m_output.isVideo();
    const QString letter = StudioPlacementBoard::avatarLetter(m_board.brandName());

    auto *column = studioColumn(this, 8);
    auto *frame = new MockupFrame(m_mockup, width, m_placement.ratio, letter, board.headline(), board.cta(), this);
    column->addWidget(frame);
    const QRect artBox = frame->artRect();
    // A video is shown as it is in every ratio, and an image in its master ratio needs no cut.
    // Only the remaining cards get a key and a CutArt.
    if (video || m_placement.ratio == master) {
        m_art = new StudioOutputArt(m_output, {.autoplay = false, .controls = false}, frame);
    } else {
        m_key = cutKeyOf(m_output.index, m_placement.ratio);
        m_art = new CutArt(m_mockup == Mockup::story, frame);
        // The result is not kept, because a reframe can replace the entry; the card looks it up by
        // key each time.
        board.cut(m_output, m_placement.ratio);
    }
    m_art->setGeometry(artBox);
    std::optional<StudioTextLayer> layer = video ? std::nullopt : board.layer();
    // An overlay is made only when there is text or story chrome to paint, and it is raised so
    // that it lies over the art.
    if (layer || m_mockup == Mockup::story) {
        auto *overlay = new ArtOverlay(std::move(layer), m_placement.ratio, m_mockup == Mockup::story, letter, board.cta(), frame);
        overlay->setGeometry(artBox);
        overlay->raise();
    }

    auto *captionBox = new QWidget(this);
    auto *captionRow = studioRow(captionBox, 2);
    auto *texts = new QWidget;
    auto *textColumn = studioColumn(texts, 2);
    textColumn->addWidget(studioText(m_placement.label, [](const StudioPalette &p) { return studioSans(700, p.ink, 12.5); }));
    textColumn->addWidget(studioText(caption(), [](const StudioPalette &p) { return studioMono(p.muted, 10.5); }));
    captionRow->addWidget(texts, 1);
    if (board.canReframe(m_output, m_placement.ratio)) {
        // The action holds a weak pointer to the board and copies of the data, and no pointer to
        // this card, which a rebuild may remove while the board is still waiting.
        QPointer<StudioPlacementBoard> owner(&board);
        const StudioJobOutput shownOutput = m_output;
        const StudioRatio ratio = m_placement.ratio;
        m_reframe = iconButton(QStringLiteral("crop"), QStringLiteral("Reframe for ") + m_placement.label, [owner, shownOutput, ratio] {
            if (owner)
                owner->reframe(shownOutput, ratio);
        });
        captionRow->addWidget(m_reframe, 0, Qt::AlignVCenter);
    }
    {
        QPointer<StudioPlacementBoard> owner(&board);
        const StudioJobOutput shownOutput = m_output;
        const StudioPlacement shownPlacement = m_placement;
        m_download = iconButton(QStringLiteral("download"), QStringLiteral("Download ") + m_placement.pixels,
                                [owner, shownOutput, shownPlacement] {
                                    if (owner)
                                        owner->download(shownOutput, shownPlacement);
                                });
        captionRow->addWidget(m_download, 0, Qt::AlignVCenter);
    }
    // Keeps a long label from widening the card beyond its mock-up, which would upset the rows
    // CardFlow lays out from the size hints.
    captionBox->setFixedWidth(width);
    column->addWidget(captionBox);
    setFixedWidth(width);
    // The board adds the card to its list only after this constructor, so syncCards() cannot reach
    // it yet. Reading the state here covers cuts that were already settled.
    syncArt();
}

QString StudioPlacementCard::caption() const
{
    return StudioPlacementBoard::captionLine(m_placement, m_board.master(), m_output.isVideo());
}

// Combines the cut's state with what the widget managed to load: `failed` means no cut was made,
// `cutFailed` that it was made but its picture did not load.
StudioPlacementCard::Art StudioPlacementCard::art() const
{
    auto *cutArt = dynamic_cast<CutArt *>(m_art);
    if (!cutArt)
        return Art::output;
    const StudioPlacementBoard::Cut *entry = m_board.cutAt(m_key);
    if (!entry || entry->state == StudioPlacementBoard::Cut::State::pending)
        return Art::pending;
    if (entry->state == StudioPlacementBoard::Cut::State::failed)
        return Art::failed;
    return cutArt->look() == CutArt::Look::failed ? Art::cutFailed : Art::cut;
}

// Brings the art in line with the cut under m_key. It may be called at any time; a card that shows
// the output itself ignores it.
void StudioPlacementCard::syncArt()
{
    auto *cutArt = dynamic_cast<CutArt *>(m_art);
    if (!cutArt)
        return;
    const StudioPlacementBoard::Cut *entry = m_board.cutAt(m_key);
    if (!entry || entry->state == StudioPlacementBoard::Cut::State::pending)
        cutArt->showPending();
    else if (entry->state == StudioPlacementBoard::Cut::State::failed)
        cutArt->showFailed();
    else
        cutArt->showUrl(entry->prepared.url);
}

// Without a job the board shows the run on the composer's stage, with one it shows that recorded
// run. The controller is needed in both cases, for the picks and the backend.
StudioPlacementBoard *studioShowPlacementBoard(QWidget *context, StudioComposerController &controller, const QString &brandName,
                                               std::optional<StudioJob> job, StudioNoticeHost notice)
{
    auto *board = new StudioPlacementBoard(context, controller, brandName, std::move(job), std::move(notice));
    board->open();
    return board;
}
