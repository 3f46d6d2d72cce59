#pragma once

#include <QHash>
#include <QIcon>
#include <QMutex>
#include <QProxyStyle>

class TooltipFollower;

// The look of the toolkit's own controls wherever a screen shows one beside the kit's painted
// widgets: check boxes and radio buttons, scroll bars (thin and rounded, no arrow buttons),
// tooltips and menus (context menus of text inputs among them). Colours and metrics come from
// the theme in effect where the control is drawn, so live theme changes and the gallery's
// pinned halves need nothing beyond a repaint, which the palette change of every theme step
// already causes. Everything else is drawn by Fusion, the same on every platform.
//
// Installed once on the application by ActiveTheme (so the program, the gallery and every
// widget test that shows a kit widget get it); install() does the same for code that shows
// only stock controls.
class BriskoStyle : public QProxyStyle {
    Q_OBJECT
public:
    BriskoStyle();
    ~BriskoStyle() override;

    // Makes a BriskoStyle the application's style unless it already is.
    static void install();

    // The check box and radio button: an 18-pixel box in an indicator that keeps room for the
    // 2-pixel keyboard focus ring around it.
    static constexpr int indicatorBox = 18;
    static constexpr int focusRingWidth = 2;
    static constexpr int indicatorSize = indicatorBox + 2 * focusRingWidth;
    // The width of a vertical (height of a horizontal) scroll bar, and of its handle at rest.
    static constexpr int scrollBarExtent = 10;
    static constexpr int scrollHandleThickness = 6;
    // How long the pointer rests before a tooltip shows; a widget may name its own delay in the
    // property `tooltipDelayProperty` (milliseconds).
    static constexpr int tooltipDelayMs = 600;
    static constexpr const char *tooltipDelayProperty = "briskoTooltipDelayMs";
    // Menu rows.
    static constexpr int menuItemHeight = 28;
    static constexpr int menuPadding = 4;

    void polish(QWidget *widget) override;
    void unpolish(QWidget *widget) override;
    void polish(QApplication *app) override;
    void unpolish(QApplication *app) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                         const QWidget *widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    // The toolkit's file dialogs ask for a dozen standard icons each time one is made, and each
    // ask decodes its pictures anew (some 40 ms a dialog): those are kept once decoded.
    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option = nullptr, const QWidget *widget = nullptr) const override;

    // The standard icons a file dialog shows, each decoded on a call of its own (a few
    // milliseconds each), so a dialog made ahead can spread them over idle turns; false once
    // every one is kept.
    bool keepNextDialogIcon();

private:
    void drawCheckIndicator(const QStyleOption *option, QPainter *painter, const QWidget *widget) const;
    void drawRadioIndicator(const QStyleOption *option, QPainter *painter, const QWidget *widget) const;
    void drawScrollBar(const QStyleOptionComplex *option, QPainter *painter, const QWidget *widget) const;
    void drawMenuItem(const QStyleOption *option, QPainter *painter, const QWidget *widget) const;

    TooltipFollower *m_tooltipFollower = nullptr;
    mutable QMutex m_keptIconsMutex;
    mutable QHash<int, QIcon> m_keptIcons; // (icon << 1 | right to left) -> icon
};
