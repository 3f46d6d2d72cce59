/*
 * Lets the user pick a finished studio output for an ad and hands back a prepared file.
 * StudioCreativeLibrary::pick wraps the service in two callbacks, one that streams runs and one
 * that builds the file, and waits on StudioPickerDialog::ask. Each delivery of runs goes through
 * rebuildGrid, which makes tiles; a tap on a tile goes to select, which stores the job, output,
 * cut and burn-in choice that rebuildSide and syncActions then draw. use() awaits the build
 * callback with those values, stores the result and closes. m_preparing is the shared lock: while
 * it is set, taps and setters do nothing.
 */
#include "src/features/studio/publish/studio_creative_library.h"

#include "src/core/async/signal_or_gone.h"
#include "src/features/studio/models/studio_read.h"
#include "src/features/studio/publish/studio_creative_options.h"
#include "src/features/studio/widgets/studio_marks.h"
#include "src/features/studio/widgets/studio_output_art.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/features/studio/widgets/studio_text.h"
#include "src/features/studio/widgets/studio_video_player.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// kWidth and kHeight are handed to StudioDialog. TileGrid's size hint takes what the side column
// and the gap leave of the width: 860 - 280 - 16 = 564.
constexpr int kWidth = 860;
constexpr int kHeight = 520;
constexpr int kSide = 280;
constexpr int kSideGap = 16;
constexpr int kTileGap = 8;
constexpr int kMaxTile = 150;
// In a window too small for the dialog, the body keeps the options column and room for one
// tile's worth of grid.
constexpr QSize kSmallestBody(kSide + kSideGap + 120, 300);

const QString kPickFailed = QStringLiteral("Couldn\u2019t prepare this creative. Try again in a moment.");
// What follows "Couldn’t load Studio: " when the runs' stream fails: a sentence the user reads;
// the store's own text goes to the log.
const QString kRunsFailed = QStringLiteral("your creatives did not arrive. Try again in a moment.");

// A tile's art: a video shows its first picture and only the chosen tile plays.
StudioOutputArt::Props tileArtProps(bool selected)
{
    // The TileFace constructor and syncTiles both use this, so a tile built as selected and one
    // selected later get the same props.
    return {.autoplay = false, .controls = true, .compact = true, .radius = 8, .held = !selected};
}

// What a tile shows: the grid is laid out again only when these change.
QString tileKey(const StudioJob &run, const StudioJobOutput &output)
{
    // Uses count by number because the tag shows just the number, and the prompt counts because it
    // is the tooltip. Anything new that a tile draws belongs in this key, or an update that
    // changes nothing else would leave the old picture on screen.
    return run.id + u'#' + QString::number(output.index) + u'#' + output.url.value_or(QString()) + u'#'
        + QString::number(output.usedIn.size()) + u'#' + run.prompt;
}

// A tile's face at any square size: the art, the "USED n×" tag at its lower left and the ring.
class TileFace : public QWidget {
public:
    TileFace(const StudioJobOutput &output, bool selected)
    {
        // In Qt this also covers the child widgets, so a click on the art, the tag or the ring
        // reaches the StudioTap around the face.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // A video tile shows its first picture; the chosen one plays.
        m_art = new StudioOutputArt(output, tileArtProps(selected), this);
        if (!output.usedIn.isEmpty()) {
            m_tag = new StudioTag({.text = QStringLiteral("USED %1\u00D7").arg(output.usedIn.size()), .fontSize = 9, .weight = 700}, this);
            // The tag sits in no layout, so it needs its size before resizeEvent places it by its
            // height: a tag 16 high in a tile 135 high lands at y = 135 - 16 - 6 = 113.
            m_tag->adjustSize();
        }
        ring = new StudioTileRing(selected, this);
    }
    StudioTileRing *ring = nullptr;

    StudioOutputArt *art() const { return m_art; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        m_art->setGeometry(rect());
        if (m_tag)
            m_tag->move(6, height() - m_tag->height() - 6);
        ring->setGeometry(rect());
        // The ring covers the same rectangle as the art, so it has to stay on top to be seen.
        ring->raise();
    }

private:
    StudioOutputArt *m_art = nullptr;
    QWidget *m_tag = nullptr;
};

// Square tiles filling the width in as many columns as keep them at most kMaxTile wide,
// kTileGap apart both ways.
class TileGrid : public QWidget {
public:
    TileGrid()
    {
        // The grid has no layout object: heightForWidth tells the scroll area how tall it must be,
        // and resizeEvent places the tiles. Both use columnsFor and tileSideFor, and they must
        // agree or the last row is cut off.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void add(QWidget *tile)
    {
        // The grid becomes the owner, so deleting it deletes its tiles. Nothing is placed here;
        // that waits for the next resize, which is why rebuildGrid adds every tile before the grid
        // goes on screen.
        tile->setParent(this);
        m_tiles << tile;
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const int columns = StudioPickerDialog::columnsFor(width);
        // Rounds up, so a part-filled row counts: 10 tiles at width 564 have 4 columns, (10 + 3) /
        // 4 = 3 rows and a height of 3 * 135 + 2 * 8 = 421. With no tiles this gives 0 rows, and
        // the height is 0 instead of a negative gap.
        const int rows = (int(m_tiles.size()) + columns - 1) / columns;
        return rows == 0 ? 0 : rows * StudioPickerDialog::tileSideFor(width) + (rows - 1) * kTileGap;
    }
    QSize sizeHint() const override { return QSize(kWidth - kSide - kSideGap, heightForWidth(kWidth - kSide - kSideGap)); }
    QSize minimumSizeHint() const override { return QSize(60, 0); }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const int columns = StudioPickerDialog::columnsFor(width());
        const int side = StudioPickerDialog::tileSideFor(width());
        // Tiles run left to right, then down. At width 564 the step is 135 + 8 = 143, so tile 5 is
        // in column 1 of row 1, at (143, 143).
        for (int i = 0; i < m_tiles.size(); ++i)
            m_tiles.at(i)->setGeometry((i % columns) * (side + kTileGap), (i / columns) * (side + kTileGap), side, side);
    }

private:
    QList<QWidget *> m_tiles;
};

} // namespace

// ------------------------------------------------------------------ the dialog

StudioPickerDialog::StudioPickerDialog(QWidget *anchor, Options options)
    : StudioDialog(anchor, QStringLiteral("Choose from Studio \u00B7 ") + label(options.platform), kWidth, kHeight)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("studio-picker"));
    letBodyShrinkTo(kSmallestBody);
    auto *row = studioRow(body(), kSideGap);
    // m_grid and m_side stay for the dialog's life; rebuildGrid and rebuildSide empty and refill
    // their layouts. The grid takes the stretch, while the side keeps its fixed width and scrolls
    // on its own.
    m_grid = new QWidget;
    studioColumn(m_grid);
    row->addWidget(m_grid, 1);
    auto *sideBox = new QWidget;
    sideBox->setFixedWidth(kSide);
    studioColumn(sideBox);
    m_side = new QWidget;
    studioColumn(m_side, 10);
    sideBox->layout()->addWidget(studioScrollArea(m_side));
    row->addWidget(sideBox);

    m_cancel = studioTextButton(QStringLiteral("Cancel"), [this] { finish(); });
    m_cancel->setObjectName(QStringLiteral("studio-picker-cancel"));
    addAction(m_cancel);
    m_use = new StudioInkButton({.label = QStringLiteral("Use this creative")});
    m_use->setObjectName(QStringLiteral("studio-picker-use"));
    addAction(m_use);

    // The runs stream lives as long as the dialog: runs that finish meanwhile appear.
    if (m_options.watchRuns) {
        // Started after the grid, the side column and the buttons exist, since the handlers call
        // rebuildGrid. They capture this without a guard, so the registration is a member and must
        // not be kept anywhere that outlives the dialog.
        m_runsStream = m_options.watchRuns(
            [this](const QList<StudioJob> &runs) {
                m_runs = runs;
                m_runsError.reset();
                rebuildGrid();
            },
            [this](const cloud::Error &error) {
                qWarning().noquote() << "Studio picker: the runs did not load:" << error.code() << error.message();
                // m_runs keeps its last value, but rebuildGrid looks at the error first, so the
                // message replaces the tiles until a later delivery clears it.
                m_runsError = kRunsFailed;
                rebuildGrid();
            });
    }
    rebuildGrid();
    rebuildSide();
    syncActions();
}

StudioPickerDialog::~StudioPickerDialog() = default;

QCoro::Task<std::optional<StudioCreativePick>> StudioPickerDialog::ask(QWidget *anchor, Options options)
{
    // Held through a QPointer because the dialog can be deleted while this coroutine is suspended;
    // it is tested again after opening and after the wait.
    QPointer<StudioPickerDialog> dialog = new StudioPickerDialog(anchor, std::move(options));
    dialog->openOn(dialog->m_use);
    // A dialog that has already closed is not waited for, as its closed signal may have passed.
    if (dialog && dialog->isOpen()) {
        auto closed = signalOrGone(dialog.data(), &ModalOverlay::closed);
        co_await closed;
    }
    if (!dialog)
        co_return std::nullopt;
    // use() alone sets the result, so a cancelled or dismissed dialog returns an empty optional
    // here.
    co_return dialog->result();
}

StudioTextLayer StudioPickerDialog::layerOf(const StudioJob &run)
{
    // A missing "copy" gives an invalid variant, which fails this test like any other value that
    // is not a map. Such runs get the empty layer without a log line; a map that does not parse is
    // logged and then treated the same, so a bad brief costs the burn-in and not the pick.
    if (run.brief.value(QStringLiteral("copy")).metaType().id() != QMetaType::QVariantMap)
        return StudioTextLayer{};
    try {
        return StudioTextLayer::fromBrief(run.brief);
    } catch (const StudioReadError &e) {
        qInfo().noquote() << "Studio picker: a run's text layer does not read:" << e.what();
        return StudioTextLayer{};
    }
}

bool StudioPickerDialog::isVideoRun(const StudioJob &run)
{
    // A run without a mode counts as an image run.
    return run.mode && isVideoMode(*run.mode);
}

// Shows the first state that applies: failed, spinner, empty, grid. When a grid is already up and
// the new runs give the same tiles in the same order, the widgets stay and just their data is
// replaced.
void StudioPickerDialog::rebuildGrid()
{
    // The same tiles as shown: they are kept (with the scroll position and the playing preview)
    // and take the runs' new values.
    if (!m_runsError && m_runs && m_gridState == QLatin1String("grid")) {
        // This filter has to match the one in the building loop below, because the two lists are
        // compared index by index.
        QList<std::pair<StudioJob, StudioJobOutput>> fresh;
        for (const StudioJob &run : std::as_const(*m_runs))
            if (isVideoRun(run) == m_options.video)
                for (const StudioJobOutput &output : run.outputs)
                    if (output.succeeded())
                        fresh.append({run, output});
        bool same = fresh.size() == m_tiles.size();
        // With different sizes same starts false and the loop is not entered, so neither list is
        // read past its end.
        for (int i = 0; same && i < fresh.size(); ++i)
            same = tileKey(fresh.at(i).first, fresh.at(i).second) == tileKey(m_tiles.at(i).run, m_tiles.at(i).output);
        if (same) {
            for (int i = 0; i < fresh.size(); ++i) {
                m_tiles[i].run = fresh.at(i).first;
                m_tiles[i].output = fresh.at(i).second;
            }
            // The taps hold copies of run and output, so they are set again to carry the new
            // values.
            syncTiles();
            return;
        }
    }
    // Read before the layout is cleared, because the old scroll area goes with it.
    int scrolled = 0;
    if (auto *scroll = m_grid->findChild<QScrollArea *>())
        scrolled = scroll->verticalScrollBar()->value();
    studioClearLayout(m_grid->layout());
    // The entries point at widgets that were just removed from the grid, so they must go in the
    // same step.
    m_tiles.clear();
    m_gridText.clear();
    const auto message = [this](const QString &state, const QString &text) {
        m_gridState = state;
        m_gridText = text;
        m_grid->layout()->addWidget(studioDialogEmpty(text));
    };
    if (m_runsError)
        return message(QStringLiteral("failed"), QStringLiteral("Couldn\u2019t load Studio: ") + *m_runsError);
    if (!m_runs) {
        m_gridState = QStringLiteral("spinner");
        m_grid->layout()->addWidget(studioDialogSpinner());
        return;
    }
    auto *content = new TileGrid;
    for (const StudioJob &run : std::as_const(*m_runs)) {
        if (isVideoRun(run) != m_options.video)
            continue;
        for (const StudioJobOutput &output : run.outputs) {
            if (!output.succeeded())
                continue;
            // The selection lives in m_job and m_output, not in the tile, so a rebuilt grid comes
            // up with the picked tile still ringed.
            auto *face = new TileFace(output, isSelected(run, output));
            auto *tap = new StudioTap(face, {.radius = 8, .tooltip = run.prompt});
            tap->setObjectName(QStringLiteral("studio-picker-tile"));
            content->add(tap);
            m_tiles << Tile{run, output, tap, face->ring, face->art()};
        }
    }
    if (m_tiles.isEmpty()) {
        // The grid has no parent yet, so nothing else would delete it.
        delete content;
        return message(QStringLiteral("empty"), QStringLiteral("No finished ") + (m_options.video ? QStringLiteral("videos") : QStringLiteral("images"))
                                                    + QStringLiteral(" in Studio for this client yet."));
    }
    m_gridState = QStringLiteral("grid");
    QScrollArea *scroll = studioScrollArea(content);
    m_grid->layout()->addWidget(scroll);
    // New tiles have no tap handler until this call.
    syncTiles();
    // The timer is bound to the scroll area, so if another rebuild deletes it first, the call is
    // dropped.
    if (scrolled > 0) {
        // Where the user was, once the new grid has its height.
        QTimer::singleShot(0, scroll, [scroll, scrolled] { scroll->verticalScrollBar()->setValue(scrolled); });
    }
}

int StudioPickerDialog::columnsFor(int width)
{
    // This is (width + 8) / 158 rounded up, each column being a tile of 150 and its gap of 8.
    // Width 564 gives 729 / 158 = 4 columns; width 150 gives 1 and width 151 gives 2. The floor of
    // 1 keeps the callers from dividing by zero.
    return std::max(1, (width + kTileGap + kMaxTile + kTileGap - 1) / (kMaxTile + kTileGap));
}

int StudioPickerDialog::tileSideFor(int width)
{
    const int columns = columnsFor(width);
    // The gaps come off first: (564 - 3 * 8) / 4 = 135. Integer division can leave a few pixels
    // free at the right, fewer than there are columns.
    return std::max(1, (width - (columns - 1) * kTileGap) / columns);
}

// The rings and taps follow the selection in place, so the grid keeps its scroll position.
void StudioPickerDialog::syncTiles()
{
    for (const Tile &tile : std::as_const(m_tiles)) {
        const bool selected = isSelected(tile.run, tile.output);
        tile.ring->setSelected(selected);
        tile.art->setProps(tileArtProps(selected));
        const StudioJob run = tile.run;
        const StudioJobOutput output = tile.output;
        // The closure owns its copies because m_tiles may be replaced before the tap. While a pick
        // is being prepared the handler is empty, also for tiles built from runs that arrive
        // meanwhile.
        tile.tap->setOnTap(m_preparing ? std::function<void()>() : std::function<void()>([this, run, output] { select(run, output); }));
    }
}

bool StudioPickerDialog::isSelected(const StudioJob &run, const StudioJobOutput &output) const
{
    // Compares the run's id and the output's index, not their contents, so a run delivered again
    // with new values still matches the pick.
    return m_job && m_output && m_job->id == run.id && m_output->index == output.index;
}

bool StudioPickerDialog::canBurn() const
{
    // Burn-in needs a picked image run whose text layer is not empty; videos are excluded.
    return m_job && !m_options.video && !layerOf(*m_job).isEmpty();
}

void StudioPickerDialog::select(const StudioJob &run, const StudioJobOutput &output)
{
    if (m_preparing)
        return;
    // run and output may belong to the tap closure that syncTiles replaces, so everything needed
    // from them is read before that call.
    m_job = run;
    m_output = output;
    if (m_options.video) {
        m_ratio = run.ratio.value_or(StudioRatio::square);
    } else {
        const QList<StudioRatio> &ratios = studioRatiosFor(m_options.platform);
        // An image starts on the first cut listed for the platform. With no list it keeps the
        // run's own ratio, or square when the run has none.
        m_ratio = ratios.isEmpty() ? run.ratio.value_or(StudioRatio::square) : ratios.first();
    }
    m_withCopy = canBurn();
    m_error.reset();
    syncTiles();
    rebuildSide();
    syncActions();
}

void StudioPickerDialog::setRatio(StudioRatio ratio)
{
    // use() has already passed the cut to the build, so a change now would show something other
    // than the file being made. setWithCopy holds to the same rule.
    if (m_preparing || !m_output)
        return;
    m_ratio = ratio;
    rebuildSide();
}

void StudioPickerDialog::setWithCopy(bool on)
{
    if (m_preparing || !m_output)
        return;
    // Turning it on has no effect for a creative that has no text to burn in.
    m_withCopy = on && canBurn();
    rebuildSide();
}

void StudioPickerDialog::rebuildSide()
{
    studioClearLayout(m_side->layout());
    auto *column = static_cast<QVBoxLayout *>(m_side->layout());
    if (!m_job || !m_output) {
        column->addWidget(studioDialogEmpty(QStringLiteral("Pick a creative. You can choose the cut for ") + label(m_options.platform)
                                            + QStringLiteral(" next.")));
        return;
    }
    // Each change makes a new options widget from the dialog's state, and its callbacks lead back
    // to setRatio and setWithCopy, which rebuild this column again.
    StudioCreativeOptions::Props props;
    props.output = *m_output;
    props.master = m_job->ratio.value_or(StudioRatio::square);
    props.ratios = studioRatiosFor(m_options.platform);
    props.ratio = m_ratio;
    props.onRatio = [this](StudioRatio ratio) { setRatio(ratio); };
    props.withCopy = m_withCopy;
    props.canBurn = canBurn();
    props.onWithCopy = [this](bool on) { setWithCopy(on); };
    props.layer = layerOf(*m_job);
    props.width = kSide - 12;
    column->addWidget(new StudioCreativeOptions(std::move(props)));
    if (m_error) {
        auto *error = studioText(*m_error, [](const StudioPalette &p) { return studioSans(500, p.bad, 12.5, {.height = 1.4}); }, nullptr, 4);
        error->setObjectName(QStringLiteral("studio-picker-error"));
        column->addWidget(error);
    }
    column->addStretch(1);
}

void StudioPickerDialog::syncActions()
{
    // An empty handler switches a button off. Cancel is off as well while preparing, though the
    // dialog can still be dismissed.
    const bool ready = m_job && m_output && !m_preparing;
    m_use->setProps({.label = m_preparing ? QStringLiteral("Preparing\u2026") : QStringLiteral("Use this creative"),
                     .onTap = ready ? std::function<void()>([this] { use(); }) : std::function<void()>(),
                     .busy = m_preparing});
    m_cancel->setOnTap(m_preparing ? std::function<void()>() : std::function<void()>([this] { finish(); }));
}

QCoro::Task<> StudioPickerDialog::use()
{
    if (m_preparing || !m_job || !m_output || !m_ratio || !m_options.build)
        co_return;
    QPointer self(this);
    const BuildPick build = m_options.build; // the dialog may be gone when the pick ends
    // Set before the three calls below, because they read it to take the handlers off the tiles
    // and buttons. It also turns away a second call to use().
    m_preparing = true;
    m_error.reset();
    syncTiles();
    rebuildSide();
    syncActions();
    std::optional<StudioCreativePick> pick;
    QString failure;
    try {
        pick = co_await build(*m_job, layerOf(*m_job), *m_output, *m_ratio, m_withCopy && canBurn());
    } catch (const StudioServiceException &e) {
        // The service's own message is shown to the user as it is; any other exception is logged
        // and replaced by a general sentence.
        failure = e.message();
    } catch (const std::exception &e) {
        // The user reads a sentence; the log the detail.
        qWarning().noquote() << "Studio picker: preparing the creative failed:" << e.what();
        failure = kPickFailed;
    }
    // Must come before any member is touched: after the wait the dialog may be deleted, or closed
    // but not yet deleted.
    if (!self || !isOpen())
        co_return; // dismissed meanwhile: the result is dropped
    if (pick) {
        // Stored before finish(), since ask() reads the result once the dialog has closed.
        m_result = std::move(pick);
        finish();
        co_return;
    }
    // Cleared before the three calls, which bring the handlers back. The tile, cut and burn-in
    // choice are untouched, so the user can try again at once.
    m_preparing = false;
    m_error = failure;
    syncTiles();
    rebuildSide();
    syncActions();
}

// ------------------------------------------------------------------ the library

StudioCreativeLibrary::StudioCreativeLibrary(StudioService &service, CurrentOrganisation organisation)
    : m_service(service), m_organisation(std::move(organisation))
{
}

StudioPickerDialog::Options StudioCreativeLibrary::pickerOptions(QString organisationId, QString projectId, AdPlatform platform,
                                                                 bool video) const
{
    // The callbacks capture the service pointer and not this, so they do not depend on the library
    // object; the service has to outlive the dialog.
    StudioService *service = &m_service;
    StudioPickerDialog::Options options;
    options.platform = platform;
    options.video = video;
    options.watchRuns = [service, organisationId, projectId](StudioService::Handler<QList<StudioJob>> onData,
                                                             StudioService::ErrorHandler onError) {
        return service->watchRuns(organisationId, projectId, std::move(onData), std::move(onError));
    };
    options.build = [service](StudioJob job, StudioTextLayer layer, StudioJobOutput output, StudioRatio ratio, bool withCopy) {
        return buildStudioPick(std::move(job), std::move(layer), std::move(output), ratio, *service, withCopy);
    };
    return options;
}

QCoro::Task<std::optional<CreativeLibrary::Picked>> StudioCreativeLibrary::pick(QWidget *context, QString format, AdPlatform platform,
                                                                                 QString projectId)
{
    // Asked at each pick, so a change of organisation takes effect with the next one. A missing
    // reader, no organisation and an empty id all end the pick before a dialog opens.
    const std::optional<QString> organisationId = m_organisation ? m_organisation() : std::nullopt;
    if (!organisationId || organisationId->isEmpty())
        co_return std::nullopt;
    // Any format other than "video" opens the picker for images.
    const bool video = format == QLatin1String("video");
    const std::optional<StudioCreativePick> chosen =
        co_await StudioPickerDialog::ask(context, pickerOptions(*organisationId, std::move(projectId), platform, video));
    if (!chosen)
        co_return std::nullopt;
    co_return Picked{chosen->file, chosen->source};
}
