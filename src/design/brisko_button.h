#pragma once

#include "src/design/brisko_buttons.h"

#include <QAbstractButton>

class QVariantAnimation;

// The application's push button, painted from the theme in effect in one of the five variants.
// State changes (hover, press, keyboard focus, enabling) blend over the style's 120 ms.
//
//   auto *save = new BriskoButton(this, tr("Save"), ButtonVariant::Primary);
//   save->setIconName(QStringLiteral("check"));
//
// The widget keeps a margin of the focus ring's width on every side, so the 2 px ring can be
// drawn outside the visible button; bodyRect() is the visible button.
class BriskoButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit BriskoButton(QWidget *parent = nullptr, const QString &text = {},
                          ButtonVariant variant = ButtonVariant::Primary);

    ButtonVariant variant() const { return m_variant; }
    void setVariant(ButtonVariant variant);
    // A Lucide icon drawn before the label; empty for none.
    QString iconName() const { return m_iconName; }
    void setIconName(const QString &name);

    // The style in effect for this button's variant and place.
    BriskoButtonStyle buttonStyle() const;
    ButtonStates states() const;
    // What is drawn right now (mid-blend while a state change animates).
    ButtonAppearance appearance() const;
    QRect bodyRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh(bool animate);
    int margin() const;

    ButtonVariant m_variant;
    QString m_iconName;
    bool m_hovered = false;
    bool m_keyboardFocus = false;
    ButtonAppearance m_from;
    ButtonAppearance m_to;
    ButtonStates m_toStates; // the states m_to was resolved for
    QVariantAnimation *m_animation = nullptr;
};
