#pragma once

#include <QVariant>
#include <QWidget>

// Controls a floating notice never covers: a panel marks its row of actions, and the shell's
// notices keep clear of it while it is shown (a notice about the panel must leave its actions
// usable). A mark on the widget itself, so the panel needs nothing of the shell.
namespace notice_clearance {

inline constexpr const char *kProperty = "briskoKeepsNoticesClear";

inline void keepClear(QWidget *widget)
{
    widget->setProperty(kProperty, true);
}

inline bool keepsClear(const QWidget *widget)
{
    return widget->property(kProperty).toBool();
}

} // namespace notice_clearance
