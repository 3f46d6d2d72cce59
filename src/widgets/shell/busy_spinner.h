#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class QVariantAnimation;

// A circular progress indicator of a given size, in the text colour of its palette unless one
// is given. It turns only while shown.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(int size, QWidget *parent = nullptr, std::optional<QColor> color = std::nullopt);

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_size;
    std::optional<QColor> m_color;
    qreal m_angle = 0;
    QVariantAnimation *m_spin = nullptr;
};
