#pragma once

#include "src/features/dashboard/screens/org_home_model.h"

#include <QWidget>

#include <memory>

template <typename T> class Animated;
namespace item_keys {
class SegmentCursor;
}

namespace org_home {

// Two icon options in a rounded group, "Cards" and "List"; the chosen one stands on the surface
// with a hairline border. One Tab stop: Left and Right move the ring, Return or Space chooses.
class ViewToggle : public QWidget {
    Q_OBJECT
public:
    explicit ViewToggle(View view, QWidget *parent = nullptr);
    ~ViewToggle() override;

    View view() const { return m_view; }
    void setView(View view);
    // Where an option sits, for clicks in tests.
    QRect optionRect(View view) const;
    QSize sizeHint() const override;

signals:
    void viewChosen(View view);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void choose(View view);

    View m_view;
    item_keys::SegmentCursor *m_keys = nullptr;
    std::unique_ptr<Animated<qreal>> m_position; // 0: grid chosen, 1: list chosen
};

} // namespace org_home
