/*
 * Builds two dialogs that work on a shared composer controller: one to browse the catalogue's
 * models by mode, one to list the runs of the creative the composer holds. In the browser,
 * showMode records the browsed mode, recolours the tabs and has rebuildList make new rows; the
 * controller changes only when a row is tapped. In the versions dialog, the constructor starts a
 * watch on the runs, each delivery goes through showRuns, and showBody swaps the whole body while
 * recording its state. Both keep raw pointers to their current rows, so the row list is reset
 * whenever the widgets are replaced.
 */
#include "src/features/studio/widgets/studio_model_browser.h"

#include "src/design/theme/active_theme.h"
#include "src/features/studio/composer/studio_composer_controller.h"
#include "src/features/reports/widgets/report_flow_layout.h"
#include "src/features/studio/services/studio_service.h"
#include "src/features/studio/widgets/studio_marks.h"
#include "src/features/studio/widgets/studio_output_art.h"
#include "src/features/studio/widgets/studio_output_panel.h"
#include "src/features/studio/widgets/studio_palette.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/features/studio/widgets/studio_text.h"
#include "src/features/studio/widgets/studio_video_player.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QScrollArea>
#include <QVBoxLayout>

namespace studio_models {

// The switch names its modes without a default, so a compiler that checks enum switches can point
// out a new mode; a value outside them gives an empty text.
QString modeDescription(StudioMode mode)
{
    switch (mode) {
    case StudioMode::image: return QStringLiteral("Text to image. Generated at a native ratio, then adapted.");
    case StudioMode::edit: return QStringLiteral("Upload a source and describe the change. Source framing is kept.");
    case StudioMode::video: return QStringLiteral("Text to video.");
    case StudioMode::animate: return QStringLiteral("Bring a still or product shot to life.");
    }
    return {};
}

QString modeLabel(StudioMode mode)
{
    switch (mode) {
    case StudioMode::image: return QStringLiteral("Image");
    case StudioMode::edit: return QStringLiteral("Edit");
    case StudioMode::video: return QStringLiteral("Video");
    case StudioMode::animate: return QStringLiteral("Animate");
    }
    return {};
}

// Edit and animate start from an image, so that image is named first and the references are
// counted on top: maxRefs 2 gives "Source + 2 refs", 0 gives "Source image".
QString referencesTag(const StudioModel &model, StudioMode mode)
{
    const int n = model.maxRefs;
    if (mode == StudioMode::edit || mode == StudioMode::animate)
        return n == 0 ? QStringLiteral("Source image") : QStringLiteral("Source + %1 refs").arg(n);
    if (n == 0)
        return QStringLiteral("Text only");
    // The count is shown for images only: maxRefs 4 reads "Up to 4 refs" in image mode but "Start
    // frame" in video mode.
    return mode == StudioMode::video ? QStringLiteral("Start frame") : QStringLiteral("Up to %1 refs").arg(n);
}

// Edit ignores the model's ratios altogether. In the other modes the labels keep the order of
// `model.ratios`, and a model with no ratios gives an empty text.
QString framingTag(const StudioModel &model, StudioMode mode)
{
    if (mode == StudioMode::edit)
        return QStringLiteral("Keeps source framing");
    QStringList ratios;
    for (const StudioRatio ratio : model.ratios)
        ratios << aspectLabel(ratio);
    return ratios.join(QStringLiteral(" · "));
}

} // namespace studio_models

namespace {

using namespace studio_models;

// The tag is made without a parent; the layout it is added to gives it one. Its colours are fixed
// values taken when it is built, so a palette change needs a new tag.
StudioTag *smallTag(const QString &text, const QColor &fill, const QColor &colour, qreal size = 10.5)
{
    auto *tag = new StudioTag({.text = text, .fill = fill, .color = colour, .fontSize = size, .weight = 600});
    tag->setObjectName(QStringLiteral("studio-card-tag"));
    return tag;
}


} // namespace

// ---- Model browser.

StudioModelBrowser::StudioModelBrowser(QWidget *anchor, StudioComposerController &controller)
    : StudioDialog(anchor, QStringLiteral("All models"), 760, 520), m_controller(controller), m_mode(controller.mode())
{
    setObjectName(QStringLiteral("studio-model-browser"));
    auto *column = studioColumn(body(), 12);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    // Tabs are appended in the order of allStudioModes(), while showMode and tab() look them up by
    // int(mode). The two must agree: the mode with value 0 has to come first, and so on without
    // gaps.
    for (const StudioMode mode : allStudioModes()) {
        auto *label = studioText(modeLabel(mode), [](const StudioPalette &p) { return studioSans(600, p.ink, 12.5); });
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto *tab = new StudioTap(label, {.onTap = [this, mode] { showMode(mode); }, .radius = 8, .padding = QMargins(12, 0, 12, 0), .height = 30},
                                  body());
        // The cast is unchecked and relies on StudioTap laying out its content in a QVBoxLayout.
        static_cast<QVBoxLayout *>(tab->layout())->setAlignment(label, Qt::AlignCenter);
        tab->setObjectName(QStringLiteral("studio-browser-tab-") + toWire(mode));
        tab->setAccessibleName(modeLabel(mode));
        top->addWidget(tab);
        m_tabs << tab;
    }
    // Starts empty; the showMode call at the end of the constructor gives it its first text.
    m_description = studioText(QString(), [](const StudioPalette &p) { return studioSans(500, p.inkSoft, 12); }, body());
    m_description->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The stretch gives the description all the width the tabs leave, and its right alignment puts
    // the text at the far edge.
    top->addWidget(m_description, 1);
    column->addLayout(top);
    // This widget and its layout stay for the dialog's whole life; rebuildList replaces only what
    // is inside the layout.
    m_list = new QWidget;
    auto *rows = new QVBoxLayout(m_list);
    rows->setContentsMargins(0, 0, 6, 0);
    rows->setSpacing(8);
    column->addWidget(studioScrollArea(m_list, body()), 1);
    addAction(studioTextButton(QStringLiteral("Close"), [this] { finish(); }));
    // Tab fills, borders and tags hold colours already resolved from the palette, so a theme
    // change runs showMode again with the same mode to resolve them anew. With `this` as context,
    // the connection ends with the dialog.
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, [this] { showMode(m_mode); });
    // Has to come last: showMode uses the tabs, the description and the list's layout without null
    // checks.
    showMode(m_mode);
}

// Changes what is browsed, not the composer's mode. Calling it with the current mode is a plain
// refresh, which the theme handler relies on.
void StudioModelBrowser::showMode(StudioMode mode)
{
    m_mode = mode;
    const StudioPalette &palette = StudioPalette::of(this);
    for (const StudioMode each : allStudioModes()) {
        StudioTap *tab = m_tabs[int(each)];
        tab->setBase(each == mode ? std::optional<QColor>(palette.selectedFill) : std::nullopt);
        tab->setBorder(each == mode ? palette.lineActive : palette.lineStrong);
    }
    m_description->setText(modeDescription(mode));
    rebuildList();
}

// Rows are built for `m_mode`, so that must be set before the call, as showMode does.
void StudioModelBrowser::rebuildList()
{
    auto *rows = static_cast<QVBoxLayout *>(m_list->layout());
    // Takes out the old rows together with the trailing stretch, which is added again at the end;
    // otherwise stretches would pile up between rebuilds.
    studioClearLayout(rows);
    m_rows.clear();
    const StudioPalette &palette = StudioPalette::of(this);
    for (const StudioModel &model : StudioCatalog::models(m_mode)) {
        // Both the mode and the id must match, so a model offered in two modes is marked only
        // under the composer's own. With the composer in image mode, no row of the video tab reads
        // "IN USE".
        const bool inUse = m_controller.mode() == m_mode && m_controller.model().id == model.id;
        auto *content = new QWidget;
        auto *lines = studioColumn(content, 4);
        auto *first = new QHBoxLayout;
        first->setSpacing(6);
        auto *name = studioText(model.name, [](const StudioPalette &p) { return studioSans(700, p.ink, 14); });
        name->setObjectName(QStringLiteral("studio-card-name"));
        first->addWidget(name, 0);
        if (model.badge)
            first->addWidget(smallTag(*model.badge, palette.sunken, palette.inkSoft, 9.5));
        if (inUse)
            first->addWidget(smallTag(QStringLiteral("IN USE"), palette.infoSoft, palette.info, 9.5));
        first->addStretch(1);
        lines->addLayout(first);
        auto *detail = studioText(model.provider + QStringLiteral(" · ") + studio_output::tierLabel(model.tier) + QStringLiteral(" · ")
                                      + model.resolution,
                                  [](const StudioPalette &p) { return studioSans(500, p.inkSoft, 12); });
        detail->setObjectName(QStringLiteral("studio-card-detail"));
        lines->addWidget(detail);
        auto *tags = new QWidget;
        auto *flow = new ReportFlowLayout(4, false, tags);
        QStringList texts = model.tags;
        // The catalogue's own tags come first, then the two derived from the model's limits in the
        // browsed mode.
        texts << referencesTag(model, m_mode) << framingTag(model, m_mode);
        for (const QString &text : texts)
            flow->addWidget(smallTag(text, palette.sunken, palette.inkSoft));
        lines->addWidget(tags);
        // The model is captured by copy because the tap comes long after the loop's reference has
        // ended.
        auto *row = new StudioTap(content, {.onTap = [this, model] {
                                                // Keeps the browsed mode in a local, so the checks
                                                // around setMode compare against one fixed value.
                                                const StudioMode mode = m_mode;
                                                if (m_controller.mode() != mode)
                                                    m_controller.setMode(mode);
                                                // The controller's mode is read again after setMode:
                                                // if the switch did not take effect, the model is
                                                // not selected into a mode it was not listed for.
                                                // The browser closes either way.
                                                if (m_controller.mode() == mode)
                                                    m_controller.selectModel(model);
                                                finish();
                                            },
                                            .radius = 10,
                                            .padding = QMargins(14, 12, 14, 12)},
                                  m_list);
        row->setBorder(inUse ? palette.accent : palette.line);
        row->setObjectName(QStringLiteral("studio-browser-row-") + model.id);
        row->setAccessibleName(model.name);
        rows->addWidget(row);
        m_rows << row;
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading its rows.
    rows->addStretch(1);
}

// Reads the texts from the live widgets, with all DsText texts before all tag texts; a badge
// therefore comes after the provider line, although it is drawn beside the name. An index out of
// range gives an empty list.
QStringList StudioModelBrowser::rowTexts(int index) const
{
    QStringList texts;
    StudioTap *row = m_rows.value(index);
    if (!row)
        return texts;
    for (auto *name : row->findChildren<DsText *>())
        texts << name->text();
    for (auto *tag : row->findChildren<StudioTag *>())
        texts << tag->props().text;
    return texts;
}

StudioModelBrowser *studioBrowseModels(QWidget *anchor, StudioComposerController &controller)
{
    // The window is looked up before the popover closes and the anchor is not used afterwards, so
    // the anchor may sit inside the popover that goes away.
    QWidget *window = anchor ? anchor->window() : nullptr;
    controller.setPopover(std::nullopt);
    auto *browser = new StudioModelBrowser(window, controller);
    browser->openOn();
    return browser;
}

// ---- Versions.

StudioVersionsDialog::StudioVersionsDialog(QWidget *anchor, StudioComposerController &controller)
    : StudioDialog(anchor, QStringLiteral("Versions"), 560, 440), m_controller(controller)
{
    setObjectName(QStringLiteral("studio-versions"));
    auto *column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    // Added before the early return below, so the dialog has its Close button in each state.
    addAction(studioTextButton(QStringLiteral("Close"), [this] { finish(); }));
    // Without a lineage or a backend there is nothing to watch: the dialog stays in "empty" and no
    // listener is started.
    if (!controller.lineageId() || !controller.backend()) {
        showBody(QStringLiteral("empty"),
             studioDialogEmpty(QStringLiteral("Versions appear once this creative has been generated. Each “Generate again” adds one.")));
        return;
    }
    // Shown before the watch starts, so a result delivered during the watchRuns call replaces the
    // spinner and not the other way round.
    showBody(QStringLiteral("spinner"), studioDialogSpinner());
    // Both callbacks use `this`, so the registration is held as a member alongside the dialog's
    // other state. The list callback may run repeatedly, each time with a full set of runs.
    m_runs = controller.backend()->watchRuns(
        [this](const QList<StudioJob> &runs) { showRuns(runs); },
        [this](const cloud::Error &error) {
            // The detailed message goes to the log while the dialog shows a general line; an error
            // after a successful load replaces the list too.
            qWarning().noquote() << "Studio versions: the runs did not load:" << error.message();
            showBody(QStringLiteral("failed"), studioDialogEmpty(QStringLiteral("Couldn’t load the runs.")));
        },
        120);
}

// Replaces the whole body, and the layout takes over `content`. It empties `m_rows`, so a caller
// that shows rows must set them after this call.
void StudioVersionsDialog::showBody(const QString &state, QWidget *content)
{
    m_state = state;
    m_rows.clear();
    studioClearLayout(body()->layout());
    body()->layout()->addWidget(content);
}

// Joins only the parts the run has, so a missing time or unknown model leaves no stray separator.
// A run with 2 of 4 variants landed reads "3 Mar · 14:05 · Name · 2/4 variants", or just "2/4
// variants" without the other two. The time is local, the month name English.
QString StudioVersionsDialog::detailLine(const StudioJob &run)
{
    QStringList parts;
    if (run.createdAt)
        parts << QLocale(QLocale::English).toString(run.createdAt->toLocalTime(), QStringLiteral("d MMM · HH:mm"));
    if (const std::optional<StudioModel> model = run.model())
        parts << model->name;
    parts << QStringLiteral("%1/%2 variants").arg(run.landed()).arg(run.variants);
    return parts.join(QStringLiteral(" · "));
}

void StudioVersionsDialog::showRuns(const QList<StudioJob> &runs)
{
    // Read at each delivery, so the filter follows the lineage the controller holds at that
    // moment.
    const QString lineage = m_controller.lineageId().value_or(QString());
    QList<StudioJob> versions;
    // A run without a lineage id counts as the start of its own: for lineage "a", both the run
    // with id "a" and later runs whose lineageId is "a" are kept.
    for (const StudioJob &run : runs)
        if (run.lineageId.value_or(run.id) == lineage)
            versions << run;
    if (versions.isEmpty()) {
        showBody(QStringLiteral("empty"), studioDialogEmpty(QStringLiteral("No runs of this creative yet.")));
        return;
    }
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 6, 0);
    rows->setSpacing(0);
    QList<StudioTap *> made;
    // Versions are numbered down from the count: with three runs, row 0 is "Version 3" and row 2
    // "Version 1". Nothing is sorted here, so the numbers rely on the runs arriving newest first.
    const int n = int(versions.size());
    for (int i = 0; i < n; ++i) {
        const StudioJob run = versions[i];
        const bool onStage = run.id == m_controller.runId().value_or(QString());
        // Dividers go between rows only, so n rows get n - 1 of them.
        if (i > 0)
            rows->addWidget(new StudioDivider(list));
        auto *content = new QWidget;
        auto *line = studioRow(content, 12);
        QWidget *art;
        if (const std::optional<StudioJobOutput> cover = run.cover())
            art = new StudioOutputArt(*cover, {.controls = false, .compact = true, .radius = 6});
        else
            art = new Hatch({.stripeWidth = 6, .base = StudioPalette::of(this).sunken});
        // Cover and placeholder get the same fixed size, so the text column starts at the same
        // place in each row.
        art->setFixedSize(52, 52);
        line->addWidget(art);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto *title = studioText(QStringLiteral("Version %1").arg(n - i) + (onStage ? QStringLiteral(" · on stage") : QString()),
                                 [](const StudioPalette &p) { return studioSans(700, p.ink, 13); });
        title->setObjectName(QStringLiteral("studio-version-title"));
        texts->addWidget(title);
        texts->addWidget(studioText(run.prompt, [](const StudioPalette &p) { return studioSans(400, p.inkSoft, 12.5); }));
        texts->addWidget(studioText(detailLine(run), [](const StudioPalette &p) { return studioMono(p.muted, 10.5); }));
        line->addLayout(texts, 1);
        if (!onStage)
            line->addWidget(new StudioGlyph(QStringLiteral("chevron-right"), 14, [](const StudioPalette &p) { return p.muted; }));
        // Stays empty for the run on stage, which also gets no chevron: there is nothing to open.
        std::function<void()> open;
        // Captures the run by copy, since the list it comes from ends with this function.
        if (!onStage)
            open = [this, run] {
                m_controller.openRun(run);
                finish();
            };
        auto *row = new StudioTap(content, {.onTap = open, .radius = 8, .padding = QMargins(8, 10, 8, 10)}, list);
        row->setObjectName(QStringLiteral("studio-version-row"));
        rows->addWidget(row);
        made << row;
    }
    rows->addStretch(1);
    showBody(QStringLiteral("list"), studioScrollArea(list, body()));
    // Must follow showBody, which clears `m_rows`; set earlier, the new rows would be lost.
    m_rows = made;
}

// Gives an empty list outside the "list" state, because showBody drops the rows on each change of
// body.
QStringList StudioVersionsDialog::rowTitles() const
{
    QStringList titles;
    for (StudioTap *row : m_rows)
        if (auto *title = row->findChild<DsText *>(QStringLiteral("studio-version-title")))
            titles << title->text();
    return titles;
}

// A null anchor leaves the dialog without a window to open over. Unlike studioBrowseModels, this
// does not touch the composer's popover.
StudioVersionsDialog *studioShowVersions(QWidget *anchor, StudioComposerController &controller)
{
    auto *dialog = new StudioVersionsDialog(anchor ? anchor->window() : nullptr, controller);
    dialog->openOn();
    return dialog;
}
