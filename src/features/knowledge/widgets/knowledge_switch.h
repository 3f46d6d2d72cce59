#pragma once

#include <QAbstractButton>

#include <memory>

template <typename T> class Animated;

// A checkable on/off switch painted from the theme's switch style (track and thumb, 120 ms).
class KnowledgeSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit KnowledgeSwitch(QWidget *parent = nullptr);
    ~KnowledgeSwitch() override;
    QSize sizeHint() const override { return {36, 20}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::unique_ptr<Animated<qreal>> m_position;
};
