/*
 * Shows the studio's runs as a searchable grid and carries out actions on one run or on a picked
 * set. The filter, the query, the picks and the busy flag live in StudioLibraryState: controls
 * change the state, its changed signal calls refresh(), and refresh() brings the track, the body
 * and the selection bar in line with it. The body shows one page at a time: the grid, a spinner or
 * an empty state. Actions that must wait are split in two, a plain method that checks whether they
 * may start and a coroutine that does the waiting. Those coroutines hold a QPointer to the library
 * wherever they use it after a wait, since it may be gone by then.
 */
#include "src/features/studio/library/studio_library.h"

#include "cloud/value_limits.h"
#include "src/widgets/ds/text_limits.h"

#include "src/features/accounts/models/project.h"
#include "src/features/studio/composer/studio_composer_controller.h"
#include "src/features/studio/library/studio_library_delete.h"
#include "src/features/studio/library/studio_tile_art.h"
#include "src/features/studio/publish/add_to_campaigns_dialog.h"
#include "src/features/studio/services/studio_service.h"
#include "src/features/studio/widgets/studio_download.h"
#include "src/features/studio/widgets/studio_marks.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/features/studio/widgets/studio_text.h"
#include "src/features/studio/widgets/studio_track.h"
#include "src/widgets/ds/box_shadow.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

constexpr int kToolbarHeight = 52;

// Dims a control that cannot be used now (the look only).
void dim(QWidget *widget, bool dimmed)
{
    // Removing the effect also deletes it, so the next dimming makes a new one.
    if (!dimmed) {
        widget->setGraphicsEffect(nullptr);
        return;
    }
    // Refreshes dim the same control again and again; an effect already in place is kept.
    if (!widget->graphicsEffect()) {
        auto *effect = new QGraphicsOpacityEffect(widget);
        effect->setOpacity(0.45);
        widget->setGraphicsEffect(effect);
    }
}

// The floating selection bar: rounded, raised, on `surface`.
class SelectionBar : public QWidget {
public:
    explicit SelectionBar(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("studio-library-selection"));
        // The margins shrink contentsRect(), which is the box paintEvent() fills. The ring of 12
        // pixels left around it is where the shadow can be drawn without being clipped by the
        // widget's edge.
        setContentsMargins(kRoom, kRoom, kRoom, kRoom);
        ds::repaintOnThemeChange(this);
    }
    static constexpr int kRoom = 12; // the shadow's room around the bar

protected:
    void paintEvent(QPaintEvent *) override
    {
        const StudioPalette &palette = StudioPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(contentsRect());
        paintBoxShadows(p, box, 12, palette.popoverShadow());
        p.setBrush(palette.surface);
        p.setPen(QPen(palette.divider, 1));
        // Moving the outline in by half a pixel centres the one-pixel pen on whole pixels, so the
        // line stays sharp and inside the box.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

} // namespace

// m_state takes its clock from m_services, because the parameter has already been moved from;
// m_services therefore has to be initialised before m_state. The widgets are built first, then the
// signals are connected, and the stream is opened last.
StudioLibrary::StudioLibrary(StudioComposerController &controller, StudioLibraryServices services, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_services(std::move(services))
    , m_state(new StudioLibraryState(controller.backend(), m_services.clock, this))
    , m_model(new StudioLibraryModel(this))
    , m_art(new StudioTileArt(this))
{
    setObjectName(QStringLiteral("studio-library"));
    ds::repaintOnThemeChange(this);
    auto *column = studioColumn(this);

    // ---- toolbar
    auto *toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("studio-library-toolbar"));
    toolbar->setFixedHeight(kToolbarHeight);
    auto *row = new QHBoxLayout(toolbar);
    // The bottom margin of 1 keeps the controls off the row where paintEvent() draws the dividing
    // line.
    row->setContentsMargins(20, 0, 20, 1);
    row->setSpacing(12);
    m_track = new StudioTrack({}, 28, toolbar);
    m_track->setObjectName(QStringLiteral("studio-library-kinds"));
    m_track->setMinimumWidth(240);
    m_track->setMaximumWidth(340);
    m_track->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The track and the search box share the width 3 to 3 with a stretch of 1, until their maximum
    // widths stop them and the rest goes to the stretch.
    row->addWidget(m_track, 3);

    m_search = new QLineEdit;
    text_limits::limit(m_search, cloud::limits::kMaxSearchText);
    m_search->setFrame(false);
    m_search->setPlaceholderText(QStringLiteral("Search prompts"));
    m_search->setObjectName(QStringLiteral("studio-library-search"));
    m_search->setClearButtonEnabled(false);
    // The left padding of 30 keeps the text clear of the search glyph, which starts at 10 and is
    // 14 in size, so it ends at 24.
    auto *searchBox = new StudioFieldBox(m_search, {.padding = QMargins(30, 5, 10, 5)}, toolbar);
    auto *glyph = new StudioGlyph(QStringLiteral("search"), 14, [](const StudioPalette &p) { return p.muted; }, searchBox);
    glyph->move(10, 8);
    searchBox->setFixedHeight(32);
    searchBox->setMinimumWidth(120);
    searchBox->setMaximumWidth(320);
    row->addWidget(searchBox, 3);
    row->addStretch(1);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) { m_state->setQuery(text); });

    // The label and the handler given here are starting values; refresh() replaces both according
    // to the state.
    m_select = new StudioOutlineButton({.label = QStringLiteral("Select"),
                                        .onTap = [this] { m_state->setSelecting(!m_state->selecting()); },
                                        .tooltip = QStringLiteral("Select several creatives to add to campaigns or delete")},
                                       toolbar);
    m_select->setObjectName(QStringLiteral("studio-library-select"));
    row->addWidget(m_select);
    // A draft kept aside under an open run is what "New creative" brings back.
    auto *create = new StudioInkButton({.label = QStringLiteral("New creative"), .icon = QStringLiteral("plus"),
                                        .onTap = [this] { newCreative(); }, .height = 30,
                                        .tooltip = controller.draftAside() ? QStringLiteral("Back to the draft you were writing") : QString()},
                                       toolbar);
    create->setObjectName(QStringLiteral("studio-library-new"));
    row->addWidget(create);
    column->addWidget(toolbar);

    // ---- body
    m_body = new QWidget(this);
    // Holds the grid and the spinner from the start; an empty state is added by refreshBody() when
    // one is first needed.
    m_pages = new QStackedLayout(m_body);
    m_pages->setContentsMargins(0, 0, 0, 0);
    m_grid = new StudioLibraryGrid(*m_model, *m_art, m_body);
    m_grid->setLive(controller.backend() != nullptr);
    m_grid->setBoardAvailable(bool(m_services.placementBoard));
    m_spinner = new QWidget(m_body);
    auto *spinnerColumn = new QVBoxLayout(m_spinner);
    spinnerColumn->addStretch(1);
    auto *spinner = new StudioSpinner(18, m_spinner);
    spinner->setObjectName(QStringLiteral("studio-library-spinner"));
    spinnerColumn->addWidget(spinner, 0, Qt::AlignCenter);
    spinnerColumn->addStretch(1);
    m_pages->addWidget(m_grid);
    m_pages->addWidget(m_spinner);
    column->addWidget(m_body, 1);

    // The grid only reports what was asked for. Opening goes to the controller, picking and
    // loading more go to the state, and the actions on a run go through act().
    connect(m_grid, &StudioLibraryGrid::openRequested, this, [this](const StudioJob &run) { m_controller.openRun(run); });
    connect(m_grid, &StudioLibraryGrid::pickRequested, this, [this](const StudioJob &run) { m_state->togglePick(run); });
    connect(m_grid, &StudioLibraryGrid::actionRequested, this, &StudioLibrary::act);
    connect(m_grid, &StudioLibraryGrid::loadMoreRequested, m_state, &StudioLibraryState::loadMore);

    // ---- selection bar
    m_bar = new SelectionBar(m_body);
    auto *barRow = new QHBoxLayout(m_bar);
    barRow->setContentsMargins(SelectionBar::kRoom + 16, SelectionBar::kRoom + 8, SelectionBar::kRoom + 8, SelectionBar::kRoom + 8);
    barRow->setSpacing(10);
    m_count = studioText(QString(), [](const StudioPalette &p) { return studioSans(600, p.ink, 13); }, m_bar);
    m_count->setObjectName(QStringLiteral("studio-library-count"));
    // Keeps a short count such as \"1 selected\" from shrinking the bar.
    m_count->setMinimumWidth(110);
    barRow->addWidget(m_count);
    auto *selectAllText = studioText(QStringLiteral("Select all"), [](const StudioPalette &p) { return studioSans(600, p.accent, 12.5); });
    selectAllText->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_selectAll = new StudioTap(selectAllText, {.onTap = [this] { m_state->selectAll(); }, .radius = 6,
                                                .padding = QMargins(6, 0, 6, 0), .height = 30},
                                m_bar);
    m_selectAll->setObjectName(QStringLiteral("studio-library-select-all"));
    m_selectAll->setAccessibleName(QStringLiteral("Select all"));
    barRow->addWidget(m_selectAll);
    barRow->addSpacing(8);
    // Built without a handler, as is the add button below; refreshBar() supplies one when the
    // picks allow the action.
    m_delete = new StudioOutlineButton({.label = QStringLiteral("Delete"), .icon = QStringLiteral("trash-2")}, m_bar);
    m_delete->setObjectName(QStringLiteral("studio-library-delete"));
    barRow->addWidget(m_delete);
    m_add = new StudioInkButton({.label = QStringLiteral("Add to campaigns"), .icon = QStringLiteral("megaphone"), .height = 30}, m_bar);
    m_add->setObjectName(QStringLiteral("studio-library-add"));
    barRow->addWidget(m_add);
    m_done = new StudioTap(new StudioGlyph(QStringLiteral("x"), 16, [](const StudioPalette &p) { return p.inkSoft; }),
                           {.onTap = [this] { m_state->setSelecting(false); }, .radius = 8, .padding = QMargins(7, 7, 7, 7),
                            .height = 30, .width = 30, .tooltip = QStringLiteral("Done")},
                           m_bar);
    m_done->setObjectName(QStringLiteral("studio-library-done"));
    m_done->setAccessibleName(QStringLiteral("Done"));
    barRow->addWidget(m_done);
    m_bar->hide();

    connect(m_state, &StudioLibraryState::changed, this, &StudioLibrary::refresh);
    connect(&controller, &StudioComposerController::changed, this, [this] {
        // The surroundings changed: a library still without a stream opens one when it can.
        m_state->open();
    });
    // Opened after the connections above, so a change it announces is not missed. The refresh()
    // that follows fills the widgets even if nothing was announced.
    m_state->open();
    refresh();
}

StudioLibrary::~StudioLibrary() = default;

QString StudioLibrary::emptyTitle() const
{
    // m_emptyTitle stays set after the grid comes back, because the old empty page is kept in the
    // stack. The page now showing therefore decides whether the title counts.
    return m_pages->currentWidget() == m_empty ? m_emptyTitle : QString();
}

QString StudioLibrary::selectionCount() const
{
    return m_count->text();
}

bool StudioLibrary::deleteEnabled() const
{
    // refreshBar() expresses \"disabled\" by taking the handler away, so having one is the test.
    return m_delete->hasTap();
}

void StudioLibrary::refresh()
{
    // The segments are rebuilt on each refresh, since the selected mark is part of them and
    // follows the state's filter.
    QList<StudioTrackSegment> segments;
    for (const StudioLibraryFilter filter : allStudioLibraryFilters())
        segments.append({.selected = filter == m_state->filter(), .label = label(filter),
                         .onTap = [this, filter] { m_state->setFilter(filter); }});
    m_track->setSegments(segments);
    m_select->setLabel(m_state->selecting() ? QStringLiteral("Cancel") : QStringLiteral("Select"));
    // Without a stream there are no runs to pick, so the button loses its handler and is dimmed to
    // match.
    m_select->setOnTap(m_state->hasStream() ? std::function<void()>([this] { m_state->setSelecting(!m_state->selecting()); })
                                            : std::function<void()>());
    dim(m_select, !m_state->hasStream());
    // The body goes before the bar: a page just created would lie above the bar, and refreshBar()
    // ends by raising the bar again.
    refreshBody();
    refreshBar();
}

// Builds a whole new page and leaves it to the caller to add it to the stack. The stretches at the
// top and bottom keep the content centred vertically; an empty message leaves out its line and the
// spacing before it.
QWidget *StudioLibrary::emptyState(const QString &icon, const QString &title, const QString &message, bool newCreative)
{
    auto *box = new QWidget(m_body);
    box->setObjectName(QStringLiteral("studio-library-empty"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(new StudioGlyph(icon, 32, [](const StudioPalette &p) { return p.muted; }, box), 0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto *heading = studioText(title, [](const StudioPalette &p) { return studioSans(700, p.ink, 15); }, box);
    heading->setAlignment(Qt::AlignHCenter);
    heading->setObjectName(QStringLiteral("studio-library-empty-title"));
    column->addWidget(heading, 0, Qt::AlignHCenter);
    if (!message.isEmpty()) {
        column->addSpacing(6);
        auto *text = studioText(message, [](const StudioPalette &p) { return studioSans(400, p.inkSoft, 13, {.height = 1.5}); }, box, 4);
        text->setAlignment(Qt::AlignHCenter);
        text->setMaximumWidth(380);
        text->setObjectName(QStringLiteral("studio-library-empty-message"));
        column->addWidget(text, 0, Qt::AlignHCenter);
    }
    // The flag has the same name as the method and hides it here, which is why the handler calls
    // the method through `this`.
    if (newCreative) {
        column->addSpacing(16);
        auto *button = new StudioOutlineButton({.label = QStringLiteral("New creative"), .icon = QStringLiteral("plus"),
                                                .onTap = [this] { this->newCreative(); }},
                                               box);
        button->setObjectName(QStringLiteral("studio-library-empty-new"));
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return box;
}

// Settles on one page, then updates the grid only if the grid is that page. The order of the tests
// matters: a missing stream comes before a failed one, and whether runs have arrived at all is
// settled before asking whether there are any, because the later tests read through that value.
void StudioLibrary::refreshBody()
{
    // Which empty state, if any: its key says whether the shown one can stay.
    QString key, icon, title, message;
    bool newCreative = false;
    const QList<StudioJob> shown = m_state->shown();
    if (!m_state->hasStream()) {
        key = QStringLiteral("offline");
        icon = QStringLiteral("cloud-off");
        title = QStringLiteral("The library needs a connection");
        message = QStringLiteral("Runs are stored with your organisation. Sign in to see them.");
    } else if (m_state->failed()) {
        key = QStringLiteral("failed");
        icon = QStringLiteral("circle-alert");
        title = QStringLiteral("Couldn’t load the library");
        message = QStringLiteral("The runs could not be read. Try again in a moment.");
    } else if (!m_state->runs()) {
        // The runs have not arrived yet. The last empty state and its key are left alone, so the
        // same one can be shown again without being rebuilt.
        m_pages->setCurrentWidget(m_spinner);
        return;
    } else if (m_state->runs()->isEmpty()) {
        key = QStringLiteral("empty");
        icon = QStringLiteral("images");
        title = QStringLiteral("No creatives yet");
        message = QStringLiteral("Everything you generate for this client is kept here.");
        newCreative = true;
    } else if (shown.isEmpty()) {
        // There are runs, but the filter and the search leave none of them, so the advice is to
        // change those and no \"New creative\" button is offered.
        key = QStringLiteral("nothing");
        icon = QStringLiteral("search-x");
        title = QStringLiteral("Nothing matches");
        message = QStringLiteral("Try another filter or search.");
    }
    if (!key.isEmpty()) {
        // The same key means the same texts, so repeated refreshes keep the page as it is instead
        // of replacing its widgets each time.
        if (key != m_emptyKey || !m_empty) {
            if (m_empty) {
                m_pages->removeWidget(m_empty);
                // Deleted later and not at once, because this refresh may have been started by the
                // button inside that very page.
                m_empty->deleteLater();
            }
            m_empty = emptyState(icon, title, message, newCreative);
            m_pages->addWidget(m_empty);
            m_emptyKey = key;
            m_emptyTitle = title;
        }
        m_pages->setCurrentWidget(m_empty);
        return;
    }

    // What the sections depend on, besides the selection. The date is included because sections
    // are built relative to now: a refresh after midnight rebuilds them even though the runs, the
    // filter and the query are the same.
    const Shown now{m_state->revision(), int(m_state->filter()), m_state->query(), m_state->now().date()};
    QSet<QString> picked;
    for (const StudioJob &run : m_state->picked())
        picked.insert(run.id);
    // An empty model is filled in any case, which covers the first time the grid is shown.
    if (!(now == m_shown) || m_model->rowCount() == 0) {
        m_shown = now;
        m_model->setSections(studioLibrarySections(shown, m_state->now(), QLocale()), m_state->selecting(), picked);
    } else if (m_model->selecting() != m_state->selecting()) {
        // The space under the grid follows the selection mode.
        m_model->setSections(studioLibrarySections(shown, m_state->now(), QLocale()), m_state->selecting(), picked);
    } else {
        // Ticking one more run changes nothing in `now`, so the picks are updated and the sections
        // stay as they are.
        m_model->setPicks(m_state->selecting(), picked);
    }
    m_grid->setMayHaveMore(m_state->mayHaveMore());
    m_pages->setCurrentWidget(m_grid);
}

// Outside selection mode the bar is just hidden and its contents are left as they were; they are
// brought up to date when it is next shown.
void StudioLibrary::refreshBar()
{
    const bool selecting = m_state->selecting();
    m_bar->setVisible(selecting);
    if (!selecting)
        return;
    // n counts the picked runs and k the creatives that can be added from them. With 3 picked and
    // 2 addable, the count reads \"3 selected\", the button \"Add 2 to campaigns\", and the
    // tooltip says that 1 is left out. With k at 0 or 1 the label carries no number.
    const int n = int(m_state->picked().size());
    const int k = int(m_state->addable().size());
    const bool busy = m_state->busy();
    m_count->setText(n == 0 ? QStringLiteral("Select creatives") : QStringLiteral("%1 selected").arg(n));
    // Deleting needs at least one pick and no deletion already running, while adding depends on k.
    const bool canDelete = n > 0 && !busy;
    m_delete->setOnTap(canDelete ? std::function<void()>([this] { deletePicked(); }) : std::function<void()>());
    dim(m_delete, !canDelete);
    // Starts from the current props so that the icon and the height survive; the label, busy flag,
    // handler and tooltip are then replaced.
    StudioInkButton::Props add = m_add->props();
    add.label = k < 2 ? QStringLiteral("Add to campaigns") : QStringLiteral("Add %1 to campaigns").arg(k);
    add.busy = busy;
    add.onTap = k > 0 ? std::function<void()>([this] { addPicked(); }) : std::function<void()>();
    add.tooltip = n > k ? QStringLiteral("%1 selected run(s) have no finished variant and are left out").arg(n - k) : QString();
    m_add->setProps(add);
    // The texts above change the bar's width, so it has to be centred again.
    placeBar();
}

void StudioLibrary::placeBar()
{
    // refreshBar() makes the bar visible before calling this; a resize while it is hidden has
    // nothing to place.
    if (!m_bar->isVisible())
        return;
    m_bar->adjustSize();
    // Limited to the body's width, so on a narrow window the centred position does not go below
    // zero.
    const QSize size = m_bar->sizeHint().boundedTo(QSize(m_body->width(), 200));
    const int room = SelectionBar::kRoom;
    // Puts the painted box, not the widget, 16 pixels above the bottom, by pushing the widget down
    // by its shadow room. In a body of 800 by 600 a bar of 400 by 64 lands at x 200 and y 532; the
    // widget ends at 596 and the box inside it at 584.
    m_bar->setGeometry((m_body->width() - size.width()) / 2, m_body->height() - 16 - size.height() + room, size.width(), size.height());
    m_bar->raise();
}

void StudioLibrary::paintEvent(QPaintEvent *)
{
    const StudioPalette &palette = StudioPalette::of(this);
    QPainter p(this);
    p.fillRect(rect(), palette.stageFill);
    // One pixel high at y 51, the last row of the toolbar's 52.
    p.fillRect(QRect(0, kToolbarHeight - 1, width(), 1), palette.line);
}

void StudioLibrary::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout moves the bar, so each resize has to place it again.
    placeBar();
}

// ---- actions ----------------------------------------------------------------------------------

AddToCampaignsServices StudioLibrary::publishingFor() const
{
    // Works on a copy of the shared publishing services and fills in what belongs to the current
    // project and composer. The project id is empty without a backend, but both callers check for
    // one first.
    AddToCampaignsServices services = m_services.publishing;
    services.projectId = m_controller.backend() ? m_controller.backend()->projectId() : QString();
    services.cta = m_controller.cta;
    services.logoUrl.reset();
    return services;
}

// Checks again what refreshBar() checked when it enabled the button, since the state may have
// moved on between the two.
void StudioLibrary::addPicked()
{
    const QList<StudioAdCreative> creatives = m_state->addable();
    if (creatives.isEmpty() || !m_controller.backend() || m_state->busy())
        return;
    runAddPicked(creatives);
}

// The creatives are taken by value so that the coroutine owns them across the wait, whatever
// happens to the picks meanwhile.
QCoro::Task<> StudioLibrary::runAddPicked(QList<StudioAdCreative> creatives)
{
    QPointer<StudioLibrary> self(this);
    auto wizard = addStudioCreativesToCampaigns(this, publishingFor(), std::move(creatives));
    co_await std::move(wizard);
    // The wizard's outcome is not looked at: the picks are cleared when it ends, also if nothing
    // was added.
    if (self)
        m_state->clearPicks();
}

void StudioLibrary::newCreative()
{
    // With no draft to lose there is no question to ask.
    if (!m_controller.holdsDraft()) {
        m_controller.newCreative();
        return;
    }
    runNewCreative();
}

QCoro::Task<> StudioLibrary::runNewCreative()
{
    QPointer<StudioLibrary> self(this);
    StudioConfirmTexts question{QStringLiteral("studio-discard"), QStringLiteral("Discard this draft?"),
                                QStringLiteral("Its prompt, text overlay, references and start frame are cleared. "
                                               "Your generated creatives stay in the library."),
                                QStringLiteral("Keep"), QStringLiteral("Discard")};
    auto asking = studioConfirm(this, std::move(question));
    const bool discard = co_await std::move(asking);
    // The library goes with the page; while it is here, so is the controller.
    if (self && discard)
        m_controller.newCreative();
}

void StudioLibrary::deletePicked()
{
    if (m_state->picked().isEmpty() || m_state->busy() || !m_controller.backend())
        return;
    runDeletePicked(m_state->picked());
}

// Takes its own copy of the picked runs, so what is deleted is exactly what the user was asked
// about, even if the selection changes while the question is open.
QCoro::Task<> StudioLibrary::runDeletePicked(QList<StudioJob> runs)
{
    QPointer<StudioLibrary> self(this);
    auto asking = studioConfirmDelete(this, runs);
    const bool confirmed = co_await std::move(asking);
    // The backend was there before the question, but may have gone while it was open, so it is
    // checked again.
    if (!self || !confirmed || !m_controller.backend())
        co_return;
    // Set after the confirmation, not before, so a cancelled question leaves the bar usable. From
    // here refreshBar() withholds Delete, and addPicked() and deletePicked() refuse to start.
    m_state->setBusy(true);
    auto deleting = studioDeleteRuns(this, m_controller.sharedBackend(), runs, m_services.notice);
    const QSet<QString> failed = co_await std::move(deleting);
    // The state gets the ids that could not be deleted and settles the selection from them.
    if (self)
        m_state->finishDeletion(failed);
}

// The counterpart of runDeletePicked() for the action on a single run. It leaves the busy flag and
// the picks untouched, so a selection in progress is not disturbed.
QCoro::Task<> StudioLibrary::runDeleteOne(StudioJob run)
{
    QPointer<StudioLibrary> self(this);
    const QList<StudioJob> runs{run};
    auto asking = studioConfirmDelete(this, runs);
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed || !m_controller.backend())
        co_return;
    auto deleting = studioDeleteRuns(this, m_controller.sharedBackend(), runs, m_services.notice);
    // Nothing of the library is used after this wait, so `self` is not checked again.
    co_await std::move(deleting);
}

void StudioLibrary::act(const StudioJob &run, StudioRunAction action)
{
    switch (action) {
    case StudioRunAction::open: m_controller.openRun(run); return;
    case StudioRunAction::add: addToCampaign(run); return;
    case StudioRunAction::board:
        // The board is an optional service and needs a cover to work with; without either the
        // action does nothing.
        if (m_services.placementBoard && run.cover())
            m_services.placementBoard(this, m_controller, run);
        return;
    case StudioRunAction::download: download(run); return;
    case StudioRunAction::remove:
        // A run still in progress is not deleted from here; the request is ignored.
        if (!run.running())
            runDeleteOne(run);
        return;
    }
}

void StudioLibrary::addToCampaign(const StudioJob &run)
{
    const std::optional<StudioJobOutput> cover = run.cover();
    // A run without a cover has no image to place in a campaign, and publishing needs the
    // backend's project.
    if (!cover || !m_controller.backend())
        return;
    // Not awaited: the wizard lives on its own until it is closed.
    addStudioCreativeToCampaigns(this, publishingFor(), run, studioLayerOf(run), *cover);
}

void StudioLibrary::download(const StudioJob &run)
{
    const std::optional<StudioJobOutput> cover = run.cover();
    const QString url = cover ? studioCoverAddress(*cover) : QString();
    // Covers both a run without a cover and a cover without an address. Past this point the cover
    // is known to exist, so the lines below may read it directly.
    if (url.isEmpty())
        return;
    // Decides both the file name and the type. A composite at index 0 is named from
    // \"creative-v1-with-text\" as a JPEG; a plain image at index 2 from \"creative-v3\" with its
    // own content type, or an empty one if none is recorded.
    const bool composite = cover->compositeUrl.has_value();
    const QString stem = QStringLiteral("creative-v%1%2").arg(cover->index + 1).arg(composite ? QStringLiteral("-with-text") : QString());
    studioDownload(this, url, studioDownloadName(stem, composite ? QStringLiteral("image/jpeg") : cover->contentType.value_or(QString())),
                   m_services.notice);
}

// Wraps the library as a factory for whoever builds the page. The services are captured by value,
// so the returned function can be kept and called more than once, each call giving a new library
// with its own copy. The project argument is not used, as the library reads its project from the
// controller's backend.
std::function<QWidget *(StudioComposerController &, const Project &, QWidget *)> studioLibraryPart(StudioLibraryServices services)
{
    return [services](StudioComposerController &controller, const Project &, QWidget *parent) -> QWidget * {
        return new StudioLibrary(controller, services, parent);
    };
}
