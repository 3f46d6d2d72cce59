#pragma once

#include <QWidget>

// The card of a dialog shown as a modal overlay: the theme's dialog background with its corner
// radius and a hairline border.
class ModalCard : public QWidget {
public:
    explicit ModalCard(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *event) override;
};
