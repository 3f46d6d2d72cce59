#pragma once

#include "src/features/dashboard/controllers/home_dashboard_controller.h"

#include <QDateTime>
#include <QWidget>

#include <functional>

class DashControl;

// One line of the change history: the platform, what changed (from → to), who did it and when.
// The time is read against an injected clock.
class ChangeRow : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    ChangeRow(ChangeEntry entry, Clock now, QWidget *parent = nullptr);

    const ChangeEntry &entry() const { return m_entry; }

    // "Today 09:15", "Yest. 23:50" (the calendar day before today, whatever its length), else
    // "Mar 4".
    static QString timeLabel(const QDateTime &at, const QDateTime &now);
    // "Jane · via Brisko · approved by Sam", "Meta Ads", "Platform", "Someone".
    static QString actorText(const ChangeEntry &entry);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ChangeEntry m_entry;
};

// The change-history tile: chips by actor (each with the number of entries it keeps), the
// entries of the chosen chip up to the row limit and notes on platforms without a change log or
// whose history failed. The chosen chip survives new history.
class ChangesBody : public QWidget {
    Q_OBJECT
public:
    ChangesBody(Loadable<ChangeFeed> history, int limit, ChangeRow::Clock now, QWidget *parent = nullptr);
    void setHistory(Loadable<ChangeFeed> history);

    ChangeFilter filter() const { return m_filter; }
    void choose(ChangeFilter filter);
    QList<DashControl *> chips() const { return m_chips; }
    QList<ChangeRow *> rows() const;
    QStringList notes() const { return m_notes; }

    static QString chipLabel(ChangeFilter filter);
    static int countOf(const ChangeFeed &feed, ChangeFilter filter);
    // The notes under the list, in order.
    static QStringList notesOf(const ChangeFeed &feed);

private:
    void rebuild();

    Loadable<ChangeFeed> m_history;
    int m_limit;
    ChangeRow::Clock m_now;
    ChangeFilter m_filter = ChangeFilter::all;
    QList<DashControl *> m_chips;
    QStringList m_notes;
};
