#pragma once

#include "src/features/studio/models/studio_records.h"
#include "src/features/studio/models/studio_text_layer.h"

#include "cloud/firestore.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class ProjectStudioBackend;
struct StudioAdCreative;

// The library's kind filter, in the order of its track.
enum class StudioLibraryFilter { all, images, videos, withCopy };

const QList<StudioLibraryFilter> &allStudioLibraryFilters();
QString label(StudioLibraryFilter filter); // "All", "Images", "Videos", "With copy"
// A run without a mode passes only "All" and, with a composite, "With copy".
bool studioFilterKeeps(StudioLibraryFilter filter, const StudioJob &run);

// The heading a run goes under, from its creation time and now, both as local calendar dates:
// "Today", "Yesterday", "Earlier this week" (under seven days), else the month in the locale
// ("MMMM", with the year "MMMM yyyy" when it is another year's); "Earlier" without a time.
QString studioLibrarySection(const std::optional<QDateTime> &createdAt, const QDateTime &now, const QLocale &locale);

// One heading of the grid and its runs, in the stream's order.
struct StudioLibrarySectionRuns {
    QString name;
    QList<StudioJob> runs;
    // "TODAY · 3"
    QString heading() const;
};
// Sections in the order of their first run.
QList<StudioLibrarySectionRuns> studioLibrarySections(const QList<StudioJob> &shown, const QDateTime &now,
                                                      const QLocale &locale);

// The text layer of a run: its brief's "copy" map read as a layer, else (or when it does not
// read) the default layer.
StudioTextLayer studioLayerOf(const StudioJob &run);

// The state of the studio library while it is shown: the live list of the project's runs (60 at
// first, 60 more per "Load more"), the kind filter, the search, and the selection with its
// deletion. Changes end with changed(). Without a backend there is no stream.
class StudioLibraryState : public QObject {
    Q_OBJECT
public:
    static constexpr int kPage = 60;
    using Clock = std::function<QDateTime()>;

    // The backend (none: offline) must outlive the state. `clock` gives the time sections are
    // reckoned from (the system's by default).
    explicit StudioLibraryState(ProjectStudioBackend *backend, Clock clock = {}, QObject *parent = nullptr);
    ~StudioLibraryState() override;

    // Opens the runs stream once there is a backend and none is open; nothing otherwise.
    void open();
    bool hasStream() const { return m_streamOpen; }
    ProjectStudioBackend *backend() const { return m_backend; }
    QDateTime now() const;

    int limit() const { return m_limit; }
    // None until the stream delivers (and while a failed stream has nothing).
    const std::optional<QList<StudioJob>> &runs() const { return m_runs; }
    bool failed() const { return m_failed; }
    // Grows with every delivery and failure of the stream.
    quint64 revision() const { return m_revision; }
    // Whether more runs may exist than the stream gave.
    bool mayHaveMore() const;
    // Asks for 60 more: a new stream of the larger limit replaces the old one, whose list stays
    // until the new one delivers.
    void loadMore();

    StudioLibraryFilter filter() const { return m_filter; }
    void setFilter(StudioLibraryFilter filter);
    const QString &query() const { return m_query; }
    // Keeps the text trimmed and in lower case.
    void setQuery(const QString &text);
    // The delivered runs the filter and the search keep, newest first.
    QList<StudioJob> shown() const;
    QList<StudioLibrarySectionRuns> sections(const QLocale &locale = QLocale()) const;

    bool selecting() const { return m_selecting; }
    // Entering or leaving selection mode empties the picks.
    void setSelecting(bool selecting);
    const QList<StudioJob> &picked() const { return m_picked; }
    bool isPicked(const QString &runId) const;
    void togglePick(const StudioJob &run);
    // Picks every shown run that is not running; picked runs stay picked.
    void selectAll();
    void clearPicks();
    // Picked runs with a finished variant, in pick order, paired with their text layers.
    QList<StudioAdCreative> addable() const;

    bool busy() const { return m_busy; }
    void setBusy(bool busy);
    // After a bulk deletion: only the runs whose deletion failed stay picked; selection mode ends
    // when none do. Busy ends.
    void finishDeletion(const QSet<QString> &failed);

    // Delivers a list as the stream would (the stream's own callback; tests and benchmarks).
    void deliver(QList<StudioJob> runs);

signals:
    void changed();

private:
    void subscribe();

    ProjectStudioBackend *m_backend;
    Clock m_clock;
    int m_limit = kPage;
    std::optional<QList<StudioJob>> m_runs;
    bool m_failed = false;
    bool m_streamOpen = false;
    cloud::ListenerRegistration m_stream;
    StudioLibraryFilter m_filter = StudioLibraryFilter::all;
    QString m_query;
    bool m_selecting = false;
    QList<StudioJob> m_picked;
    bool m_busy = false;
    quint64 m_revision = 0;
};
