/*
 * Shows the variants as a row of thumbnails with a row of actions for the selected one, derived
 * afresh from the controller whenever sync() runs. sync() makes the thumbnails match the variant
 * count and size, lets them read their outputs, decides which buttons show, and places everything
 * last. That order matters, because place() measures what the earlier steps have shown, hidden or
 * relabelled. A tap on a thumbnail just tells the controller, and the new selection reaches the
 * strip with the next sync(). m_compact ties the rest together: syncActions() sets it from the
 * width, saveLook() and place() read it.
 */
#include "src/features/studio/stage/studio_variant_strip.h"

#include "src/features/studio/composer/studio_composer_controller.h"
#include "src/features/studio/stage/studio_stage_geometry.h"
#include "src/features/studio/widgets/studio_download.h"
#include "src/features/studio/widgets/studio_marks.h"
#include "src/features/studio/widgets/studio_output_art.h"
#include "src/features/studio/widgets/studio_video_player.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/widgets/ds/notice_clearance.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/hatch_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

using namespace studio_stage;

namespace {

// These labels are both the button texts and the strings compactStrip() measures, so the width
// decision and the buttons stay in step.
const QString kSaveLabel = QStringLiteral("Save with text");
const QString kAddLabel = QStringLiteral("Add to campaign");
const QString kDownloadLabel = QStringLiteral("Download");
const QString kBoardLabel = QStringLiteral("Placement board");

// Failed and blocked count as final too, so Thumb hands such an output to StudioOutputArt instead
// of painting a placeholder. Any other status text, including an unknown one, reads as not final.
bool isFinal(const StudioJobOutput &output)
{
    return output.status == QLatin1String("succeeded") || output.status == QLatin1String("failed")
        || output.status == QLatin1String("blocked");
}

// Run states in which a thumbnail without art stays plain; Thumb::sync() hatches it in the others.
// A queued run gives plain thumbnails, a completed run with a missing output gives a hatched one.
bool waitingLook(StudioJobStatus status)
{
    return status == StudioJobStatus::draft || status == StudioJobStatus::queued || status == StudioJobStatus::failed
        || status == StudioJobStatus::blocked;
}

// The "V1" label at the bottom left of a thumbnail, over its art.
class ThumbLabel : public QWidget {
public:
    // The index counts from 0 and the label from 1, so index 0 reads "V1". The text never changes,
    // which is why the size can be fixed here.
    ThumbLabel(int index, QWidget *parent) : QWidget(parent), m_text(QStringLiteral("V%1").arg(index + 1))
    {
        // The label covers part of the thumbnail, so clicks have to fall through to the tap
        // beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const QSizeF t = ds::textSize(studioMono(Qt::black, 9, {.w = 700}), m_text);
        // Rounded up so the text is not cut, plus the 4 px sides and 1 px top and bottom that
        // paintEvent() takes off again. Text of 12.3 by 11.2 gives a label of 21 by 14.
        setFixedSize(int(std::ceil(t.width())) + 8, int(std::ceil(t.height())) + 2);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const StudioPalette &palette = StudioPalette::of(this);
        p.setPen(Qt::NoPen);
        p.setBrush(palette.surface);
        p.drawRoundedRect(QRectF(rect()), 3, 3);
        ds::drawLine(p, QRectF(rect()).adjusted(4, 1, -4, -1), studioMono(palette.ink, 9, {.w = 700}), palette.ink, m_text);
    }

private:
    QString m_text;
};

// One variant's thumbnail: a tap whose border marks the selection, holding the output's art,
// a plain or hatched placeholder, the shimmer while generating and the "V" label.
class Thumb : public StudioTap {
public:
    // The given size is that of the art; the widget adds 2 px on each side for the border, so 40
    // by 50 becomes 44 by 54. The tap keeps a reference to the controller, which must outlive the
    // thumbnail.
    Thumb(StudioComposerController &controller, int index, QSize size, QWidget *parent)
        : StudioTap({.onTap = [&controller, index] { controller.selectVariant(index); },
                     .radius = 6,
                     .hover = Qt::transparent,
                     .padding = QMargins(2, 2, 2, 2),
                     .height = size.height() + 4,
                     .width = size.width() + 4,
                     .tooltip = QStringLiteral("Variant %1").arg(index + 1)},
                    parent)
        , m_controller(controller)
        , m_index(index)
        , m_size(size)
    {
        setObjectName(QStringLiteral("studio-variant-thumb"));
        setFixedSize(size + QSize(4, 4));
        m_label = new ThumbLabel(index, this);
        m_label->move(4, height() - 4 - m_label->height());
    }

    // Creates the art and the shimmer when they are first needed and deletes them when their state
    // has passed. A new thumbnail is blank until this has run once.
    void sync()
    {
        const StudioJobStatus status = m_controller.status();
        const std::optional<StudioJobOutput> output = m_controller.outputFor(m_index);
        const bool art = output && isFinal(*output);
        if (art) {
            if (!m_art) {
                m_art = new StudioOutputArt(*output, {.controls = false, .compact = true, .radius = 4}, this);
                // A click on the picture must reach the tap, or the variant could not be selected
                // through its own art.
                m_art->setAttribute(Qt::WA_TransparentForMouseEvents);
                m_art->setGeometry(2, 2, m_size.width(), m_size.height());
                m_art->show();
            } else {
                m_art->setOutput(*output);
            }
        } else if (m_art) {
            // Deleting the widget also clears the QPointer, so paintEvent() goes back to the
            // placeholder and a later output builds new art.
            delete m_art.data();
        }
        m_hatched = !art && !waitingLook(status);
        // The shimmer follows the status of the run, not of this output, so a variant that is
        // already final can have art and shimmer together.
        if (status == StudioJobStatus::generating) {
            if (!m_shimmer) {
                m_shimmer = new GeneratingShimmer(this);
                m_shimmer->setAttribute(Qt::WA_TransparentForMouseEvents);
                m_shimmer->setGeometry(2, 2, m_size.width(), m_size.height());
                m_shimmer->show();
            }
        } else if (m_shimmer) {
            delete m_shimmer.data();
        }
        // A draft marks no thumbnail, although the controller still has a selected index.
        m_selected = m_index == m_controller.selectedVariant() && status != StudioJobStatus::draft;
        // Art or shimmer created above is stacked over older children, so the label is lifted back
        // to the top each time.
        m_label->raise();
        update();
    }
    bool selected() const { return m_selected; }
    bool hatched() const { return m_hatched; }
    StudioOutputArt *art() const { return m_art; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const StudioPalette &palette = StudioPalette::of(this);
        const QRectF inner(2, 2, m_size.width(), m_size.height());
        // The placeholder is painted just where the art child would lie, so it is skipped once
        // there is art.
        if (!m_art) {
            QPainterPath clip;
            clip.addRoundedRect(inner, 4, 4);
            // The clip rounds the placeholder's corners. It is undone by restore(), or it would
            // cut off the border drawn below.
            p.save();
            p.setClipPath(clip);
            if (m_hatched)
                HatchPainter::evenlySpaced(palette.hatchBase, palette.hatchStripe, 4).paint(p, inner);
            else
                p.fillRect(inner, palette.sunken);
            p.restore();
        }
        const qreal stroke = m_selected ? 1.5 : 1;
        p.setPen(QPen(m_selected ? palette.ink : palette.line, stroke));
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the rectangle is drawn in by half the stroke, 0.75 px
        // when selected and 0.5 px otherwise. Without that the outer half would fall outside the
        // widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2), 6, 6);
    }

private:
    StudioComposerController &m_controller;
    int m_index;
    // The size of the art alone, without the 2 px border on each side.
    QSize m_size;
    ThumbLabel *m_label;
    // Guarded pointers: null means there is no such child now, which sync() and paintEvent() test.
    QPointer<StudioOutputArt> m_art;
    QPointer<GeneratingShimmer> m_shimmer;
    bool m_selected = false;
    bool m_hatched = false;
};

} // namespace

// Builds the widgets once; later changes only show, hide, relabel and move them. The controller is
// held by reference and has to outlive the strip. The closing sync() must stay last, since it uses
// the scroll area, the row and the buttons.
StudioVariantStrip::StudioVariantStrip(StudioComposerController &controller, StudioStageOpeners openers,
                                       StudioNoticeHost notice, RenderSource render, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_openers(std::move(openers))
    , m_notice(std::move(notice))
    , m_render(std::move(render))
{
    setObjectName(QStringLiteral("studio-variant-strip"));
    setFixedHeight(stripHeight);
    auto *eyebrow = new StudioEyebrow(QStringLiteral("VARIANTS"), this);
    // place() finds the eyebrow by this name, so the two strings must match.
    eyebrow->setObjectName(QStringLiteral("studio-strip-eyebrow"));
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row keeps the size rebuildThumbs() gives it, so too many variants scroll instead of
    // being squeezed.
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_row = new QWidget;
    m_scroll->setWidget(m_row);
    m_row->setAutoFillBackground(false); // after setWidget, which turns it on

    m_actions = new QWidget(this);
    notice_clearance::keepClear(m_actions); // the shell's notices stand beside or above them
    // This button and m_save share one slot: syncActions() shows at most one of them, and
    // saveButton() returns whichever it is.
    m_saved = new StudioOutlineButton({.label = QStringLiteral("Text saved"), .icon = QStringLiteral("check"), .height = 34, .fontSize = 13},
                                      m_actions);
    m_saved->setObjectName(QStringLiteral("studio-text-saved"));
    m_save = new StudioInkButton({.label = kSaveLabel, .icon = QStringLiteral("type"), .height = 34}, m_actions);
    m_save->setObjectName(QStringLiteral("studio-save-with-text"));
    m_add = new StudioOutlineButton({.label = kAddLabel, .icon = QStringLiteral("megaphone"), .height = 34, .fontSize = 13}, m_actions);
    m_add->setObjectName(QStringLiteral("studio-add-to-campaign"));
    m_download = new StudioOutlineButton({.label = kDownloadLabel, .icon = QStringLiteral("download"), .height = 34, .fontSize = 13},
                                         m_actions);
    m_download->setObjectName(QStringLiteral("studio-download"));
    m_board = new StudioOutlineButton({.label = kBoardLabel, .icon = QStringLiteral("layout-grid"), .height = 34, .fontSize = 13},
                                      m_actions);
    m_board->setObjectName(QStringLiteral("studio-placement-board"));
    m_download->setOnTap([this] { download(); });
    m_add->setOnTap([this] {
        // Calling an empty std::function throws, so the opener is tested here as well as when the
        // button is shown.
        if (m_openers.addToCampaign)
            m_openers.addToCampaign(this, m_controller);
    });
    m_board->setOnTap([this] {
        if (!m_openers.placementBoard)
            return;
        // The board needs a backend and a run id. A run without them gets a notice instead of the
        // board.
        if (!m_controller.backend() || !m_controller.runId())
            studioNotYet(this, m_notice, QStringLiteral("The placement board for simulated runs"));
        else
            m_openers.placementBoard(this, m_controller);
    });
    ds::repaintOnThemeChange(this);
    sync();
}

StudioVariantStrip::~StudioVariantStrip() = default;

// Replaces the thumbnails only when their number or size has changed; otherwise they keep their
// loaded art. Four variants of 40 by 50 give the key "4|40x50". New thumbnails hold no output yet,
// so sync() calls this before it syncs them.
void StudioVariantStrip::rebuildThumbs()
{
    const QSize size = thumbnailSize(m_controller.master());
    const QString key = QStringLiteral("%1|%2x%3").arg(m_controller.variants()).arg(size.width()).arg(size.height());
    if (key == m_thumbKey)
        return;
    m_thumbKey = key;
    qDeleteAll(m_thumbs);
    m_thumbs.clear();
    int x = 0;
    for (int i = 0; i < m_controller.variants(); ++i) {
        auto *thumb = new Thumb(m_controller, i, size, m_row);
        thumb->move(x, 0);
        // A child added to a parent that is already visible stays hidden until it is shown.
        thumb->show();
        x += thumb->width() + 8;
        m_thumbs << thumb;
    }
    // x ends one gap too far, so 8 is taken off. Three thumbnails 44 wide leave x at 156 and a row
    // of 148; with no variants the width is held at 0.
    m_row->resize(std::max(0, x - 8), size.height() + 4);
}

// Works out the look without touching a widget. It ends in one of three ways: not shown, already
// saved, or ready to save with its busy and enabled flags.
StudioVariantStrip::SaveLook StudioVariantStrip::saveLook() const
{
    SaveLook look;
    const std::optional<StudioJobOutput> output = m_controller.outputFor(m_controller.selectedVariant());
    // The output is tested before isVideo() is asked of it. Videos never get the button.
    look.shown = m_controller.status() == StudioJobStatus::completed && m_controller.backend() && m_controller.copyOn && output
        && !output->isVideo();
    if (!look.shown)
        return look;
    // A composite counts as saved only while its key matches the present text layer and master.
    // Once the keys differ, the save button comes back.
    if (output->compositeUrl && output->compositeKey() == m_controller.layer().keyFor(m_controller.master())) {
        look.saved = true;
        look.label = m_compact ? QString() : QStringLiteral("Text saved");
        look.tooltip = QStringLiteral("Saved with the text burned in \u2014 Download gets this version");
        look.enabled = true;
        return look;
    }
    look.busy = m_controller.savingCopy();
    look.label = m_compact ? QString() : look.busy ? QStringLiteral("Saving\u2026") : kSaveLabel;
    look.tooltip = m_controller.layer().isEmpty() ? QStringLiteral("Write a headline first")
                                                  : QStringLiteral("Burn the text into this variant, ready to publish");
    look.enabled = m_controller.canSaveWithCopy();
    return look;
}

StudioTap *StudioVariantStrip::saveButton() const
{
    if (shows(m_saved))
        return m_saved;
    return shows(m_save) ? m_save : nullptr;
}
StudioTap *StudioVariantStrip::addButton() const { return shows(m_add) ? m_add : nullptr; }
StudioTap *StudioVariantStrip::downloadButton() const { return shows(m_download) ? m_download : nullptr; }
StudioTap *StudioVariantStrip::boardButton() const { return shows(m_board) ? m_board : nullptr; }

// isHidden() asks whether a widget was hidden explicitly, so the answer is right even before the
// window is on screen. The container is checked too, because syncActions() leaves the buttons' own
// flags alone when it hides the whole row.
bool StudioVariantStrip::shows(const QWidget *button) const
{
    return !button->isHidden() && !m_actions->isHidden();
}

void StudioVariantStrip::sync()
{
    rebuildThumbs();
    // The cast holds because only rebuildThumbs() fills this list, and only with Thumb objects.
    for (StudioTap *thumb : m_thumbs)
        static_cast<Thumb *>(thumb)->sync();
    syncActions();
    place();
    update();
}

// Works in two passes: it gathers the full labels to decide whether the strip is compact, then
// dresses the buttons to suit. It moves nothing, so place() has to follow.
void StudioVariantStrip::syncActions()
{
    const bool completed = m_controller.status() == StudioJobStatus::completed;
    m_actions->setVisible(completed);
    if (!completed)
        return;
    // The labels the width has to hold, then the compact decision.
    QStringList labels;
    m_compact = false;
    const SaveLook first = saveLook();
    // kSaveLabel stands in for "Text saved" and "Saving…" as well, so the compact decision does
    // not change while a save runs or ends.
    if (first.shown)
        labels << kSaveLabel;
    const bool add = m_controller.canAddToCampaign() && bool(m_openers.addToCampaign);
    if (add)
        labels << kAddLabel;
    labels << kDownloadLabel;
    if (m_openers.placementBoard)
        labels << kBoardLabel;
    m_compact = compactStrip(width(), labels, thumbnailSize(m_controller.master()).width());

    // Asked again because the label depends on m_compact, which has just been set.
    const SaveLook look = saveLook();
    m_saved->setVisible(look.shown && look.saved);
    m_save->setVisible(look.shown && !look.saved);
    if (look.saved) {
        m_saved->setLabel(look.label);
        m_saved->setTooltip(look.tooltip);
        // The output is looked up at the tap, not captured, so the download follows the selection
        // of that moment.
        m_saved->setOnTap([this] {
            const std::optional<StudioJobOutput> output = m_controller.outputFor(m_controller.selectedVariant());
            if (output && output->compositeUrl)
                studioDownload(this, *output->compositeUrl,
                               studioDownloadName(QStringLiteral("creative-v%1-with-text").arg(output->index + 1), QStringLiteral("image/jpeg")),
                               m_notice);
        });
    } else if (look.shown) {
        // An empty tap handler is how the button is turned off here. saveWithText() checks
        // canSaveWithCopy() again, as the state may have changed since the last sync.
        m_save->setProps({.label = look.label,
                          .icon = QStringLiteral("type"),
                          .onTap = look.enabled ? std::function<void()>([this] { saveWithText(); }) : std::function<void()>(),
                          .busy = look.busy,
                          .height = 34,
                          .tooltip = look.tooltip});
    }
    m_add->setVisible(add);
    m_add->setLabel(m_compact ? QString() : kAddLabel);
    m_add->setTooltip(QStringLiteral("Put this variant into an ad, created paused"));
    m_download->setLabel(m_compact ? QString() : kDownloadLabel);
    m_download->setTooltip(m_compact ? kDownloadLabel : QString());
    m_board->setVisible(bool(m_openers.placementBoard));
    m_board->setLabel(m_compact ? QString() : kBoardLabel);
    m_board->setTooltip(m_compact ? kBoardLabel : QString());
}

// The coroutine is a lambda without captures, given everything as parameters. Parameters are moved
// or copied into the coroutine's frame, while captures would die with the temporary lambda at the
// first wait.
void StudioVariantStrip::saveWithText()
{
    if (!m_controller.canSaveWithCopy())
        return;
    // The notice host is taken now: the strip may be gone when the save ends.
    [](QPointer<StudioVariantStrip> self, StudioComposerController *controller, StudioComposerController::RenderFunction render,
       StudioNoticeHost notice) -> QCoro::Task<> {
        QPointer<StudioComposerController> alive(controller);
        const bool saved = co_await controller->saveWithCopy(std::move(render));
        // With the strip gone there is nothing to anchor the notice to, so the result is dropped
        // quietly.
        if (!self || !notice)
            co_return;
        QString text = QStringLiteral("Saved with the text. It\u2019s in the library, ready to publish.");
        // The controller's own error is preferred, if the controller still exists and has one.
        if (!saved)
            text = alive && alive->error() ? *alive->error() : QStringLiteral("Couldn\u2019t save the creative.");
        notice(self, text, studioNoticeMs);
    }(QPointer(this), &m_controller, m_render(), m_notice);
}

void StudioVariantStrip::download()
{
    const std::optional<StudioJobOutput> output = m_controller.outputFor(m_controller.selectedVariant());
    // The version with text wins over the plain one. No output, or an output with neither url,
    // gives an empty string.
    const QString url = output ? output->compositeUrl.value_or(output->url.value_or(QString())) : QString();
    if (url.isEmpty()) {
        studioNotYet(this, m_notice, QStringLiteral("Downloading simulated renditions"));
        return;
    }
    // A url that is not empty proves there is an output, so it can be dereferenced from here on.
    const bool composite = output->compositeUrl.has_value();
    // Index 1 gives "creative-v2-with-text" for a composite and "creative-v2" for the plain file.
    const QString stem = QStringLiteral("creative-v%1%2").arg(output->index + 1).arg(composite ? QStringLiteral("-with-text") : QString());
    studioDownload(this, url, studioDownloadName(stem, composite ? QStringLiteral("image/jpeg") : output->contentType.value_or(QString())),
                   m_notice);
}

//   VARIANTS  [V1][V2][V3][V4] ………   [Save with text][Add to campaign][Download][Placement board]
//   12 · eyebrow · 10 · thumbnails (scroll) · 10 · actions 6 apart · 12
void StudioVariantStrip::place()
{
    // Works inwards from both ends and leaves the middle to the thumbnails. At a width of 800 with
    // an eyebrow of 70 and actions of 400, the actions start at 388, the scroll area at 92, and it
    // is 286 wide.
    auto *eyebrow = findChild<StudioEyebrow *>(QStringLiteral("studio-strip-eyebrow"));
    const QSize eh = eyebrow->sizeHint();
    const int h = height();
    eyebrow->setGeometry(12, (h - eh.height()) / 2, eh.width(), eh.height());
    int right = width() - 12;
    if (!m_actions->isHidden()) {
        int x = 0;
        for (StudioTap *button : {static_cast<StudioTap *>(m_saved), static_cast<StudioTap *>(m_save), static_cast<StudioTap *>(m_add),
                                  static_cast<StudioTap *>(m_download), static_cast<StudioTap *>(m_board)}) {
            // Hidden buttons are skipped before x moves, so they leave no gap.
            if (button->isHidden())
                continue;
            const QSize hint = button->sizeHint();
            const int w = m_compact ? 34 : hint.width();
            button->setGeometry(x, 0, w, 34);
            x += w + 6;
        }
        const int used = std::max(0, x - 6);
        m_actions->setGeometry(right - used, (h - 34) / 2, used, 34);
        right -= used + 10;
    }
    const int left = 12 + eh.width() + 10;
    const int rowHeight = m_row->height() + 12; // room for a horizontal scroll bar
    // The area is centred by the height of the row alone. The extra room hangs below, so the
    // thumbnails stay in the middle whether or not the scroll bar shows.
    m_scroll->setGeometry(left, (h - m_row->height()) / 2, std::max(0, right - left), std::min(h, rowHeight));
}

// The width decides whether the strip is compact, so the buttons are dressed again before they are
// placed. The thumbnails do not depend on the width and are left alone.
void StudioVariantStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    syncActions();
    place();
}

void StudioVariantStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const StudioPalette &palette = StudioPalette::of(this);
    p.fillRect(rect(), palette.surface);
    p.fillRect(QRect(0, 0, width(), 1), palette.line);
}
