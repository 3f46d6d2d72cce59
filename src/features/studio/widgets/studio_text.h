#pragma once

#include "src/features/studio/widgets/studio_palette.h"
#include "src/widgets/ds/ds_text.h"

#include <QMargins>
#include <QWidget>

#include <functional>

// A studio text style chosen from the palette in effect.
using StudioStyleFn = std::function<TextStyle(const StudioPalette &)>;

// A DsText whose style is picked from the studio palette of the theme in effect: one line cut
// with an ellipsis, or with maxLines > 1 wrapped and cut on its last line.
DsText *studioText(const QString &text, StudioStyleFn style, QWidget *parent = nullptr, int maxLines = 1);
// The same style function in the form DsText takes.
DsText::StyleFn studioStyle(StudioStyleFn style);

// An icon glyph of the icon font in a palette colour; it takes no clicks.
class StudioGlyph : public QWidget {
    Q_OBJECT
public:
    using Colour = std::function<QColor(const StudioPalette &)>;
    StudioGlyph(QString name, qreal size, Colour colour, QWidget *parent = nullptr);
    void setName(const QString &name);
    void setColour(Colour colour);
    const QString &name() const { return m_name; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    qreal m_size;
    Colour m_colour;
};

// A thin horizontal rule in the palette's divider colour.
class StudioDivider : public QWidget {
    Q_OBJECT
public:
    explicit StudioDivider(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The box of a studio text field around a frameless editor (a QLineEdit or QPlainTextEdit):
// radius 8, a fill (`surface` or `sunken`), a 1 px `lineStrong` border that turns `accent` (at
// the focus width) while the editor has the keyboard. It sets the editor's font and colours
// (`ink` text, `muted` hint) and keeps them in step with the theme.
class StudioFieldBox : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool sunken = false;
        int focusWidth = 1;
        QMargins padding{10, 9, 10, 9};
        TextStyle (*style)(const StudioPalette &) = nullptr; // the editor's text; 13 regular by default
    };
    StudioFieldBox(QWidget *editor, Options options, QWidget *parent = nullptr);
    QWidget *editor() const { return m_editor; }
    bool hasEditorFocus() const { return m_focused; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyLook();
    QWidget *m_editor;
    Options m_options;
    bool m_focused = false;
};
