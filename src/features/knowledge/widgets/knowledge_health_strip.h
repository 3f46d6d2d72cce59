#pragma once

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

template <typename T> class Animated;

// The six areas of the agent's memory the knowledge page measures.
enum class KnowledgeHealthDimension { brand, business, constraints, learnings, seasonality, decisions };

struct KnowledgeCard;

QString dimensionLabel(KnowledgeHealthDimension dimension);
// A pinned card is a hard constraint whatever its category; the others go by category.
KnowledgeHealthDimension dimensionOf(const KnowledgeCard &card);
const QList<KnowledgeHealthDimension> &allHealthDimensions();

// How well one area is covered: "Missing · add one" (0), "Thin" (1), "Covered" (2 and more).
enum class HealthLevel { missing, thin, covered };
HealthLevel healthLevel(int count);
QString healthText(int count);

// A full-width row of six equal cells, one per area: its label and count, three bars filled up
// to the count, and the status line. A click selects the cell's area, or clears the selection
// when it was selected. The strip is one Tab stop: the arrows move the keyboard's cell (with the
// focus ring), and Return or Space does what a click on it does.
class KnowledgeHealthStrip : public QWidget {
    Q_OBJECT
public:
    explicit KnowledgeHealthStrip(std::function<void(std::optional<KnowledgeHealthDimension>)> onSelect,
                                  QWidget *parent = nullptr);
    ~KnowledgeHealthStrip() override;

    void setState(const QList<int> &counts, std::optional<KnowledgeHealthDimension> selected);
    const QList<int> &counts() const { return m_counts; }
    std::optional<KnowledgeHealthDimension> selected() const { return m_selected; }
    QRect cellRect(int index) const;
    int keyboardCell() const { return m_cursor; }
    QSize sizeHint() const override { return {600, 76}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void selectCell(int cell);
    int cellAt(const QPoint &pos) const;
    qreal cellTint(int index) const;
    QColor cellFill(int index) const;
    void refreshFills(bool animate);

    std::function<void(std::optional<KnowledgeHealthDimension>)> m_onSelect;
    QList<int> m_counts{0, 0, 0, 0, 0, 0};
    std::optional<KnowledgeHealthDimension> m_selected;
    int m_hovered = -1;
    int m_cursor = 0; // the cell the keyboard is on
    // Per cell, how far its background has moved to the hover (0.5) or selected (1) tint; the
    // colours themselves are read at paint time, so a theme change needs nothing.
    std::vector<std::unique_ptr<Animated<qreal>>> m_fills;
};
