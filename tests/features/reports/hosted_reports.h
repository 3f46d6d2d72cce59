#pragma once

// Plays the hosted Brisko service's report side against a real workspace: "generateReport"
// writes a report authored by the caller, first "generating", then "ready" with its narrative,
// metrics pack and proposed actions; "executeReportAction" also approves (the action completes).
// The seeding tool writes its sample reports through the same writer. For tests and the seeding
// tool only; never part of the program.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace cloud { class Firestore; }
namespace server { class FunctionRegistry; }

class HostedReports {
public:
    // One report as the hosted service writes it.
    struct Sample {
        QString type = QStringLiteral("weekly");
        QString status = QStringLiteral("ready"); // "generating", "ready", "failed"
        QString title;                            // empty: the type's label and the client's name
        QDateTime generatedAt = QDateTime::currentDateTime();
        QDateTime periodStart;                    // invalid: seven days before generatedAt
        QDateTime periodEnd;                      // invalid: generatedAt
        QStringList platforms{QStringLiteral("meta"), QStringLiteral("google")};
        int entities = 6;
        QString entityLevel = QStringLiteral("campaign"); // "ad": ads named as creatives
        int platformCount = 3;                            // up to 7, the seventh one Brisko does not know
        bool withGaps = false;
        std::optional<double> pacePct = 88;
        bool withKnowledge = true;
        int pendingActions = 1;
        int decidedActions = 1; // applied, rejected, failed, applied, …
        bool edited = false;
        bool fullReview = false; // the narrative goes through every entity, channel and week
        QString error; // a failed report's reason
        QVariantMap scope;
    };

    explicit HostedReports(cloud::Firestore &db) : m_db(db) {}

    // Writes the report (and its actions) into the project for `authorUid`; returns its id.
    QString write(const QString &projectId, const QString &authorUid, const Sample &sample);
    // Turns a report that is being written into a ready one with its pack and actions.
    void finish(const QString &projectId, const QString &reportId);

    // Replaces "generateReport" and "executeReportAction" on the local server. With `finishAtOnce`
    // a generation answers with a ready report; otherwise the report stays "generating" until
    // finish(). The fixture must outlive the registry.
    void install(server::FunctionRegistry &registry, bool finishAtOnce = true);

    int generations = 0;
    int knowledgeSuggested = 0;      // what "generateReport" answers
    QVariantMap lastRequest;         // the last request of "generateReport"

    // Sample reports for a client, as the seeding tool writes them: every type, over this month,
    // earlier months and a year back, one being written, one failed, one edited (with its AI
    // originals), 25 entities (one named with a "|"), a creative audit of 15 ads on 7 platforms,
    // data gaps, paces of 62.5 and 150, knowledge, pending actions and applied, rejected and
    // failed ones. The newest ready report has the gap, the underpacing, all three outcomes and
    // a day-by-day table longer than a page of its PDF; the monthly report a year back is a full
    // review; the edited report's first campaigns are
    // named with "<b>", "|" and "**".
    void seedSample(const QString &projectId, const QString &authorUid, int count, const QDateTime &now);

    static QVariantMap samplePack(int entities, bool withGaps, std::optional<double> pacePct,
                                  const QString &entityLevel = QStringLiteral("campaign"), int platformCount = 3, int days = 7);
    static QString sampleNarrative(const QString &clientName);
    // A full monthly review over the pack: the sample's highlights, then a part for each channel
    // and each listed entity with its figures, the weeks of the period, audiences and creatives
    // (about 4 000 words for 25 entities on 7 channels, ten pages in the PDF).
    static QString reviewNarrative(const QString &clientName, const QVariantMap &pack);

    // The narratives too long to lay out in one turn, in their three shapes: 200 000 characters of
    // paragraphs (the full review over and over), one line of 200 000 characters, and a table of
    // 3 000 rows whose last column, "Note", holds 300 characters a row (ending "(row N)").
    enum class HugeShape { paragraphs, oneLine, table };
    static QString hugeNarrative(HugeShape shape);
    // The note of row `row` (from 1) of the huge table.
    static QString hugeTableNote(int row);
    // Writes a ready report whose narrative is the huge one of that shape; returns its id.
    QString writeHuge(const QString &projectId, const QString &authorUid, HugeShape shape, const QDateTime &generatedAt);

private:
    // Names the report's first listed entities `names`, in order.
    void renameEntities(const QString &projectId, const QString &reportId, const QStringList &names);
    // Ends the report's narrative with a table of each day from `first` to `last`, two rows a
    // day: longer than a page of the PDF.
    void appendDailyTable(const QString &projectId, const QString &reportId, QDate first, QDate last);
    void writeActions(const QString &projectId, const QString &reportId, int pending, int decided);

    cloud::Firestore &m_db;
};
