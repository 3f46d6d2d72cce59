#pragma once

#include "src/features/dashboard/screens/home/home_layout.h"
#include "src/widgets/shell/modal_overlay.h"

#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

// The banners between the home header and the grid: what keeps platforms out of the totals or
// makes them unreliable, each with its remedy. Rebuilt only when the banners change.
class HomeBlockers : public QWidget {
    Q_OBJECT
public:
    HomeBlockers(std::function<void()> reconnect, std::function<void()> retry, QWidget *parent = nullptr);
    void setBlockers(const QList<home::Blocker> &blockers);
    const QList<home::Blocker> &blockers() const { return m_blockers; }
    QList<QWidget *> banners() const { return m_banners; }

private:
    std::function<void()> m_reconnect;
    std::function<void()> m_retry;
    QList<home::Blocker> m_blockers;
    QList<QWidget *> m_banners;
    QVBoxLayout *m_column;
};

// "Change history · last 30 days": every entry of the feed it was opened with, in feed order.
// A click beside the card or Escape closes it.
class ChangeHistoryDialog : public ModalOverlay {
    Q_OBJECT
public:
    static ChangeHistoryDialog *open(QWidget *anchor, const ChangeFeed &feed, std::function<QDateTime()> now);
    int rowCount() const { return m_rows; }

protected:
    void layoutCard() override;

private:
    ChangeHistoryDialog(QWidget *anchor, const ChangeFeed &feed, std::function<QDateTime()> now);
    QScrollArea *m_scroll = nullptr;
    QWidget *m_header = nullptr;
    int m_rows = 0;
};
