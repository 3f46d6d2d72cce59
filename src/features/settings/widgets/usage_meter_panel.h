#pragma once

#include "src/features/settings/models/ai_usage.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class BusySpinner;
class DsText;
class QVBoxLayout;

// A 6-high progress bar of a fraction (clamped to 0..1) on the highest surface colour; the fill
// warns in amber from 0.75 and turns to the error colour from 0.9.
class UsageBar : public QWidget {
    Q_OBJECT
public:
    explicit UsageBar(double fraction, int height = 6, QWidget *parent = nullptr);

    double fraction() const { return m_fraction; }
    // The fill's colour for a fraction, against the primary and error colours of the theme.
    static QColor fillColor(double fraction, const QColor &primary, const QColor &error);
    QColor fillColor() const;

    QSize sizeHint() const override { return {120, m_height}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_fraction;
    int m_height;
};

// The organisation's AI usage: this month and today against their caps, with the reset times,
// and (in own-key mode) the billing sentence and which key runs the agent. It fetches once when
// created; "Retry" after a failure fetches again.
class UsageMeterPanel : public QWidget {
    Q_OBJECT
public:
    using Fetch = std::function<QCoro::Task<AiUsageSummary>(QString organisationId)>;

    UsageMeterPanel(Fetch fetch, QString organisationId, QWidget *parent = nullptr);

    enum class View { loading, failed, summary };
    View view() const { return m_view; }
    // The texts shown in the summary view, top to bottom (empty in the other views).
    QStringList shownTexts() const;
    void retry();

private:
    QCoro::Task<> load(quint64 generation);
    void showLoading();
    void showFailed();
    void showSummary(const AiUsageSummary &summary);
    void clear();

    Fetch m_fetch;
    QString m_organisationId;
    View m_view = View::loading;
    quint64 m_generation = 0;
    QVBoxLayout *m_column;
};
