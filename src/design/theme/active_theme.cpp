/*
 * Holds the one theme in effect and pushes it to Qt. A controller's change or a platform event
 * reaches setBrightness(), which shows the new theme at once or animates towards it; both ways go
 * through show(), which stores the theme, updates the application's palette and fonts, then emits
 * changed(). The theme lives in a static outside the object, so reading it does not create the
 * instance.
 */
#include "src/design/theme/active_theme.h"

#include "src/design/theme/system_color_scheme.h"
#include "src/design/theme/theme_controller.h"
#include "src/design/brisko_style.h"

#include <QApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QToolTip>
#include <QVariantAnimation>

namespace {

Theme &currentTheme()
{
    static Theme theme = AppTheme::light();
    return theme;
}

bool isToolTip(const QObject *object)
{
    // QTipLabel is a private class of Qt, so it can only be recognised by its class name.
    return object->isWidgetType() && object->inherits("QTipLabel");
}

} // namespace

ActiveTheme &ActiveTheme::instance()
{
    // The application owns the object and deletes it; QPointer then turns null, so a later
    // application gets a new instance instead of a dangling pointer.
    static QPointer<ActiveTheme> instance;
    if (!instance) {
        Q_ASSERT(qApp);
        instance = new ActiveTheme(qApp);
    }
    return *instance;
}

const Theme &ActiveTheme::theme() { return currentTheme(); }

ActiveTheme::ActiveTheme(QObject *parent) : QObject(parent)
{
    // Read the platform's own palette before ours replaces it.
    SystemColorScheme::capture();
    m_target = currentTheme().brightness;
    m_from = m_to = currentTheme();

    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(transitionMs);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        show(AppTheme::lerp(m_from, m_to, value.toReal()));
    });
    // stop() does not emit finished, so a change that is interrupted never jumps to its old end
    // theme.
    connect(m_animation, &QVariantAnimation::finished, this, [this] { show(m_to); });

    if (qApp) {
        qApp->installEventFilter(this);
        BriskoStyle::install(); // before the palette: a new style resets it
    }
    // Applied without show(): the theme itself has not changed, so changed() is not emitted.
    applyToApplication(currentTheme());
}

bool ActiveTheme::isTransitioning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void ActiveTheme::follow(ThemeController *controller)
{
    // The old controller is disconnected first, or it would go on driving the theme beside the new
    // one. With null the theme stays as it is, and a running change still completes.
    if (m_controllerConnection)
        disconnect(m_controllerConnection);
    m_controller = controller;
    if (!controller)
        return;
    m_controllerConnection = connect(controller, &ThemeController::changed, this,
                                     [this] { syncWithController(true); });
    syncWithController(false);
}

void ActiveTheme::syncWithController(bool animated)
{
    if (m_controller)
        setBrightness(m_controller->isDark() ? Brightness::Dark : Brightness::Light, animated);
}

void ActiveTheme::setBrightness(Brightness brightness, bool animated)
{
    // All three tests are needed. A blend already carries the target's brightness, so halfway to
    // dark both brightness tests match; only isTransitioning() lets an immediate request for dark
    // cut the animation short.
    if (brightness == m_target && !isTransitioning() && currentTheme().brightness == brightness)
        return;
    m_target = brightness;
    // Stopped before the end themes are replaced: start() does nothing on a running animation, and
    // after an immediate change a running one would paint over the result.
    m_animation->stop();
    m_from = currentTheme(); // from wherever a running change had got to
    m_to = AppTheme::build(brightness);
    if (animated) {
        m_animation->start();
    } else {
        show(m_to);
    }
}

void ActiveTheme::show(const Theme &theme)
{
    // Stored and applied before the signal, so that receivers already find the new theme and
    // palette.
    currentTheme() = theme;
    applyToApplication(theme);
    emit changed();
}

QPalette ActiveTheme::paletteFor(const Theme &t)
{
    const ColorScheme &s = t.scheme;
    const FixedColors &c = t.colors;
    QPalette p;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor ink = disabled ? c.faintText : c.ink;
        p.setColor(group, QPalette::Window, c.pageBackground);
        p.setColor(group, QPalette::WindowText, ink);
        p.setColor(group, QPalette::Base, s.surface);
        p.setColor(group, QPalette::AlternateBase, s.surfaceContainerLow);
        p.setColor(group, QPalette::Text, ink);
        p.setColor(group, QPalette::PlaceholderText, c.faintText);
        p.setColor(group, QPalette::Button, s.surface);
        p.setColor(group, QPalette::ButtonText, ink);
        p.setColor(group, QPalette::BrightText, s.onPrimary);
        p.setColor(group, QPalette::Highlight, disabled ? c.softFill : s.primary);
        p.setColor(group, QPalette::HighlightedText, disabled ? c.faintText : s.onPrimary);
        p.setColor(group, QPalette::Link, s.primary);
        p.setColor(group, QPalette::LinkVisited, s.onPrimaryContainer);
        p.setColor(group, QPalette::ToolTipBase, c.tooltip);
        p.setColor(group, QPalette::ToolTipText, c.onTooltip);
        p.setColor(group, QPalette::Light, s.surface);
        p.setColor(group, QPalette::Midlight, c.hairline);
        p.setColor(group, QPalette::Mid, c.strongBorder);
        p.setColor(group, QPalette::Dark, c.controlBorder);
        p.setColor(group, QPalette::Shadow, s.shadow);
    }
    // Must follow the loop, which gives the disabled group the same Base as the others.
    p.setColor(QPalette::Disabled, QPalette::Base, c.softFill);
    return p;
}

void ActiveTheme::applyToApplication(const Theme &theme)
{
    if (!qApp)
        return;
    const QPalette palette = paletteFor(theme);
    QApplication::setPalette(palette);
    QToolTip::setPalette(palette);
    const QFont font = theme.text.bodyMedium.font();
    // This runs on every frame of a change, while blending moves only colours. The comparison
    // avoids setting an equal font each time, which would send font changes through the widgets.
    if (QApplication::font() != font)
        QApplication::setFont(font);
    const QFont tipFont = theme.tooltip.text.font();
    if (QToolTip::font() != tipFont)
        QToolTip::setFont(tipFont);
    // A tooltip on screen keeps the palette it was shown with.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (isToolTip(w))
            w->setPalette(palette);
}

bool ActiveTheme::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ThemeChange:
        // The platform's appearance changed: system mode follows it.
        if (m_controller && m_controller->mode() == ThemeMode::System && watched->isWindowType())
            syncWithController(true);
        break;
    default:
        break;
    }
    // The event is only observed, never consumed, so its receiver still gets it.
    return QObject::eventFilter(watched, event);
}
