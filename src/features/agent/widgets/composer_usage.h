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
class DsText;
class QTimer;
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

// The hover summary: the percentage used and the messages left, on a box in the page's reverse
// colours. Its own frameless tool-tip window (owned by the usage button) with room around the
// box for its shadow; it never takes the pointer or the focus.
class UsageHoverCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int contentWidth = 216;

    explicit UsageHoverCard(QWidget *owner);
    void setSummary(const AiUsageSummary &summary);
    // The two lines shown (see usage_display::hoverLines).
    const QStringList &lines() const { return m_lines; }
    // The box, without the room kept for its shadow, in the card's coordinates.
    QRect box() const;
    // Shows the card just above `anchor`, right-aligned to it and kept on the anchor's screen.
    void showAbove(const QWidget *anchor);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int shadowRoom() const;
    int headlineHeight() const;
    void layoutDetail();

    QStringList m_lines;
    DsText *m_detail;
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
    // The hover summary, shown 300 ms after the pointer enters the button.
    UsageHoverCard *hoverCard() const { return m_hoverCard; }
    int loads() const { return m_loads; }

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showHoverCard();
    void hideHoverCard();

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
    DsText *m_percent;
    UsageHoverCard *m_hoverCard;
    QTimer *m_hoverDelay;
    std::shared_ptr<ComposerPopover> m_popover;
};
