#pragma once

#include <QAbstractButton>

#include <functional>

struct Theme;

// A compact icon button of the kit: a glyph of the icon font, the icon-button hover and pressed
// fills of the theme, and a tooltip. The glyph colour and an optional hover highlight come from
// functions of the theme, so they follow the theme in effect.
class DsIconButton : public QAbstractButton {
    Q_OBJECT
public:
    using ColorFn = std::function<QColor(const Theme &)>;

    DsIconButton(const QString &iconName, int iconSize, const QString &toolTip, QWidget *parent = nullptr);

    void setIconName(const QString &name);
    void setIconColor(ColorFn color);
    // Replaces the theme's hover fill (the close button's red tint); null keeps the theme's.
    void setHoverFill(ColorFn fill);
    // Draws no fill on hover or press at all.
    void setPlain(bool plain);
    void setBoxSize(const QSize &size);

    bool isHovered() const { return m_hovered; }
    // The fill drawn right now (transparent for none).
    QColor currentFill() const;

    QSize sizeHint() const override { return m_boxSize; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_iconName;
    int m_iconSize;
    QSize m_boxSize{32, 32};
    ColorFn m_color;
    ColorFn m_hoverFill;
    bool m_plain = false;
    bool m_hovered = false;
};
