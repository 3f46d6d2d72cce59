#pragma once

#include "src/features/studio/widgets/studio_palette.h"
#include "src/widgets/ds/ds_animation.h"
#include "src/widgets/ds/ds_text.h"

#include <QCoroTask>
#include <QImage>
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
    // The field whose keyboard focus the border follows when the editor holds more than the
    // field (the prompt's box also holds its footer row); the editor itself by default.
    void followFocusOf(QWidget *field);
    bool hasEditorFocus() const { return m_focused; }
    // The border as painted now: it moves between `lineStrong` at 1 px and `accent` at the
    // focus width over 120 ms when the focus changes (at once when motion is reduced).
    QColor borderColour() const { return m_border.value(); }
    qreal borderWidth() const { return m_width.value(); }
    bool borderMoving() const { return m_border.isRunning(); }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyLook();
    void followFocus(bool animate);
    QWidget *m_editor;
    QWidget *m_focusField;
    Options m_options;
    bool m_focused = false;
    Animated<QColor> m_border{this, ds::hoverMs};
    Animated<qreal> m_width{this, ds::hoverMs};
};

// A column or row laid out over the whole of `widget`, without margins, `spacing` apart.
class QHBoxLayout;
class QVBoxLayout;
QVBoxLayout *studioColumn(QWidget *widget, int spacing = 0);
QHBoxLayout *studioRow(QWidget *widget, int spacing = 0);
// Removes and deletes every item of the layout with its widget.
void studioClearLayout(QLayout *layout);
// A frameless vertical scroll area over `content`, transparent, never scrolling sideways.
class QScrollArea;
QScrollArea *studioScrollArea(QWidget *content, QWidget *parent = nullptr);

// A picture from an address (through the safe fetch and its cache): cover-fit and clipped to
// the radius, or contained; `sunken` while it loads or when it fails unless `contain`. It takes
// no clicks. A picture shown in a small box of known size (`decodeBox`, logical pixels) is
// decoded at about that size.
class StudioRemoteImage : public QWidget {
    Q_OBJECT
public:
    StudioRemoteImage(const QString &url, bool contain, qreal radius = 0, QWidget *parent = nullptr, QSize decodeBox = {});
    void setUrl(const QString &url);
    bool hasImage() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> load(QString url, QSize box);
    QSize decodeBox() const;
    QString m_url;
    QSize m_decodeBox;
    bool m_contain;
    qreal m_radius;
    QImage m_image;
};
