/*
 * Holds the library's live list of runs together with the filter, search text, picks and busy
 * flag, and announces changes through changed(). open() starts the backend's stream, whose
 * deliveries replace the run list and refresh the picks; loadMore() starts it again with a higher
 * limit. What is on screen is not stored: shown() filters the current runs on demand and
 * sections() groups the result by age. Picks are copies of runs, matched by id, so they can
 * outlast a change of filter.
 */
#include "src/features/studio/library/studio_library_state.h"

#include "src/features/studio/models/studio_read.h"
#include "src/features/studio/publish/add_to_campaigns_state.h"
#include "src/features/studio/services/studio_service.h"

#include <QDebug>

#include <algorithm>

const QList<StudioLibraryFilter> &allStudioLibraryFilters()
{
    static const QList<StudioLibraryFilter> filters{StudioLibraryFilter::all, StudioLibraryFilter::images,
                                                    StudioLibraryFilter::videos, StudioLibraryFilter::withCopy};
    return filters;
}

QString label(StudioLibraryFilter filter)
{
    switch (filter) {
    case StudioLibraryFilter::all: return QStringLiteral("All");
    case StudioLibraryFilter::images: return QStringLiteral("Images");
    case StudioLibraryFilter::videos: return QStringLiteral("Videos");
    case StudioLibraryFilter::withCopy: return QStringLiteral("With copy");
    }
    return {};
}

// A run without a mode is neither an image nor a video, so it passes All but not Images or Videos.
bool studioFilterKeeps(StudioLibraryFilter filter, const StudioJob &run)
{
    switch (filter) {
    case StudioLibraryFilter::all: return true;
    case StudioLibraryFilter::images: return run.mode && !isVideoMode(*run.mode);
    case StudioLibraryFilter::videos: return run.mode && isVideoMode(*run.mode);
    case StudioLibraryFilter::withCopy: return run.hasComposite();
    }
    return false;
}

QString studioLibrarySection(const std::optional<QDateTime> &createdAt, const QDateTime &now, const QLocale &locale)
{
    if (!createdAt || !createdAt->isValid())
        return QStringLiteral("Earlier");
    // Both times become local dates first, so sections turn at local midnight and not after 24
    // hours: a run made at 23:00 is "Yesterday" two hours later.
    const QDate day = createdAt->toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    const qint64 days = day.daysTo(today);
    // A creation time ahead of the local clock gives a negative count and still lands in "Today".
    if (days <= 0)
        return QStringLiteral("Today");
    if (days == 1)
        return QStringLiteral("Yesterday");
    if (days < 7)
        return QStringLiteral("Earlier this week");
    // From 7 days on the month names the section, with its year when that differs from today's: on
    // 3 January a run of 20 December is 14 days old and goes under December with the year.
    return locale.toString(day, day.year() == today.year() ? QStringLiteral("MMMM") : QStringLiteral("MMMM yyyy"));
}

QString StudioLibrarySectionRuns::heading() const
{
    return name.toUpper() + QStringLiteral(" · ") + QString::number(runs.size());
}

QList<StudioLibrarySectionRuns> studioLibrarySections(const QList<StudioJob> &shown, const QDateTime &now,
                                                      const QLocale &locale)
{
    QList<StudioLibrarySectionRuns> sections;
    // Maps a section's name to its index in the list, which stays right when appending moves the
    // elements. Sections come in the order their first run appears, and a later run of the same
    // name joins the existing one even if others lie between.
    QHash<QString, qsizetype> at;
    for (const StudioJob &run : shown) {
        const QString name = studioLibrarySection(run.createdAt, now, locale);
        auto found = at.constFind(name);
        if (found == at.constEnd()) {
            found = at.insert(name, sections.size());
            sections.append({name, {}});
        }
        sections[*found].runs.append(run);
    }
    return sections;
}

// A brief whose copy is not a map gives an empty layer without a warning; one that fails to parse
// gives the same after a log line, so callers never have to handle StudioReadError.
StudioTextLayer studioLayerOf(const StudioJob &run)
{
    if (run.brief.value(QStringLiteral("copy")).typeId() != QMetaType::QVariantMap)
        return StudioTextLayer();
    try {
        return StudioTextLayer::fromBrief(run.brief);
    } catch (const StudioReadError &error) {
        qWarning().noquote() << "[studio] the text layer of run" << run.id << "does not read:" << error.what();
        return StudioTextLayer();
    }
}

// ---------------------------------------------------------------------------------------------

StudioLibraryState::StudioLibraryState(ProjectStudioBackend *backend, Clock clock, QObject *parent)
    : QObject(parent)
    , m_backend(backend)
    , m_clock(std::move(clock))
{
}

StudioLibraryState::~StudioLibraryState() = default;

QDateTime StudioLibraryState::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

void StudioLibraryState::open()
{
    if (!m_backend || m_streamOpen)
        return;
    subscribe();
}

void StudioLibraryState::subscribe()
{
    m_streamOpen = true;
    // The old stream (if any) ends here: its list stays on screen until the new one delivers.
    m_stream = cloud::ListenerRegistration();
    m_stream = m_backend->watchRuns([this](const QList<StudioJob> &runs) { deliver(runs); },
                                    [this](const cloud::Error &error) {
                                        qWarning().noquote() << "[studio] the library's runs stream failed:" << error.code()
                                                             << error.message();
                                        // The list becomes unset rather than empty: shown() then
                                        // yields nothing and mayHaveMore() is false. The picks are
                                        // left as they were.
                                        m_failed = true;
                                        m_runs.reset();
                                        // The revision counts replacements of the run list, here
                                        // and in deliver(); the filter, search and pick setters
                                        // leave it alone.
                                        ++m_revision;
                                        emit changed();
                                    },
                                    m_limit);
}

void StudioLibraryState::deliver(QList<StudioJob> runs)
{
    m_failed = false;
    // Picks follow the delivered list: a run gone from it is dropped, the others take its new
    // version.
    QList<StudioJob> picked;
    // Walking the picks rather than the runs keeps the order in which they were picked.
    for (const StudioJob &pick : std::as_const(m_picked)) {
        const auto found = std::find_if(runs.cbegin(), runs.cend(), [&](const StudioJob &run) { return run.id == pick.id; });
        if (found != runs.cend())
            picked.append(*found);
    }
    m_picked = std::move(picked);
    // Moved only now, because the loop above still had to search the delivered list.
    m_runs = std::move(runs);
    ++m_revision;
    emit changed();
}

// Judged on the unfiltered list: a stream that fills its limit may have been cut off there, so a
// library of exactly m_limit runs also counts as having more.
bool StudioLibraryState::mayHaveMore() const
{
    return m_runs && m_runs->size() >= m_limit;
}

void StudioLibraryState::loadMore()
{
    if (!m_backend || !m_streamOpen)
        return;
    // Raising the limit makes mayHaveMore() false while the shorter old list is still held, and it
    // may turn true again once the new stream delivers.
    m_limit += kPage;
    subscribe();
    emit changed();
}

void StudioLibraryState::setFilter(StudioLibraryFilter filter)
{
    if (m_filter == filter)
        return;
    m_filter = filter;
    emit changed();
}

void StudioLibraryState::setQuery(const QString &text)
{
    // Stored trimmed and in lower case, the form shown() compares with the lowered prompt, so
    // typing a trailing space or another case changes nothing.
    const QString query = text.trimmed().toLower();
    if (query == m_query)
        return;
    m_query = query;
    emit changed();
}

QList<StudioJob> StudioLibraryState::shown() const
{
    QList<StudioJob> kept;
    if (!m_runs)
        return kept;
    for (const StudioJob &run : *m_runs)
        if (studioFilterKeeps(m_filter, run) && (m_query.isEmpty() || run.prompt.toLower().contains(m_query)))
            kept.append(run);
    return kept;
}

QList<StudioLibrarySectionRuns> StudioLibraryState::sections(const QLocale &locale) const
{
    return studioLibrarySections(shown(), now(), locale);
}

// Entering and leaving selection mode both start from no picks, and even a call with the current
// mode clears them.
void StudioLibraryState::setSelecting(bool selecting)
{
    m_selecting = selecting;
    m_picked.clear();
    emit changed();
}

bool StudioLibraryState::isPicked(const QString &runId) const
{
    return std::any_of(m_picked.cbegin(), m_picked.cend(), [&](const StudioJob &run) { return run.id == runId; });
}

void StudioLibraryState::togglePick(const StudioJob &run)
{
    const auto found = std::find_if(m_picked.begin(), m_picked.end(), [&](const StudioJob &p) { return p.id == run.id; });
    if (found != m_picked.end())
        m_picked.erase(found);
    else
        m_picked.append(run);
    emit changed();
}

// Adds to the picks rather than replacing them: runs picked earlier but hidden by the present
// filter stay picked, and running ones are passed over.
void StudioLibraryState::selectAll()
{
    for (const StudioJob &run : shown())
        if (!run.running() && !isPicked(run.id))
            m_picked.append(run);
    emit changed();
}

void StudioLibraryState::clearPicks()
{
    m_picked.clear();
    emit changed();
}

QList<StudioAdCreative> StudioLibraryState::addable() const
{
    QList<StudioAdCreative> creatives;
    // Picks without a cover are left out, so the result can be shorter than the picks.
    for (const StudioJob &run : m_picked)
        if (const std::optional<StudioJobOutput> cover = run.cover())
            creatives.append(StudioAdCreative{run, *cover, studioLayerOf(run)});
    return creatives;
}

void StudioLibraryState::setBusy(bool busy)
{
    m_busy = busy;
    emit changed();
}

// Runs that could not be deleted stay picked and selection mode stays on for them: with 3 picked
// and 1 failed, that one remains. With none left, the mode ends.
void StudioLibraryState::finishDeletion(const QSet<QString> &failed)
{
    m_busy = false;
    QList<StudioJob> kept;
    for (const StudioJob &run : std::as_const(m_picked))
        if (failed.contains(run.id))
            kept.append(run);
    m_picked = std::move(kept);
    if (m_picked.isEmpty())
        m_selecting = false;
    emit changed();
}
