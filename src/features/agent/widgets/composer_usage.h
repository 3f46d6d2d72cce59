#pragma once

#include "src/features/settings/models/ai_usage.h"

#include <QCoroTask>
#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ComposerPopover;
class ComposerTextButton;
struct AgentChatTokens;

namespace usage_display {

enum class Level { normal, warning, exhausted };

// A whole percentage of a fraction: 0 only for no use at all, else at least 1.
int usagePercent(double fraction);
Level levelOf(const AiUsageWindow &window);
// The level's colour; at the normal level `normal` (textMuted, or text where it must stand out).
QColor levelColor(Level level, const AgentChatTokens &tokens, const QColor &normal);
// 1234567 → "1,234,567"; a negative number keeps its "-".
QString fmt(qint64 value);
// The text with its first character in lower case.
QString lowerFirst(const QString &text);
// The window that binds: the day when the summary says "day", else the month.
const AiUsageWindow &bindingWindow(const AiUsageSummary &summary);
bool bindsDay(const AiUsageSummary &summary);
// The hover card's two lines.
QStringList hoverLines(const AiUsageSummary &summary, const QDateTime &now = QDateTime::currentDateTime());

} // namespace usage_display

// A 12 × 12 ring: the track, then an arc from twelve o'clock over max(4 %, fraction).
class UsageRing : public QWidget {
    Q_OBJECT
public:
    explicit UsageRing(QWidget *parent = nullptr);
    void setFraction(double fraction, const QColor &color);
    QColor color() const { return m_color; }
    // The arc's sweep in degrees for a fraction.
    static qreal sweepDegrees(double fraction);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_fraction = 0;
    QColor m_color;
};

// The popover's content: messages left in the binding window, a bar for the month and one for
// today, and in own-key mode which key usage is billed to.
class UsagePopover : public QWidget {
    Q_OBJECT
public:
    explicit UsagePopover(const AiUsageSummary &summary, QWidget *parent = nullptr);
    const AiUsageSummary &summary() const { return m_summary; }

private:
    AiUsageSummary m_summary;
};

// The usage button at the end of the composer's row: the binding window's ring and percentage.
// It loads the summary when made, when the project changes and when a send ends; a failed load
// keeps what it showed (nothing before the first success).
class ComposerUsageButton : public QWidget {
    Q_OBJECT
public:
    using Fetch = std::function<QCoro::Task<AiUsageSummary>(QString projectId)>;

    ComposerUsageButton(Fetch fetch, QWidget *parent = nullptr);
    ~ComposerUsageButton() override;

    // The inputs: a new project id loads; busy going from true to false loads.
    void setInputs(const QString &projectId, bool busy);
    const std::optional<AiUsageSummary> &summary() const { return m_summary; }
    QString percentText() const;
    void toggle();
    bool isPopoverOpen() const;
    ComposerTextButton *button() const { return m_button; }
    int loads() const { return m_loads; }

    QSize sizeHint() const override;

private:
    QCoro::Task<> load(QString projectId);
    void refresh();

    Fetch m_fetch;
    QString m_projectId;
    bool m_busy = false;
    bool m_started = false;
    int m_loads = 0;
    std::optional<AiUsageSummary> m_summary;
    ComposerTextButton *m_button;
    UsageRing *m_ring;
    class DsText *m_percent;
    std::shared_ptr<ComposerPopover> m_popover;
};
