/*
 * Lets a user write the brief for an image or video and keeps that form in step with the composer.
 * The panel builds its blocks once in a scrolling column, then refresh() reads the composer's
 * state into them whenever the composer or the theme reports a change. Controls write back to the
 * composer instead of changing the panel themselves, so the composer stays the one source of what
 * is shown. The counter and warning texts are free functions of the composer and need no widget.
 * Style thumbnails load on a worker and are shared by later panels. Building must finish before
 * the first refresh.
 */
#include "src/features/studio/widgets/studio_brief_panel.h"

#include "cloud/value_limits.h"

#include "src/design/theme/active_theme.h"
#include "src/features/studio/composer/studio_composer_controller.h"
#include "src/features/studio/widgets/studio_marks.h"
#include "src/features/studio/widgets/studio_model_browser.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/features/studio/widgets/studio_text.h"
#include "src/features/studio/widgets/studio_text_overlay_panel.h"
#include "src/features/studio/widgets/studio_track.h"
#include "src/core/platform/app_paths.h"
#include "src/widgets/ds/ds_editors.h"
#include "src/widgets/ds/ds_paint.h"

#include <QDir>
#include <QFutureWatcher>
#include <QHash>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace studio_brief {

// Counts the trimmed prompt, so two spaces, "cat" and two spaces count as 3. overLengthText()
// trims the same way; the two must agree or the counter and the warning would give different
// totals.
QString counterText(const StudioComposerController &controller)
{
    return studioFmt(controller.prompt().trimmed().size()) + QStringLiteral(" / ") + studioFmt(controller.promptLimit());
}

QString overLengthText(const StudioComposerController &controller)
{
    // promptTooLong() alone decides whether there is a warning, so the subtraction below runs just
    // when the composer reports an excess. A trimmed prompt of 1050 characters against a limit of
    // 1000 gives 50 over.
    if (!controller.promptTooLong())
        return {};
    const int over = int(controller.prompt().trimmed().size()) - controller.promptLimit();
    return studioFmt(over) + QStringLiteral(" characters over what ") + controller.model().name
           + QStringLiteral(" reads with this style, brand and reference set. Shorten the prompt, or turn an option off.");
}

// The list is built on the first call and shared by reference afterwards. The id is what a tap
// stores in the composer's stylePreset and what ends the tile's object name, while the thumbnail
// is a file name without ".png" and may differ from the id, as "life" and "lifestyle" do.
const QList<StylePreset> &stylePresets()
{
    static const QList<StylePreset> presets{
        {QStringLiteral("studio"), QStringLiteral("Studio product"), QStringLiteral("seamless\nstudio"), QStringLiteral("studio_product")},
        {QStringLiteral("life"), QStringLiteral("Lifestyle"), QStringLiteral("in-use\nscene"), QStringLiteral("lifestyle")},
        {QStringLiteral("ugc"), QStringLiteral("UGC selfie"), QStringLiteral("handheld\nselfie"), QStringLiteral("ugc")},
        {QStringLiteral("flat"), QStringLiteral("Flat lay"), QStringLiteral("top-down\nflat lay"), QStringLiteral("flat_lay")},
        {QStringLiteral("min"), QStringLiteral("Minimal"), QStringLiteral("negative\nspace"), QStringLiteral("minimal")},
        {QStringLiteral("bold"), QStringLiteral("Bold typographic"), QStringLiteral("type-led"), QStringLiteral("bold_typography")},
        {QStringLiteral("cine"), QStringLiteral("Cinematic"), QStringLiteral("film\ngrade"), QStringLiteral("cinematic")},
    };
    return presets;
}

} // namespace studio_brief

namespace {

using namespace studio_brief;

// The switch has no default, so a compiler that checks enum switches can point out a mode added
// without an icon. The empty string after it covers a value outside the enum.
QString modeIcon(StudioMode mode)
{
    switch (mode) {
    case StudioMode::image: return QStringLiteral("image");
    case StudioMode::edit: return QStringLiteral("pencil");
    case StudioMode::video: return QStringLiteral("video");
    case StudioMode::animate: return QStringLiteral("film");
    }
    return {};
}

// A style tile's thumbnail: the shipped picture covering the box, or the hatch with the
// preset's placeholder words when the picture is missing.
class StyleThumb : public QWidget {
public:
    StyleThumb(const StylePreset &preset, QWidget *parent) : QWidget(parent), m_placeholder(preset.placeholder)
    {
        // The picture lies inside a tappable tile; letting mouse events through means it cannot
        // swallow the tile's taps.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Shipped pictures, read once per run of the program on a worker (the six of them held
        // the studio's first making for tens of milliseconds); the tile shows its placeholder
        // until its picture is there.
        static QHash<QString, QFuture<QImage>> thumbnails;
        // The table holds one future per thumbnail name, whether still running or finished, so a
        // second panel joins the first load instead of starting another. Widgets are made on the
        // GUI thread, so the table needs no lock.
        auto found = thumbnails.find(preset.thumbnail);
        if (found == thumbnails.end()) {
            const QString path = QDir(AppPaths::dataDir()).filePath(QStringLiteral("images/style_thumbnails/%1.png").arg(preset.thumbnail));
            // The path is captured by value because the worker may still be reading after this
            // constructor has returned, or after the widget itself is gone. Nothing in the job
            // touches the widget.
            found = thumbnails.insert(preset.thumbnail, QtConcurrent::run([path] {
                QImageReader reader(path);
                // The limit is in megabytes. At 16 bits a channel with four channels a pixel takes
                // 8 bytes, so about two million pixels fit. A larger or missing picture reads as a
                // null image, and the tile then keeps its placeholder.
                reader.setAllocationLimit(16);
                return reader.read();
            }));
        }
        if (found->isFinished()) {
            m_image = found->result();
        } else {
            // The watcher is a child of the thumb, so closing the panel in the middle of a load
            // removes it and no callback reaches a dead widget. The shared future carries on for
            // later panels.
            auto *watcher = new QFutureWatcher<QImage>(this);
            connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher] {
                m_image = watcher->result();
                // The watcher is still emitting its signal here, so it is deleted later from the
                // event loop and not on the spot.
                watcher->deleteLater();
                update();
            });
            // The future is set after the signal is connected; the other way round, a load that
            // ends in between could be missed and the tile would stay on its placeholder.
            watcher->setFuture(*found);
        }
        ds::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const StudioPalette &palette = StudioPalette::of(this);
        QPainter p(this);
        const QRectF box(rect());
        if (!m_image.isNull()) {
            // The shipped pictures are 16 bits a channel: drawn once at the tile's size, then copied.
            const qreal ratio = devicePixelRatioF();
            // The scaled face is kept until the box size or the screen's pixel ratio changes. A 68
            // by 84 box at ratio 2 needs 136 by 168 pixels, so moving the window to a ratio 1
            // screen makes a new one. A null face covers the first paint after the picture
            // arrives.
            if (m_face.isNull() || m_face.deviceIndependentSize() != box.size() || m_face.devicePixelRatio() != ratio)
                m_face = studioRoundedFace(m_image, box.size(), 5, ratio);
            p.drawImage(QPointF(0, 0), m_face);
            return;
        }
        beginPictureBox(p, box, 5);
        HatchPainter::evenlySpaced(palette.hatchBase, palette.hatchStripe, 6).paint(p, box);
        p.setClipping(false);
        const TextStyle style = studioMono(palette.muted, 7.5);
        p.setFont(style.font());
        p.setPen(palette.muted);
        p.drawText(box, Qt::AlignCenter, m_placeholder);
    }

private:
    QString m_placeholder;
    QImage m_image;
    QImage m_face;
};

} // namespace

// ---- Panel.

StudioBriefPanel::StudioBriefPanel(StudioComposerController &controller, QString projectId, QString projectName,
                                   KnowledgeService *knowledge, StudioBriefDialogs dialogs, StudioNoticeHost notice,
                                   QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_projectId(std::move(projectId))
    , m_projectName(std::move(projectName))
    , m_knowledge(knowledge)
    , m_dialogs(std::move(dialogs))
    , m_notice(std::move(notice))
{
    setObjectName(QStringLiteral("studio-brief-panel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 1, 0); // the right border
    column->setSpacing(0);
    auto *inner = new QWidget;
    auto *blocks = new QVBoxLayout(inner);
    blocks->setContentsMargins(16, 16, 16, 16);
    blocks->setSpacing(20);
    // The order of these calls is the order on screen. Each builder also fills in the member
    // pointers that its refresh function uses later.
    blocks->addWidget(buildModeBlock());
    blocks->addWidget(buildPromptBlock());
    blocks->addWidget(buildReferencesBlock());
    blocks->addWidget(buildBrandBlock());
    blocks->addWidget(buildStyleBlock());
    m_copy = new StudioTextOverlayPanel(controller, inner);
    blocks->addWidget(m_copy);
    blocks->addStretch(1);
    auto *scroll = studioScrollArea(inner, this);
    scroll->setObjectName(QStringLiteral("studio-brief-scroll"));
    column->addWidget(scroll);

    // Passing the panel as the receiver ends the connection when the panel is destroyed, so a
    // composer that outlives it does not call into freed memory.
    connect(&controller, &StudioComposerController::changed, this, &StudioBriefPanel::refresh);
    // Several borders are set as plain colours taken from the current palette, so a theme change
    // needs a full refresh and not just a repaint.
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, &StudioBriefPanel::refresh);
    // Comes last because, apart from refreshMode(), the refresh functions use the built widgets
    // without checking for null.
    refresh();
}

StudioBriefPanel::~StudioBriefPanel() = default;

// Paints the surface first and the one pixel line on the right edge over it. The column's right
// margin of 1 px keeps the scroll area from covering that line.
void StudioBriefPanel::paintEvent(QPaintEvent *)
{
    const StudioPalette &palette = StudioPalette::of(this);
    QPainter p(this);
    p.fillRect(rect(), palette.surface);
    p.fillRect(QRect(width() - 1, 0, 1, height()), palette.line);
}

// Width affects just the mode track, which drops its icons when narrow, so the other blocks are
// left alone here.
void StudioBriefPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refreshMode();
}

// Runs on every composer notification, so it has to be cheap and repeatable. The parts that would
// be costly to rebuild compare a key or their current text first and leave their widgets standing
// when nothing changed.
void StudioBriefPanel::refresh()
{
    refreshMode();
    refreshPrompt();
    refreshReferences();
    refreshBrand();
    refreshStyle();
}

// ---- Mode switch.

QWidget *StudioBriefPanel::buildModeBlock()
{
    auto *block = new QWidget;
    auto *column = studioColumn(block, 8);
    m_modeTrack = new StudioTrack({}, 30, block);
    m_modeTrack->setObjectName(QStringLiteral("studio-mode-track"));
    column->addWidget(m_modeTrack);
    m_modeText = studioText(QString(), [](const StudioPalette &p) { return studioSans(500, p.inkSoft, 12, {.height = 1.45}); }, block, 3);
    m_modeText->setObjectName(QStringLiteral("studio-mode-description"));
    column->addWidget(m_modeText);
    return block;
}

void StudioBriefPanel::refreshMode()
{
    // resizeEvent() comes here on its own, outside refresh(), so the track may not have been built
    // yet.
    if (!m_modeTrack)
        return;
    // The track spans the panel less its 16 px margins and its 1 px border.
    const int trackWidth = width() - 33;
    // A panel 313 px wide gives a track of 280 and shows icons; at 312 the track is 279 and the
    // labels stand alone, which leaves them more room.
    const bool icons = trackWidth >= 280;
    QList<StudioTrackSegment> segments;
    for (const StudioMode mode : allStudioModes()) {
        StudioTrackSegment segment{.selected = mode == m_controller.mode(), .label = studio_models::modeLabel(mode)};
        if (icons)
            segment.icon = modeIcon(mode);
        // The tap just tells the composer. The selected segment is worked out from the composer's
        // mode at the next refresh, so the track cannot show a mode the composer did not accept.
        segment.onTap = [this, mode] { m_controller.setMode(mode); };
        segments << segment;
    }
    m_modeTrack->setSegments(segments);
    m_modeText->setText(studio_models::modeDescription(m_controller.mode()));
}

QString StudioBriefPanel::modeDescription() const
{
    return m_modeText->text();
}

// ---- Prompt.

QWidget *StudioBriefPanel::buildPromptBlock()
{
    auto *block = new QWidget;
    // Kept as a member because setNegativeOpen() adds the negative field to it later. Spacing is
    // zero and gaps are separate items, so a hidden part leaves no stray space behind.
    m_promptColumn = new QVBoxLayout(block);
    m_promptColumn->setContentsMargins(0, 0, 0, 0);
    m_promptColumn->setSpacing(0);
    m_counter = studioText(QString(), [this](const StudioPalette &p) {
        return studioMono(m_controller.promptTooLong() ? p.bad : p.muted, 10.5);
    });
    m_counter->setObjectName(QStringLiteral("studio-prompt-counter"));
    m_counter->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_counter->setAttribute(Qt::WA_TransparentForMouseEvents, false); // for its tooltip
    m_promptColumn->addWidget(new StudioSectionHead(QStringLiteral("PROMPT"), m_counter, block));
    m_promptColumn->addSpacing(8);

    auto *editorBox = new QWidget;
    auto *editorColumn = studioColumn(editorBox);
    // The editor is given kPromptMax, not promptLimit(). Passing the composer's limit is therefore
    // shown through the red counter and the warning sentence, and the text stays editable.
    m_prompt = ds::plainEditor(editorBox, m_controller.prompt(), QStringLiteral("Describe the shot — subject, setting, light, mood"),
                               StudioComposerController::kPromptMax, [this](const QString &text) { m_controller.setPrompt(text); });
    m_prompt->setObjectName(QStringLiteral("studio-prompt"));
    m_prompt->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_prompt->setContentsMargins(0, 0, 0, 0);
    const qreal lineHeight = 13.5 * 1.5;
    // Five lines of 13.5 px type at 1.5 line height are 101.25 px, rounded up to 102, plus 4 makes
    // 106. The same size and line height appear in the field box's style below and must change
    // together with this.
    m_prompt->setFixedHeight(int(std::ceil(lineHeight * 5)) + 4);
    auto *editorPad = new QWidget;
    auto *pad = new QVBoxLayout(editorPad);
    pad->setContentsMargins(12, 10, 12, 4);
    pad->addWidget(m_prompt);
    editorColumn->addWidget(editorPad);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(8, 6, 6, 6);
    footer->setSpacing(0);
    auto *enhanceContent = new QWidget;
    auto *enhanceRow = studioRow(enhanceContent, 5);
    enhanceRow->addWidget(new StudioGlyph(QStringLiteral("wand-sparkles"), 13, [](const StudioPalette &p) { return p.info; }));
    m_enhanceText = studioText(QString(), [](const StudioPalette &p) { return studioSans(600, p.info, 12); });
    m_enhanceText->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    enhanceRow->addWidget(m_enhanceText);
    // Made without a tap action: refreshPrompt() sets or clears it depending on whether there is a
    // prompt to enhance.
    m_enhance = new StudioTap(enhanceContent, {.radius = 6, .padding = QMargins(7, 0, 8, 0), .height = 26});
    m_enhance->setObjectName(QStringLiteral("studio-enhance"));
    footer->addWidget(m_enhance);
    footer->addStretch(1);
    auto *toggleContent = new QWidget;
    auto *toggleRow = studioRow(toggleContent, 4);
    auto *chevron = new StudioGlyph(QStringLiteral("chevron-right"), 12, [](const StudioPalette &p) { return p.inkSoft; });
    // Stored as a plain QWidget, but refreshPrompt() casts it back to StudioGlyph without a check,
    // so it must stay one.
    m_negativeChevron = chevron;
    toggleRow->addWidget(chevron);
    auto *negativeLabel = studioText(QStringLiteral("Negative"), [](const StudioPalette &p) { return studioSans(600, p.inkSoft, 12); });
    negativeLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    toggleRow->addWidget(negativeLabel);
    // Flips the flag in the composer and opens nothing itself. The field appears or goes when
    // refreshPrompt() passes the flag to setNegativeOpen().
    m_negativeToggle = new StudioTap(toggleContent, {.onTap = [this] {
                                                         m_controller.update([](StudioComposerController &c) { c.showNegative = !c.showNegative; });
                                                     },
                                                     .radius = 6,
                                                     .padding = QMargins(6, 0, 8, 0),
                                                     .height = 26});
    m_negativeToggle->setObjectName(QStringLiteral("studio-negative-toggle"));
    m_negativeToggle->setAccessibleName(QStringLiteral("Negative"));
    footer->addWidget(m_negativeToggle);
    editorColumn->addLayout(footer);
    m_promptBox = new StudioFieldBox(editorBox, {.padding = QMargins(0, 0, 0, 0),
                                                 .style = [](const StudioPalette &p) { return studioSans(400, p.ink, 13.5, {.height = 1.5}); }},
                                     block);
    // The box's border follows the prompt's focus; the footer row sits inside it too.
    m_promptBox->followFocusOf(m_prompt);
    m_promptColumn->addWidget(m_promptBox);

    m_over = studioText(QString(), [](const StudioPalette &p) { return studioSans(500, p.bad, 11.5, {.height = 1.4}); }, block, 4);
    m_over->setObjectName(QStringLiteral("studio-prompt-over"));
    m_over->setContentsMargins(0, 6, 0, 0);
    m_promptColumn->addWidget(m_over);
    // The gap is the last item added here, so the negative field, appended later, always lands
    // right below it. It is shown and hidden together with the field.
    m_negativeGap = new QWidget(block);
    m_negativeGap->setFixedHeight(8);
    m_promptColumn->addWidget(m_negativeGap);
    return block;
}

// Creates or destroys the negative prompt field. The box pointer doubles as the open flag, so a
// call that asks for the present state does nothing and typing in an open field is not disturbed
// by refreshes.
void StudioBriefPanel::setNegativeOpen(bool open)
{
    if (open == bool(m_negativeBox))
        return;
    if (!open) {
        // Closing keeps the composer's negative prompt; only the field goes.
        delete m_negativeBox;
        // The editor sits inside the box and goes with it, so both pointers are cleared.
        // negativeEditor() then returns null while the field is closed, and refreshPrompt() tests
        // for that.
        m_negativeBox = nullptr;
        m_negative = nullptr;
        return;
    }
    // Starts from the composer's stored text, which is why reopening brings back what was typed.
    // The callback writes negativePrompt directly and not through update().
    m_negative = ds::plainEditor(nullptr, m_controller.negativePrompt,
                                 QStringLiteral("Keep out of the shot — e.g. text in image, extra products, harsh shadows"),
                                 int(cloud::limits::kMaxStudioNegative),
                                 [this](const QString &text) { m_controller.negativePrompt = text; });
    m_negative->setObjectName(QStringLiteral("studio-negative"));
    const qreal line = 12.5 * 1.5;
    // Two lines at 18.75 px are 37.5, rounded up to 38, plus 2 makes 40 px. The maximum of three
    // lines comes to 59 px in the same way, and longer text scrolls.
    m_negative->setMinimumHeight(int(std::ceil(line * 2)) + 2);
    m_negative->setMaximumHeight(int(std::ceil(line * 3)) + 2);
    m_negativeBox = new StudioFieldBox(m_negative, {.sunken = true,
                                                    .focusWidth = 2,
                                                    .padding = QMargins(12, 8, 12, 8),
                                                    .style = [](const StudioPalette &p) { return studioSans(400, p.ink, 12.5, {.height = 1.5}); }});
    m_promptColumn->addWidget(m_negativeBox);
}

void StudioBriefPanel::refreshPrompt()
{
    const QString prompt = m_controller.prompt();
    // The text is replaced just when it differs. Setting it on every notification would throw the
    // cursor and the undo history away while the user types.
    if (m_prompt->toPlainText() != prompt) {
        // Replacing the text would fire the editor's change signal and send the same text back to
        // the composer in the middle of a refresh. The cursor then goes to the end, as
        // setPlainText() leaves it at the start.
        const QSignalBlocker block(m_prompt);
        m_prompt->setPlainText(prompt);
        m_prompt->moveCursor(QTextCursor::End);
    }
    m_counter->setText(counterText(m_controller));
    // The colour depends on the composer as well as the palette, so the style is set again on each
    // refresh to move the counter between muted and red.
    m_counter->setStyleFn(studioStyle([this](const StudioPalette &p) {
        return studioMono(m_controller.promptTooLong() ? p.bad : p.muted, 10.5);
    }));
    m_counter->setToolTip(m_controller.model().name + QStringLiteral(" reads ") + studioFmt(m_controller.model().promptBudget)
                          + QStringLiteral(" characters; style, brand and reference lines use the rest."));
    const bool canEnhance = !prompt.trimmed().isEmpty();
    m_enhanceText->setText(m_controller.enhancing() ? QStringLiteral("Enhancing…") : QStringLiteral("Enhance prompt"));
    m_enhance->setAccessibleName(m_enhanceText->text());
    // A prompt of nothing but spaces counts as empty and leaves the button without an action,
    // matching the half opacity set below.
    m_enhance->setOnTap(canEnhance ? std::function<void()>([this] { m_controller.enhancePrompt(); }) : nullptr);
    // The effect is made once and reused. The cast below relies on no other kind of effect being
    // put on this button.
    if (!m_enhance->graphicsEffect())
        m_enhance->setGraphicsEffect(new QGraphicsOpacityEffect(m_enhance));
    static_cast<QGraphicsOpacityEffect *>(m_enhance->graphicsEffect())->setOpacity(canEnhance ? 1.0 : 0.5);
    static_cast<StudioGlyph *>(m_negativeChevron)->setName(m_controller.showNegative ? QStringLiteral("chevron-down")
                                                                                      : QStringLiteral("chevron-right"));
    const QString over = overLengthText(m_controller);
    m_over->setText(over);
    m_over->setVisible(!over.isEmpty());
    m_negativeGap->setVisible(m_controller.showNegative);
    // Must come before the text comparison below, because it creates or clears the m_negative
    // pointer that the comparison uses.
    setNegativeOpen(m_controller.showNegative);
    if (m_negative && m_negative->toPlainText() != m_controller.negativePrompt) {
        const QSignalBlocker block(m_negative);
        m_negative->setPlainText(m_controller.negativePrompt);
        m_negative->moveCursor(QTextCursor::End);
    }
}

QString StudioBriefPanel::counter() const
{
    return m_counter->text();
}

// Compares the colour the counter really resolves to with the palette's, so it tests what is drawn
// and not what the composer says.
bool StudioBriefPanel::counterIsDanger() const
{
    return m_counter->resolvedColor() == StudioPalette::of(this).bad;
}

QString StudioBriefPanel::overLength() const
{
    // isVisibleTo() asks whether the text would show if the panel were shown, so the answer holds
    // for a panel that was never put on screen.
    return m_over->isVisibleTo(const_cast<StudioBriefPanel *>(this)) ? m_over->text() : QString();
}

QString StudioBriefPanel::enhanceLabel() const
{
    return m_enhanceText->text();
}

// ---- Style.

QWidget *StudioBriefPanel::buildStyleBlock()
{
    auto *block = new QWidget;
    auto *column = studioColumn(block, 8);
    column->addWidget(new StudioEyebrow(QStringLiteral("STYLE"), block));
    auto *strip = new QWidget;
    auto *row = studioRow(strip, 8);
    for (const StylePreset &preset : stylePresets()) {
        auto *tile = new QWidget;
        tile->setFixedWidth(72);
        auto *tileColumn = studioColumn(tile, 5);
        // This inner StudioTap serves as the picture's frame: it has no action of its own, and
        // refreshStyle() recolours its border to mark the choice. The line below lets the mouse
        // through to the outer tile.
        auto *frame = new StudioTap(new StyleThumb(preset, nullptr), {.radius = 7, .padding = QMargins(2, 2, 2, 2), .height = 88, .width = 72});
        frame->setAttribute(Qt::WA_TransparentForMouseEvents);
        tileColumn->addWidget(frame);
        auto *label = studioText(preset.label, [](const StudioPalette &p) { return studioSans(500, p.inkSoft, 11.5); }, tile, 2);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        tileColumn->addWidget(label);
        // Pushes picture and label to the top, so tiles with a one line label line up with those
        // that need two.
        tileColumn->addStretch(1);
        const QString id = preset.id;
        auto *tap = new StudioTap(tile, {.onTap = [this, id] { m_controller.update([id](StudioComposerController &c) { c.stylePreset = id; }); }},
                                  strip);
        tap->setObjectName(QStringLiteral("studio-style-") + id);
        tap->setAccessibleName(preset.label);
        tap->setFixedHeight(130);
        row->addWidget(tap);
        m_styleTiles << qMakePair(id, tap);
    }
    row->addStretch(1);
    auto *scroll = new QScrollArea(block);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    strip->setAutoFillBackground(false);
    scroll->setWidget(strip);
    // Room for the scroll bar is reserved from the start. With a bar 14 px high the area is 144,
    // so the 130 px tiles are not cut off when it appears; vertical scrolling is switched off.
    scroll->setFixedHeight(130 + scroll->horizontalScrollBar()->sizeHint().height());
    column->addWidget(scroll);
    return block;
}

void StudioBriefPanel::refreshStyle()
{
    const StudioPalette &palette = StudioPalette::of(this);
    for (const auto &[id, tap] : std::as_const(m_styleTiles)) {
        const bool selected = id == m_controller.stylePreset;
        // Takes the first StudioTap found inside the tile, which is the picture frame because the
        // tile holds no other. A second one added to the tile could be picked up instead.
        auto *frame = tap->content()->findChild<StudioTap *>();
        frame->setBorder(selected ? palette.ink : palette.line);
        // The label is the tile's one DsText, since the thumbnail paints its placeholder words
        // itself. An id that matches no preset leaves all tiles in the plain style.
        if (auto *label = tap->content()->findChild<DsText *>())
            label->setStyleFn(studioStyle([selected](const StudioPalette &p) {
                return selected ? studioSans(700, p.ink, 11.5) : studioSans(500, p.inkSoft, 11.5);
            }));
        tap->setChecked(selected, StudioTap::CheckKind::radio);
    }
}

// Searches the tiles in preset order and returns null for an unknown id, so callers have to check.
StudioTap *StudioBriefPanel::styleTile(const QString &id) const
{
    for (const auto &[tileId, tap] : m_styleTiles)
        if (tileId == id)
            return tap;
    return nullptr;
}
