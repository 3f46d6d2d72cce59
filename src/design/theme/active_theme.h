#pragma once

#include "src/design/theme/app_theme.h"

#include <QObject>
#include <QPalette>
#include <QPointer>

class QVariantAnimation;
class ThemeController;

// The application's theme in effect. Widgets paint from `ActiveTheme::theme()` (usually via
// AppTheme::of(this)) and repaint on `changed()`, which fires on every frame of the 200 ms theme
// change and once at its end. The application palette, font and tooltips follow it, and stock
// controls are drawn by BriskoStyle, which it installs.
//
//   connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, qOverload<>(&QWidget::update));
class ActiveTheme : public QObject {
    Q_OBJECT
public:
    static constexpr int transitionMs = 200;

    // Needs a QGuiApplication; created on first use as a child of it.
    static ActiveTheme &instance();
    // The theme in effect (light until something applies another). Safe without an application.
    static const Theme &theme();

    // The brightness the theme is at or moving to.
    Brightness brightness() const { return m_target; }
    bool isTransitioning() const;

    // Shows the controller's brightness at once, then follows its changes (and, in system mode,
    // the platform's) with the animated theme change. Null stops following.
    void follow(ThemeController *controller);
    // Moves to `brightness`; without `animated` the change is immediate.
    void setBrightness(Brightness brightness, bool animated = true);

    // The QPalette that stock Qt widgets get for a theme.
    static QPalette paletteFor(const Theme &theme);

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ActiveTheme(QObject *parent);
    void show(const Theme &theme);
    void applyToApplication(const Theme &theme);
    void syncWithController(bool animated);

    QVariantAnimation *m_animation = nullptr;
    Theme m_from;
    Theme m_to;
    Brightness m_target = Brightness::Light;
    QPointer<ThemeController> m_controller;
    QMetaObject::Connection m_controllerConnection;
};
