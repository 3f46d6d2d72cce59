#pragma once

#include "src/design/text_style.h"

#include <QWidget>

#include <functional>

class QPainter;
struct Theme;

// A line (or a few wrapped lines) of text painted in a style of the theme in effect. The style
// is a function of the theme, so pinned brightness and theme changes need no restyling:
//
//   new DsText(tr("Signed in"), [](const Theme &t) { return t.text.bodySmall; }, this);
//
// One line is cut with an ellipsis when it does not fit; with maxLines > 1 the text wraps and
// the last line is cut.
class DsText : public QWidget {
    Q_OBJECT
public:
    using StyleFn = std::function<TextStyle(const Theme &)>;

    DsText(const QString &text, StyleFn style, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setStyleFn(StyleFn style);
    // The style for the theme in effect here.
    TextStyle resolvedStyle() const;
    // The colour the text is drawn in (the style's colour, else on surface).
    QColor resolvedColor() const;

    void setMaxLines(int lines);
    int maxLines() const { return m_maxLines; }
    void setAlignment(Qt::Alignment alignment);
    void setUpperCase(bool upper);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_maxLines > 1; }
    int heightForWidth(int width) const override;

    // The text as drawn now, at its size, made of copies: it may be painted later and on any
    // thread (a chart's saved image is drawn on a worker).
    std::function<void(QPainter &)> picture() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // What a paint draws: the style and colour in effect, the lines at the width.
    struct Drawn {
        TextStyle style;
        QColor color;
        Qt::Alignment alignment;
        QSizeF size;
        bool wrapped = false;
        QStringList lines;
    };
    Drawn drawn() const;
    static void paintDrawn(QPainter &p, const Drawn &drawn);
    QString shownText() const;
    void fitHeight();
    QStringList wrappedLines(qreal width) const;
    void forgetLines();

    QString m_text;
    StyleFn m_style;
    int m_maxLines = 1;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool m_upper = false;

    // Layouts ask a wrapped text for its height at a width several times a pass, and usually at
    // one or two widths: the last two wrappings are kept, for the style they were made in.
    struct Wrapped {
        qreal width = -1;
        TextStyle style; // without its colour, which does not move a line break
        qreal scaledSize = 0;
        QStringList lines;
    };
    mutable Wrapped m_wrapped[2];
    mutable int m_newerWrapped = 0;
};
