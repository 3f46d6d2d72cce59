#pragma once

#include "src/features/dashboard/controllers/dash_data.h"
#include "src/features/dashboard/models/dash_pacing.h"

#include <QWidget>

#include <functional>
#include <optional>

class DashLink;

// A bar of progress with an optional marker: a rounded track `thickness` high, the fill from
// the left (only above 0) and a 2-pixel marker across the whole height; `thickness` + 8 high.
class PaceBar : public QWidget {
    Q_OBJECT
public:
    enum class Tone { ink, amber, green };
    PaceBar(double fill, std::optional<double> marker, int thickness, Tone tone, QWidget *parent = nullptr);
    double fill() const { return m_fill; }
    std::optional<double> marker() const { return m_marker; }
    Tone tone() const { return m_tone; }
    QSize sizeHint() const override;

    static QColor colorOf(Tone tone, bool dark);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_fill;
    std::optional<double> m_marker;
    int m_thickness;
    Tone m_tone;
};

// The budget-pacing tile: the month's spend against its budget, the status, the month bar and
// the platforms that have a share of the budget. `today` dates the month before any series.
class PacingBody : public QWidget {
    Q_OBJECT
public:
    PacingBody(DashData data, std::function<void()> editGoals, std::function<QDate()> today, QWidget *parent = nullptr);
    void setData(DashData data);
    // The pacing shown (none while the series is missing).
    const std::optional<Pacing> &pacing() const { return m_pacing; }
    DashLink *budgetLink() const { return m_link; }
    // The line under the spend ("of $9,000 April budget") or the link's label.
    QString budgetLine() const { return m_budgetLine; }

    // "+10%" or "−5%" (minus sign) for a deviation from linear pace in points.
    static QString deviationText(double used, double linear);

private:
    void rebuild();
    DashData m_data;
    std::function<void()> m_editGoals;
    std::function<QDate()> m_today;
    std::optional<Pacing> m_pacing;
    DashLink *m_link = nullptr;
    QString m_budgetLine;
};

// The goals tile: one row per goal with its value, target, bar and status line; the empty line
// with "Set goals" without goals.
class GoalsBody : public QWidget {
    Q_OBJECT
public:
    GoalsBody(DashData data, std::function<void()> editGoals, QWidget *parent = nullptr);
    void setData(DashData data);
    const QList<GoalProgress> &progress() const { return m_progress; }

private:
    void rebuild();
    DashData m_data;
    std::function<void()> m_editGoals;
    QList<GoalProgress> m_progress;
};
