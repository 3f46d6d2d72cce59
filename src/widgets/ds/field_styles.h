#pragma once

#include "src/design/text_style.h"

#include <QColor>
#include <QMargins>
#include <QString>

class QWidget;
struct Theme;

// The shared look of the application's text inputs: a filled box with corner radius 8 and a
// 1 px border, a label above it and captions below it. These style functions let a screen dress
// a stock control the same way BriskoTextField looks.

// Body medium at 13 with line height 1.25, on surface: the value text of controls.
TextStyle briskoControlTextStyle(const Theme &theme);
TextStyle briskoControlTextStyle(const QWidget *context);
// Body small at 11.5, line height 1.35, in the caption colour: help texts and counters.
TextStyle briskoFieldCaptionStyle(const Theme &theme);
TextStyle briskoFieldCaptionStyle(const QWidget *context);
// Label medium at 12, weight 600; the disabled colour when not enabled.
TextStyle briskoFieldLabelStyle(const Theme &theme, bool enabled);
TextStyle briskoFieldLabelStyle(const QWidget *context, bool enabled);
// The hint inside an empty box: body medium at 13, line height 1.25, faint.
TextStyle briskoFieldHintStyle(const Theme &theme);
// The caption style in the error colour.
TextStyle briskoFieldErrorStyle(const Theme &theme);

// The decoration of a stock control (drop-down choosers in forms): dense, filled with the
// surface colour, with the borders of each state.
struct ControlDecoration {
    QColor fill;
    QMargins contentPadding{10, 6, 10, 6};
    qreal radius = 8;
    qreal borderWidth = 1;
    QColor border;         // idle and enabled
    QColor focusedBorder;
    QColor errorBorder;    // also while focused in error
    QColor disabledBorder;
    TextStyle hint;
    TextStyle helper;
    TextStyle error;
    QString helperText;
    int helperMaxLines = 3;
    int errorMaxLines = 3;
};
ControlDecoration briskoControlDecoration(const QWidget *context, const QString &helperText = {});
ControlDecoration briskoControlDecoration(const Theme &theme, const QString &helperText = {});

// The states a text field's look depends on.
struct FieldState {
    bool error = false;
    bool hovered = false;
    bool focused = false;
    bool enabled = true;
};

// What a BriskoTextField's box looks like in given states.
struct FieldLook {
    QColor border;
    QColor fill;
    QColor text;
    QColor label;

    bool operator==(const FieldLook &) const = default;
};
FieldLook briskoFieldLook(const Theme &theme, const FieldState &state);
