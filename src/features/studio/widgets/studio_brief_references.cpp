// The brief panel's references and brand blocks.
#include "src/features/studio/widgets/studio_brief_panel.h"

#include "src/core/text/bidi_isolate.h"
#include "src/core/ads/ad_platform.h"
#include "src/design/platform_visuals.h"
#include "src/features/knowledge/models/knowledge_card.h"
#include "src/features/knowledge/services/knowledge_service.h"
#include "src/features/reports/widgets/report_flow_layout.h"
#include "src/features/studio/composer/studio_composer_controller.h"
#include "src/features/studio/widgets/studio_marks.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/features/studio/widgets/studio_text.h"
#include "src/widgets/ds/arrival_guard.h"
#include "src/widgets/ds/ds_paint.h"

#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace studio_brief {

// Decides what the next image would become, and the order of the tests is the rule. In edit mode
// with no source it is the source; with a source and 2 of 4 references it is a reference; with 4
// of 4 it is the source again. Image mode at 4 of 4 gives none, which disables the add buttons.
std::optional<QString> addTarget(const StudioComposerController &controller)
{
    const StudioMode mode = controller.mode();
    const bool sourced = mode == StudioMode::edit || mode == StudioMode::animate;
    if (sourced && !controller.sourceImage())
        return QStringLiteral("source");
    if (controller.references().size() < controller.referenceSlots())
        return QStringLiteral("reference");
    // With a source present and no free reference slot, another image is still welcome: it takes
    // the place of the current source.
    if (sourced)
        return QStringLiteral("source");
    // The current model takes no references, but the composer knows one that does, so adding stays
    // possible. The panel's prompt-alone text tells the user that the model will switch.
    if (controller.referenceSlots() == 0 && controller.referenceModel())
        return QStringLiteral("reference");
    return std::nullopt;
}

// Edit and animate share a heading because both need a source image before anything else. The text
// after the switch covers a value outside the enum.
QString referencesTitle(StudioMode mode)
{
    switch (mode) {
    case StudioMode::edit:
    case StudioMode::animate: return QStringLiteral("SOURCE IMAGE · REQUIRED");
    case StudioMode::video: return QStringLiteral("START FRAME");
    case StudioMode::image: return QStringLiteral("REFERENCES");
    }
    return {};
}

// Edit with a source and 2 of 4 references reads "1 / 1 · +2/4 refs", and without reference slots
// just "1 / 1". Image or video with 2 of 4 reads "2 / 4", or "not supported" when the model has no
// slots.
QString referencesCount(const StudioComposerController &controller)
{
    const StudioMode mode = controller.mode();
    const int slotCount = controller.referenceSlots();
    const int refs = int(controller.references().size());
    if (mode == StudioMode::edit || mode == StudioMode::animate) {
        QString text = QStringLiteral("%1 / 1").arg(controller.sourceImage() ? 1 : 0);
        if (slotCount > 0)
            text += QStringLiteral(" · +%1/%2 refs").arg(refs).arg(slotCount);
        return text;
    }
    return slotCount > 0 ? QStringLiteral("%1 / %2").arg(refs).arg(slotCount) : QStringLiteral("not supported");
}

// Anything but edit gets the animate wording. refreshReferences() asks for the line in all modes,
// but the row that shows it is hidden outside edit and animate.
QString sourceLine(StudioMode mode, bool hasSource)
{
    if (mode == StudioMode::edit)
        return hasSource ? QStringLiteral("The run edits this image and keeps its framing.")
                         : QStringLiteral("Add the image to change. Its framing is kept.");
    return hasSource ? QStringLiteral("The run brings this image to life.") : QStringLiteral("Add the still to bring to life.");
}

// The order of the lines matters: refreshReferences() reads the first two by position. A problem
// replaces the usage and left-out lines altogether, and the notice comes last in either case.
QStringList statusLines(const StudioComposerController &controller)
{
    QStringList lines;
    const StudioModel model = controller.model();
    if (const std::optional<QString> problem = controller.referenceProblem()) {
        lines << *problem;
    } else if (!controller.references().isEmpty()) {
        switch (model.refRole) {
        case StudioRefRole::subject: lines << QStringLiteral("Shown as the product in the result"); break;
        case StudioRefRole::style: lines << QStringLiteral("Style only: the look is matched, the product isn’t copied"); break;
        case StudioRefRole::frame: lines << QStringLiteral("Used as the opening frame of the video"); break;
        }
        // With a model that uses 1 image and 3 added, the count is 2 and the sentence ends in
        // "images are left out"; a count of 1 picks the singular. The sentence appears just when
        // there are more references than the model's maximum.
        const int extra = controller.unusedReferences();
        if (controller.references().size() > model.maxRefs)
            lines << model.name + QStringLiteral(" uses the first %1; %2 greyed ").arg(model.maxRefs).arg(extra)
                         + (extra == 1 ? QStringLiteral("image is left out.") : QStringLiteral("images are left out."));
    }
    if (const std::optional<QString> &notice = controller.referenceNotice())
        lines << *notice;
    return lines;
}

// Offers one of two fixes for a reference problem. A model that takes images and names a required
// ratio gets "Use", the ratio and the duration, so a duration of 8 ends the label in "8s". A model
// that takes none gets a switch to one that does, if the composer knows one. Anything else has no
// button.
QString fixLabel(const StudioComposerController &controller)
{
    if (!controller.referenceProblem())
        return {};
    const StudioModel model = controller.model();
    if (model.maxRefs > 0 && model.refRatio)
        return QStringLiteral("Use %1 · %2s").arg(aspectLabel(*model.refRatio)).arg(model.refDuration.value_or(0));
    if (model.maxRefs == 0)
        if (const std::optional<StudioModel> switchTo = controller.referenceModel())
            return QStringLiteral("Switch to ") + switchTo->name;
    return {};
}

} // namespace studio_brief

namespace {

using namespace studio_brief;

// An asset's picture in a square: cover-fit, radius 6, the label as tooltip, the Shopify badge
// for products and, when removable, a small remove control at the top right.
class AssetThumb : public QWidget {
public:
    // The asset is read during construction and not kept, so a changed asset needs a new thumb. An
    // empty onRemove leaves the remove control out.
    AssetThumb(const StudioAsset &asset, int size, std::function<void()> onRemove, QWidget *parent)
        : QWidget(parent), m_shopify(asset.source == QLatin1String("shopify"))
    {
        setFixedSize(size, size);
        setToolTip(asset.label.isEmpty() ? asset.source : asset.label);
        // referenceThumbs() finds thumbs by this name. The source thumb is given another name
        // after it is made.
        setObjectName(QStringLiteral("studio-asset-thumb"));
        auto *picture = new StudioRemoteImage(asset.url, false, 6, this, QSize(size, size));
        picture->setGeometry(0, 0, size, size);
        if (m_shopify) {
            auto *badge = new ShopifyBadge(this);
            // Puts the badge 3 px from the left and bottom edges: on a 56 px thumb its 14 px
            // height gives a top of 39.
            badge->move(3, size - 3 - badge->height());
        }
        if (onRemove) {
            auto *remove = new StudioTap(new StudioGlyph(QStringLiteral("x"), 11, [](const StudioPalette &p) { return p.inkSoft; }),
                                         {.onTap = std::move(onRemove), .radius = 10, .padding = QMargins(2, 2, 2, 2),
                                          .tooltip = QStringLiteral("Remove")},
                                         this);
            remove->setObjectName(QStringLiteral("studio-thumb-remove"));
            remove->setAccessibleName(QStringLiteral("Remove"));
            remove->setBase(StudioPalette::of(this).surface);
            // No layout manages this control, so it must take its natural size before its width is
            // used to place it. A 15 px wide control on a 56 px thumb then sits at x 39, leaving 2
            // px to the edge.
            remove->adjustSize();
            remove->move(size - remove->width() - 2, 2);
        }
    }

private:
    // The Shopify logo at 10 px on a small `surface` badge.
    class ShopifyBadge : public QWidget {
    public:
        explicit ShopifyBadge(QWidget *parent) : QWidget(parent)
        {
            setFixedSize(14, 14);
            // Clicks on the badge fall through to the thumb below it.
            setAttribute(Qt::WA_TransparentForMouseEvents);
            ds::repaintOnThemeChange(this);
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(StudioPalette::of(this).surface);
            p.drawRoundedRect(QRectF(rect()), 3, 3);
            // The 10 px logo is centred in the 14 px badge with 2 px on each side. The empty
            // source rectangle means the whole pixmap is drawn, and asking for it at the screen's
            // pixel ratio keeps it sharp.
            p.drawPixmap(QRectF(2, 2, 10, 10), PlatformVisuals::logo(AdPlatform::shopify, 10, devicePixelRatioF()), QRectF());
        }
    };
    bool m_shopify;
};

// Makes a square with a centred plus and no action. refreshReferences() finds these tiles by
// object name to set their border, tooltip and tap, so the name is part of how they work.
StudioTap *addTile(int size, QWidget *parent)
{
    auto *tile = new StudioTap(new StudioGlyph(QStringLiteral("plus"), 16, [](const StudioPalette &p) { return p.muted; }),
                               {.radius = 6, .height = size, .width = size}, parent);
    static_cast<QVBoxLayout *>(tile->layout())->setAlignment(tile->content(), Qt::AlignCenter);
    tile->setObjectName(QStringLiteral("studio-add-tile"));
    return tile;
}


// A line of the reference status: a 13 px icon and the text in the line's colour.
QWidget *statusLine(const QString &icon, const QString &text, StudioGlyph::Colour colour, QWidget *parent)
{
    // The colour comes in as a function of the palette, not as a fixed value, so icon and text can
    // both follow a theme change. The icon is aligned to the top to stay beside the first line
    // when the text wraps.
    auto *line = new QWidget(parent);
    auto *row = studioRow(line, 6);
    auto *glyph = new StudioGlyph(icon, 13, colour, line);
    row->addWidget(glyph, 0, Qt::AlignTop);
    row->addWidget(studioText(text, [colour](const StudioPalette &p) { return studioSans(500, colour(p), 11.5, {.height = 1.4}); }, line, 4), 1);
    line->setObjectName(QStringLiteral("studio-ref-status"));
    return line;
}

// The studio check row: the check, 8 px and the label; the whole row takes the tap.
StudioTap *checkRow(const QString &label, std::function<void()> onTap, QWidget *parent)
{
    // The check starts unticked and the tap does not tick it. refreshBrand() looks the StudioCheck
    // up inside the row and sets it from the composer.
    auto *content = new QWidget;
    auto *row = studioRow(content, 8);
    row->addWidget(new StudioCheck(false, content), 0, Qt::AlignVCenter);
    row->addWidget(studioText(label, [](const StudioPalette &p) { return studioSans(500, p.ink, 12.5); }, content), 1);
    auto *tap = new StudioTap(content, {.onTap = std::move(onTap), .hover = QColor(Qt::transparent)}, parent);
    tap->setAccessibleName(label);
    return tap;
}

// A kit colour as a swatch: the hex digits after the first "#", opaque; black when they do not read.
QColor swatchColour(const QString &text)
{
    QString digits = text;
    // Without a "#" the count to remove is 0, so the text is left as it is and "1A2B3C" reads the
    // same as "#1A2B3C".
    digits.remove(digits.indexOf(QLatin1Char('#')), digits.contains(QLatin1Char('#')) ? 1 : 0);
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    // The value is or-ed with a full alpha byte: 1A2B3C becomes FF1A2B3C, and in an eight digit
    // colour the leading alpha is overridden too. Empty text, letters outside hex or a number
    // beyond 32 bits fail to parse and give black.
    return ok ? QColor::fromRgb(value | 0xFF000000u) : QColor(Qt::black);
}

// Draws the kit's colours as one row of small squares in a single widget, so a changed list needs
// no child widgets to be made or removed.
class KitSwatches : public QWidget {
public:
    explicit KitSwatches(QWidget *parent) : QWidget(parent) { setFixedHeight(12); }
    void setColours(const QStringList &colours)
    {
        m_colours = colours;
        // Each swatch takes 12 px plus a 3 px gap, and the last one has no gap: three colours give
        // 42 px. The lower bound turns the -3 of an empty list into 0.
        setFixedWidth(std::max<int>(0, int(colours.size()) * 15 - 3));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The faint outline keeps a swatch visible when its colour is close to that of the card
        // behind it.
        p.setPen(QPen(QColor(0, 0, 0, 20), 1));
        for (int i = 0; i < m_colours.size(); ++i) {
            p.setBrush(swatchColour(m_colours[i]));
            // The half pixel offset centres the 1 px outline on whole pixels. The third swatch
            // starts at 30.5 and covers 30 to 42, which ends exactly at the width set for three
            // colours.
            p.drawRoundedRect(QRectF(i * 15 + 0.5, 0.5, 11, 11), 3, 3);
        }
    }

private:
    QStringList m_colours;
};

// The kit's logo in a 28 px square, or the word "logo".
class KitLogo : public QWidget {
public:
    explicit KitLogo(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(28, 28);
        ds::repaintOnThemeChange(this);
        // The picture is a child 2 px inside the square, so the outline and the placeholder word
        // painted by this widget stay clear of it.
        m_picture = new StudioRemoteImage(QString(), true, 0, this, QSize(24, 24));
        m_picture->setGeometry(2, 2, 24, 24);
    }
    void setLogo(const std::optional<StudioAsset> &logo)
    {
        // No logo and a logo without an address both end up as an empty string, and paintEvent()
        // then draws the word instead.
        m_url = logo ? logo->url : QString();
        m_picture->setUrl(m_url);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const StudioPalette &palette = StudioPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette.line, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        if (m_url.isEmpty())
            ds::drawLine(p, QRectF(rect()), studioMono(palette.muted, 7.5), palette.muted, QStringLiteral("logo"), Qt::AlignHCenter);
    }

private:
    StudioRemoteImage *m_picture;
    QString m_url;
};

} // namespace

// ---- References.

QWidget *StudioBriefPanel::buildReferencesBlock()
{
    // Builds the parts for all modes once: the source row, the thumbnails, the status lines, the
    // busy row and the buttons. Most start out empty, and refreshReferences() fills them and shows
    // those that fit the mode and the model.
    auto *block = new QWidget;
    auto *column = studioColumn(block);
    m_refCount = studioText(QString(), [](const StudioPalette &p) { return studioMono(p.muted, 10.5); });
    m_refCount->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_refCount->setObjectName(QStringLiteral("studio-ref-count"));
    // The heading is left empty and no pointer to it is kept. refreshReferences() and
    // referencesHeading() reach it as the parent of m_refCount, so the count must stay a direct
    // child of this head.
    auto *head = new StudioSectionHead(QString(), m_refCount, block);
    m_refTitle = nullptr;
    column->addWidget(head);
    column->addSpacing(8);

    m_sourceRow = new QWidget(block);
    auto *sourceRow = new QHBoxLayout(m_sourceRow);
    sourceRow->setContentsMargins(0, 0, 0, 8);
    sourceRow->setSpacing(10);
    m_sourceSlot = new QWidget(m_sourceRow);
    // A fixed slot keeps the row from jumping when the add tile and the source picture, both 72
    // px, replace each other.
    m_sourceSlot->setFixedSize(72, 72);
    new QVBoxLayout(m_sourceSlot);
    m_sourceSlot->layout()->setContentsMargins(0, 0, 0, 0);
    sourceRow->addWidget(m_sourceSlot, 0, Qt::AlignTop);
    m_sourceText = studioText(QString(), [](const StudioPalette &p) { return studioSans(500, p.inkSoft, 12, {.height = 1.45}); }, m_sourceRow, 4);
    sourceRow->addWidget(m_sourceText, 1, Qt::AlignTop);
    column->addWidget(m_sourceRow);

    m_thumbs = new QWidget(block);
    new ReportFlowLayout(8, false, m_thumbs);
    column->addWidget(m_thumbs);
    m_status = new QWidget(block);
    auto *statusColumn = new QVBoxLayout(m_status);
    statusColumn->setContentsMargins(0, 6, 0, 0);
    statusColumn->setSpacing(4);
    column->addWidget(m_status);
    m_promptAlone = studioText(QString(), [](const StudioPalette &p) { return studioSans(400, p.muted, 11.5, {.height = 1.4}); }, block, 4);
    m_promptAlone->setObjectName(QStringLiteral("studio-prompt-alone"));
    column->addWidget(m_promptAlone);

    m_busyRow = new QWidget(block);
    auto *busy = new QHBoxLayout(m_busyRow);
    busy->setContentsMargins(0, 8, 0, 0);
    busy->setSpacing(8);
    busy->addWidget(new StudioSpinner(11, m_busyRow));
    m_busyText = studioText(QString(), [](const StudioPalette &p) { return studioSans(500, p.inkSoft, 11.5); }, m_busyRow);
    m_busyText->setObjectName(QStringLiteral("studio-busy"));
    busy->addWidget(m_busyText, 1);
    column->addWidget(m_busyRow);

    auto *buttons = new QWidget(block);
    auto *flow = new ReportFlowLayout(6, false, buttons);
    buttons->setContentsMargins(0, 8, 0, 0);
    // The actions given to these three buttons are starting values. refreshReferences() sets them
    // again, or removes them when nothing can be added.
    m_upload = new StudioOutlineButton({.label = QStringLiteral("Upload"), .icon = QStringLiteral("upload"),
                                        .onTap = [this] { addImage(QStringLiteral("upload")); }, .height = 28, .fontSize = 12},
                                       buttons);
    m_library = new StudioOutlineButton({.label = QStringLiteral("Library"), .icon = QStringLiteral("library"),
                                         .onTap = [this] { addImage(QStringLiteral("library")); }, .height = 28, .fontSize = 12},
                                        buttons);
    m_products = new StudioOutlineButton({.label = QStringLiteral("Products"), .leading = PlatformVisuals::logo(AdPlatform::shopify, 13, 2).toImage(),
                                          .onTap = [this] { addImage(QStringLiteral("products")); }, .height = 28, .fontSize = 12},
                                         buttons);
    m_upload->setObjectName(QStringLiteral("studio-add-upload"));
    m_library->setObjectName(QStringLiteral("studio-add-library"));
    m_products->setObjectName(QStringLiteral("studio-add-products"));
    flow->addWidget(m_upload);
    flow->addWidget(m_library);
    flow->addWidget(m_products);
    column->addWidget(buttons);
    return block;
}

// Brings the block in line with the composer. Texts, visibility and taps are set on every call,
// while the source slot, the thumbnails and the status lines are rebuilt just when a key made from
// their inputs changes. Anything new that affects one of those three must go into its key, or it
// will not show until something else changes.
void StudioBriefPanel::refreshReferences()
{
    const StudioMode mode = m_controller.mode();
    const StudioModel model = m_controller.model();
    const bool sourced = mode == StudioMode::edit || mode == StudioMode::animate;
    const std::optional<QString> target = addTarget(m_controller);
    const QString noRefs = model.name + QStringLiteral(" doesn’t take reference images");
    const StudioPalette &palette = StudioPalette::of(this);

    // A count that is not inside a section head simply leaves the heading untouched.
    if (auto *head = m_refCount->parentWidget(); auto *section = qobject_cast<StudioSectionHead *>(head))
        section->eyebrow()->setText(referencesTitle(mode));
    m_refCount->setText(referencesCount(m_controller));

    // Source row.
    m_sourceRow->setVisible(sourced);
    // Joins the source's id, or "-" when there is none, with the mode. The mode is part of it
    // because the add tile's tooltip differs between edit and animate although both have an empty
    // slot.
    const QString sourceKey = sourced ? m_controller.sourceImage().value_or(StudioAsset{QStringLiteral("-")}).id + toWire(mode) : QString();
    if (sourced && m_sourceSlot->property("key").toString() != sourceKey) {
        m_sourceSlot->setProperty("key", sourceKey);
        studioClearLayout(m_sourceSlot->layout());
        if (const std::optional<StudioAsset> &source = m_controller.sourceImage()) {
            m_sourceThumb = new AssetThumb(*source, 72, [this] { m_controller.setSourceImage(std::nullopt); }, m_sourceSlot);
            // Replaces the name that every AssetThumb gives itself, so the source can be told from
            // the reference thumbs.
            m_sourceThumb->setObjectName(QStringLiteral("studio-source-thumb"));
            m_sourceSlot->layout()->addWidget(m_sourceThumb);
        } else {
            m_sourceThumb = nullptr;
            StudioTap *tile = addTile(72, m_sourceSlot);
            // With its own name this tile is skipped by the loops over "studio-add-tile", so its
            // tap is set separately at the end of this function.
            tile->setObjectName(QStringLiteral("studio-source-add"));
            tile->setOnTap([this] { addImage(QStringLiteral("upload")); });
            tile->setTooltip(mode == StudioMode::edit ? QStringLiteral("Add the image to change") : QStringLiteral("Add the still to animate"));
            m_sourceSlot->layout()->addWidget(tile);
        }
    }
    if (!sourced)
        m_sourceThumb = nullptr;
    m_sourceText->setText(sourceLine(mode, bool(m_controller.sourceImage())));

    // Thumbnails, add tile and status lines.
    const QList<StudioAsset> refs = m_controller.references();
    // References already added stay on show even if the chosen model takes none, so the user can
    // still see and remove them.
    const bool showThumbs = model.maxRefs > 0 || !refs.isEmpty();
    const bool problem = bool(m_controller.referenceProblem());
    // Holds what the row depends on: the maximum and the problem flag decide the greying, the mode
    // and the source decide whether an add tile is offered, and the ids give the pictures and
    // their order. A maximum of 2, no problem, no source and images a and b give 2, 0, the mode,
    // 0, a and b joined by bars.
    QStringList keyParts{QString::number(model.maxRefs), QString::number(problem), toWire(mode), QString::number(bool(m_controller.sourceImage()))};
    for (const StudioAsset &r : refs)
        keyParts << r.id;
    const QString thumbsKey = showThumbs ? keyParts.join(QLatin1Char('|')) : QString();
    m_thumbs->setVisible(showThumbs);
    // Skipping the rebuild keeps the thumbs and their loaded pictures through notifications that
    // do not concern them, such as a changed style.
    if (thumbsKey != m_thumbsKey) {
        m_thumbsKey = thumbsKey;
        studioClearLayout(m_thumbs->layout());
        m_thumbs->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < refs.size(); ++i) {
            const StudioAsset asset = refs[i];
            // The callback holds its own copy of the asset and not its index, so it still names
            // the right image after others have been removed.
            auto *thumb = new AssetThumb(asset, 56, removal_guard::guarded(m_thumbs, [this, asset] { m_controller.removeReference(asset); }), m_thumbs);
            // Greys the images the run will not use. With a maximum of 1 and three images, the
            // second and third are greyed; with a reference problem all of them are.
            if (i >= model.maxRefs || problem) {
                auto *grey = new QGraphicsOpacityEffect(thumb);
                grey->setOpacity(0.4);
                thumb->setGraphicsEffect(grey);
            }
            m_thumbs->layout()->addWidget(thumb);
        }
        // In edit and animate the tile waits for a source. Until then addTarget() answers
        // "source", and the empty source slot has its own tile for that.
        if (refs.size() < model.maxRefs && (!sourced || m_controller.sourceImage())) {
            StudioTap *tile = addTile(56, m_thumbs);
            tile->setOnTap([this] { addImage(QStringLiteral("upload")); });
            m_thumbs->layout()->addWidget(tile);
        }
    }
    // Done outside the keyed rebuild because the border colour follows the theme, which is not in
    // the key.
    for (auto *tile : m_thumbs->findChildren<StudioTap *>(QStringLiteral("studio-add-tile"))) {
        tile->setBorder(palette.faint);
        tile->setTooltip(!target ? noRefs
                                 : isVideoMode(mode) ? QStringLiteral("Add the opening frame")
                                                     : QStringLiteral("Add a reference — a product shot, a mood, a style"));
    }

    // When the row is hidden there are no lines either; in image and video modes the prompt-alone
    // text speaks for the model instead.
    const QStringList lines = showThumbs ? statusLines(m_controller) : QStringList();
    const QString fix = fixLabel(m_controller);
    // The fix label is part of the key, since the button can change while the sentences above it
    // stay the same.
    const QString statusKey = lines.join(QLatin1Char('\n')) + QLatin1Char('|') + fix;
    m_status->setVisible(!lines.isEmpty());
    if (statusKey != m_statusKey) {
        m_statusKey = statusKey;
        studioClearLayout(m_status->layout());
        // The old button lived in the layout just cleared. Without this reset fixButton() would go
        // on returning it after the fix is no longer offered.
        m_fix = nullptr;
        int index = 0;
        // The branches follow the same order as statusLines(): first a problem with its fix,
        // otherwise how the images are used, then the notice.
        if (const std::optional<QString> problemText = m_controller.referenceProblem()) {
            m_status->layout()->addWidget(statusLine(QStringLiteral("circle-alert"), *problemText, [](const StudioPalette &p) { return p.bad; }, m_status));
            ++index;
            if (!fix.isEmpty()) {
                m_fix = new StudioOutlineButton({.label = fix, .icon = QStringLiteral("wand-sparkles"),
                                                 .onTap = [this] { m_controller.fixReferences(); }, .height = 28, .fontSize = 12},
                                                m_status);
                m_fix->setObjectName(QStringLiteral("studio-fix-references"));
                static_cast<QVBoxLayout *>(m_status->layout())->addWidget(m_fix, 0, Qt::AlignLeft);
            }
        } else if (!refs.isEmpty()) {
            // With references and no problem the first line is the one for the model's role.
            // value() gives an empty string where an index would be out of range.
            m_status->layout()->addWidget(statusLine(QStringLiteral("check"), lines.value(0), [](const StudioPalette &p) { return p.inkSoft; }, m_status));
            ++index;
            // This is the same test statusLines() uses to add the left-out sentence. If the two
            // drifted apart, the second line could be the notice, which would then be shown twice.
            if (refs.size() > model.maxRefs) {
                m_status->layout()->addWidget(studioText(lines.value(1), [](const StudioPalette &p) { return studioSans(500, p.muted, 11.5, {.height = 1.4}); }, m_status, 3));
                ++index;
            }
        }
        if (m_controller.referenceNotice())
            m_status->layout()->addWidget(statusLine(QStringLiteral("info"), *m_controller.referenceNotice(), [](const StudioPalette &p) { return p.muted; }, m_status));
    }
    // Edit and animate are left out because their source row already says what to add.
    m_promptAlone->setVisible(!showThumbs && !sourced);
    m_promptAlone->setText(model.name + QStringLiteral(" works from the prompt alone. Add an image and Studio switches to a model that uses it."));

    const std::optional<QString> &busy = m_controller.busy();
    m_busyRow->setVisible(bool(busy));
    m_busyText->setText(busy.value_or(QString()));

    // Taps are also off while an earlier add is still running, but the opacity below follows the
    // target alone, so buttons are not dimmed during an add.
    const bool enabled = bool(target) && !m_adding;
    const auto setButton = [&](StudioOutlineButton *button, const QString &picker, const QString &tip) {
        button->setOnTap(enabled ? std::function<void()>([this, picker] { addImage(picker); }) : nullptr);
        button->setTooltip(target ? tip : noRefs);
        // The opacity effect is made once per button and reused by later refreshes; the cast below
        // relies on no other kind of effect being set.
        if (!button->graphicsEffect())
            button->setGraphicsEffect(new QGraphicsOpacityEffect(button));
        static_cast<QGraphicsOpacityEffect *>(button->graphicsEffect())->setOpacity(target ? 1.0 : 0.45);
    };
    // Online, a way in whose dialog is not there is not offered; offline each says it needs the studio.
    const bool offline = !m_controller.backend();
    m_upload->setVisible(offline || bool(m_dialogs.upload));
    m_library->setVisible(offline || bool(m_dialogs.library));
    m_products->setVisible(offline || bool(m_dialogs.products));
    setButton(m_upload, QStringLiteral("upload"), QStringLiteral("An image from your computer"));
    setButton(m_library, QStringLiteral("library"), QStringLiteral("A past creative or upload"));
    setButton(m_products, QStringLiteral("products"), QStringLiteral("A product photo from your Shopify store"));
    // Tiles may have been rebuilt above with a tap that is always live, so their taps are set
    // again here to follow the same rule as the buttons.
    for (auto *tile : findChildren<StudioTap *>(QStringLiteral("studio-add-tile")))
        tile->setOnTap(enabled ? std::function<void()>([this] { addImage(QStringLiteral("upload")); }) : nullptr);
    if (auto *sourceAdd = findChild<StudioTap *>(QStringLiteral("studio-source-add")))
        sourceAdd->setOnTap(enabled ? std::function<void()>([this] { addImage(QStringLiteral("upload")); }) : nullptr);
}

// Works the target out again at the moment of the tap, because the composer may have changed since
// the button was set up. The m_adding test keeps a second picker from opening over the first.
void StudioBriefPanel::addImage(const QString &picker)
{
    const std::optional<QString> target = addTarget(m_controller);
    if (!target || m_adding)
        return;
    if (!m_controller.backend()) {
        studioNotYet(this, m_notice, QStringLiteral("Adding images offline"));
        return;
    }
    // The task starts at once and its result is dropped, so it runs on unattended. That is why
    // runAdd() catches failures itself.
    runAdd(picker, *target);
}

// Opens the chosen picker, waits for it and hands the image to the composer. Both strings are
// taken by value because the coroutine goes on after the caller's own have gone.
QCoro::Task<> StudioBriefPanel::runAdd(QString picker, QString purpose)
{
    // The user can close the panel while a picker is open. The guarded pointer is tested after the
    // wait, before any member is touched again.
    QPointer<StudioBriefPanel> self(this);
    // Any name other than "library" or "products" means upload.
    const auto &open = picker == QLatin1String("library") ? m_dialogs.library
                       : picker == QLatin1String("products") ? m_dialogs.products
                                                             : m_dialogs.upload;
    // Leaves before m_adding is set; otherwise a missing dialog would leave the flag on and block
    // further adds.
    if (!open)
        co_return;
    m_adding = true;
    StudioComposerController *controller = &m_controller;
    std::optional<StudioAsset> asset;
    try {
        auto pending = open(this, *controller, purpose);
        asset = co_await pending;
    } catch (const std::exception &failure) {
        qWarning().noquote() << "Studio: adding an image failed:" << failure.what();
    }
    if (!self)
        co_return;
    // Cleared before the composer is changed, so a refresh set off by that change finds the
    // buttons free again.
    m_adding = false;
    if (asset) {
        // Uses the purpose settled when the picker was opened. A source takes the place of the
        // current one, while a reference is added to the list.
        if (purpose == QLatin1String("source"))
            m_controller.setSourceImage(asset);
        else
            m_controller.addReference(*asset);
    } else {
        // Nothing changed in the composer, so no notification is due. A refresh during the wait
        // may have taken the taps away, and this call gives them back.
        refreshReferences();
    }
}

QString StudioBriefPanel::referencesHeading() const
{
    if (auto *section = qobject_cast<StudioSectionHead *>(m_refCount->parentWidget()))
        return section->eyebrow()->text();
    return {};
}

QString StudioBriefPanel::referencesCountText() const
{
    return m_refCount->text();
}

QStringList StudioBriefPanel::referenceStatus() const
{
    QStringList texts;
    // A hidden status block counts as having no lines, even if it still holds text from before.
    if (!m_status->isVisibleTo(const_cast<StudioBriefPanel *>(this)))
        return texts;
    for (auto *text : m_status->findChildren<DsText *>())
        texts << text->text();
    return texts;
}

QString StudioBriefPanel::busyText() const
{
    return m_busyRow->isVisibleTo(const_cast<StudioBriefPanel *>(this)) ? m_busyText->text() : QString();
}

QList<QWidget *> StudioBriefPanel::referenceThumbs() const
{
    QList<QWidget *> thumbs;
    // Looks at direct children of the row and at this name, which leaves out the source thumb, the
    // add tile and the widgets inside each thumb.
    for (auto *thumb : m_thumbs->findChildren<QWidget *>(QStringLiteral("studio-asset-thumb"), Qt::FindDirectChildrenOnly))
        thumbs << thumb;
    return thumbs;
}

// ---- Brand.

QWidget *StudioBriefPanel::buildBrandBlock()
{
    // Builds the switch and, below it, the card with the kit, the knowledge chips and the two
    // check rows. Switch and rows write to the composer through update(), and refreshBrand() reads
    // the values back.
    auto *block = new QWidget;
    auto *column = studioColumn(block);
    m_brandSwitch = new StudioSwitch(false, [this](bool on) {
        m_controller.update([on](StudioComposerController &c) { c.brandOn = on; });
    }, QStringLiteral("Brand context"), block);
    m_brandSwitch->setObjectName(QStringLiteral("studio-brand-switch"));
    column->addWidget(new StudioSectionHead(QStringLiteral("BRAND CONTEXT"), m_brandSwitch, block));

    m_brandCard = new QWidget(block);
    m_brandCard->setObjectName(QStringLiteral("studio-brand-card"));
    auto *cardColumn = new QVBoxLayout(m_brandCard);
    cardColumn->setContentsMargins(1, 1, 1, 1);
    cardColumn->setSpacing(0);
    auto *kit = new QWidget(m_brandCard);
    auto *kitRow = new QHBoxLayout(kit);
    kitRow->setContentsMargins(12, 10, 12, 10);
    kitRow->setSpacing(10);
    m_kitLogo = new KitLogo(kit);
    m_kitLogo->setObjectName(QStringLiteral("studio-kit-logo"));
    kitRow->addWidget(m_kitLogo, 0, Qt::AlignVCenter);
    auto *kitText = new QVBoxLayout;
    kitText->setSpacing(3);
    // The project name is isolated so that a name written right to left cannot reorder the words
    // after it.
    m_kitTitle = studioText(bidi::isolate(m_projectName) + QStringLiteral(" brand kit"), [](const StudioPalette &p) { return studioSans(600, p.ink, 12.5); }, kit);
    m_kitTitle->setObjectName(QStringLiteral("studio-kit-title"));
    kitText->addWidget(m_kitTitle);
    m_kitEmpty = studioText(QStringLiteral("No colours saved yet"), [](const StudioPalette &p) { return studioSans(500, p.muted, 11.5); }, kit);
    kitText->addWidget(m_kitEmpty);
    m_kitSwatches = new KitSwatches(kit);
    // Aligned, so the swatches' fixed width does not become the column's, which would leave
    // the title beside them no room but an ellipsis.
    kitText->addWidget(m_kitSwatches, 0, Qt::AlignLeft);
    kitRow->addLayout(kitText, 1);
    auto *editText = studioText(QStringLiteral("Edit"), [](const StudioPalette &p) { return studioSans(600, p.inkSoft, 12); });
    editText->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Whether the kit can be edited is decided at the tap, not when the button is made.
    // refreshBrand() hides the button when there is a backend but no dialog, so the notice speaks
    // to the offline case.
    m_editKit = new StudioTap(editText, {.onTap = [this] {
                                             if (!m_controller.backend() || !m_dialogs.editBrandKit)
                                                 studioNotYet(this, m_notice, QStringLiteral("Editing the brand kit offline"));
                                             else
                                                 m_dialogs.editBrandKit(this, m_controller);
                                         },
                                         .radius = 6,
                                         .padding = QMargins(6, 3, 6, 3)},
                              kit);
    m_editKit->setObjectName(QStringLiteral("studio-kit-edit"));
    m_editKit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_editKit->setAccessibleName(QStringLiteral("Edit"));
    kitRow->addWidget(m_editKit, 0, Qt::AlignVCenter);
    cardColumn->addWidget(kit);
    cardColumn->addWidget(new StudioDivider(m_brandCard));

    auto *knowledge = new QWidget(m_brandCard);
    auto *knowledgeColumn = new QVBoxLayout(knowledge);
    knowledgeColumn->setContentsMargins(12, 10, 12, 10);
    knowledgeColumn->setSpacing(6);
    knowledgeColumn->addWidget(studioText(QStringLiteral("From Knowledge"), [](const StudioPalette &p) { return studioSans(500, p.inkSoft, 12); }, knowledge));
    m_chips = new QWidget(knowledge);
    new ReportFlowLayout(6, false, m_chips);
    knowledgeColumn->addWidget(m_chips);
    cardColumn->addWidget(knowledge);
    cardColumn->addWidget(new StudioDivider(m_brandCard));

    auto *checks = new QWidget(m_brandCard);
    auto *checksColumn = new QVBoxLayout(checks);
    checksColumn->setContentsMargins(12, 8, 12, 8);
    checksColumn->setSpacing(6);
    m_logoRow = checkRow(QStringLiteral("Place logo"), [this] { m_controller.update([](StudioComposerController &c) { c.logoOn = !c.logoOn; }); }, checks);
    m_coloursRow = checkRow(QStringLiteral("Use brand colours"), [this] {
        m_controller.update([](StudioComposerController &c) { c.coloursOn = !c.coloursOn; });
    }, checks);
    m_logoRow->setObjectName(QStringLiteral("studio-place-logo"));
    m_coloursRow->setObjectName(QStringLiteral("studio-use-colours"));
    checksColumn->addWidget(m_logoRow);
    checksColumn->addWidget(m_coloursRow);
    cardColumn->addWidget(checks);
    // The box wraps the card, draws its border and becomes its parent. refreshBrand() reaches it
    // through m_brandCard->parentWidget(), so the card must stay directly inside it.
    auto *cardBox = new StudioTap(m_brandCard, {.radius = 10});
    // A widget that lets mouse events through does so for its children as well, which would make
    // Edit and the check rows impossible to tap.
    m_brandCard->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    cardBox->setObjectName(QStringLiteral("studio-brand-box"));
    column->addSpacing(8);
    column->addWidget(cardBox);
    // Puts the "Nothing accepted yet" text in place before any list has arrived, and empties the
    // composer's tone along with it.
    showKnowledge({});
    return block;
}

// Copies the composer's brand settings into the card, then starts or stops the knowledge listener
// to match the switch. The values are set even while the card is hidden, so it is up to date when
// it appears.
void StudioBriefPanel::refreshBrand()
{
    const bool on = m_controller.brandOn;
    const StudioPalette &palette = StudioPalette::of(this);
    m_brandSwitch->setValue(on);
    m_editKit->setVisible(!m_controller.backend() || bool(m_dialogs.editBrandKit));
    // Hides the surrounding box and not just the card, so that no empty border is left behind.
    m_brandCard->parentWidget()->setVisible(on);
    if (auto *box = qobject_cast<StudioTap *>(m_brandCard->parentWidget()))
        box->setBorder(palette.line);
    const StudioBrandKit &kit = m_controller.brandKit();
    static_cast<KitLogo *>(m_kitLogo)->setLogo(kit.logo);
    // The empty text and the swatches take turns, so one of the two is always shown.
    m_kitEmpty->setVisible(kit.colours.isEmpty());
    m_kitSwatches->setVisible(!kit.colours.isEmpty());
    static_cast<KitSwatches *>(m_kitSwatches)->setColours(kit.colours);
    // Each row holds a single StudioCheck, found here by type. The check draws the tick and the
    // row around it carries the checked state, so both have to be set.
    static_cast<StudioCheck *>(m_logoRow->content()->findChild<StudioCheck *>())->setTicked(m_controller.logoOn);
    static_cast<StudioCheck *>(m_coloursRow->content()->findChild<StudioCheck *>())->setTicked(m_controller.coloursOn);
    m_logoRow->setChecked(m_controller.logoOn);
    m_coloursRow->setChecked(m_controller.coloursOn);
    watchKnowledge(on);
}

// refreshBrand() calls this on every notification, so it acts just when the wanted state changes;
// otherwise each change in the composer would start the listener anew.
void StudioBriefPanel::watchKnowledge(bool on)
{
    if (on == m_watchingKnowledge)
        return;
    m_watchingKnowledge = on;
    if (!on) {
        // Replaces the registration with an empty one. The chips keep their last titles, but the
        // card is hidden by then.
        m_knowledgeStream = {};
        return;
    }
    // Without a service or a project there is nothing to listen to, so the card says that nothing
    // is accepted. The flag is already set, so later refreshes do not try again until the switch
    // has been off.
    if (!m_knowledge || m_projectId.isEmpty()) {
        showKnowledge({});
        return;
    }
    // The callbacks use the panel, so the registration is held as a member and goes when the panel
    // does. An error is logged and shown as an empty list, which also clears the tone.
    m_knowledgeStream = m_knowledge->watchAccepted(
        m_projectId, [this](const QList<KnowledgeCard> &cards) { showKnowledge(cards); },
        [this](const cloud::Error &error) {
            qWarning().noquote() << "Studio brief: the accepted knowledge did not load:" << error.message();
            showKnowledge({});
        });
}

void StudioBriefPanel::showKnowledge(const QList<KnowledgeCard> &cards)
{
    QStringList titles;
    // Takes the first three cards in the order delivered: five cards give three titles, and one
    // card gives one.
    for (const KnowledgeCard &card : cards.mid(0, 3))
        titles << card.title;
    // The brief sends the titles the chips show; they change with the list, without a notice.
    m_controller.tone = titles;
    // An unchanged list keeps its chips. The count test lets the very first call through, when
    // both lists are empty but nothing has been drawn. The tone has already been set by this
    // point, so leaving early does not skip it.
    if (titles == m_chipTitles && m_chips->layout()->count() > 0)
        return;
    m_chipTitles = titles;
    studioClearLayout(m_chips->layout());
    if (titles.isEmpty()) {
        m_chips->layout()->addWidget(studioText(QStringLiteral("Nothing accepted yet"), [](const StudioPalette &p) { return studioSans(500, p.muted, 11.5); }, m_chips));
        return;
    }
    for (const QString &title : titles) {
        auto *content = new QWidget;
        auto *row = studioRow(content, 5);
        row->addWidget(new StudioGlyph(QStringLiteral("brain"), 11, [](const StudioPalette &p) { return p.muted; }));
        auto *text = studioText(title, [](const StudioPalette &p) { return studioSans(600, p.ink, 11.5); });
        row->addWidget(text, 1);
        auto *chip = new StudioTap(content, {.radius = 5, .padding = QMargins(7, 3, 7, 3)}, m_chips);
        chip->setBorder(StudioPalette::of(this).line);
        // Caps the chip so that a long title cannot stretch it across the card and beyond.
        chip->setMaximumWidth(260);
        chip->setObjectName(QStringLiteral("studio-knowledge-chip"));
        m_chips->layout()->addWidget(chip);
    }
}

QString StudioBriefPanel::kitTitle() const
{
    return m_kitTitle->text();
}

QString StudioBriefPanel::kitColoursText() const
{
    // Gives the sentence shown for a kit without colours, and an empty string when swatches are
    // shown in its place.
    return m_kitEmpty->isVisibleTo(const_cast<StudioBriefPanel *>(this)) ? m_kitEmpty->text() : QString();
}

// Collects the texts in the chip area as shown, so with no knowledge it returns the single line
// "Nothing accepted yet" and not an empty list.
QStringList StudioBriefPanel::knowledgeChips() const
{
    QStringList texts;
    for (auto *text : m_chips->findChildren<DsText *>())
        texts << text->text();
    return texts;
}
