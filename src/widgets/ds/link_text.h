#pragma once

#include "src/design/text_style.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QTextLayout;
struct Theme;

// A sentence with links in it ("Forgot password?", "I agree to the Terms of Service and Privacy
// Policy"): wrapped text in a style of the theme, its links in the accent colour at weight 600.
// A click on a link follows it; so does the keyboard: each link is a Tab stop of its own, in
// reading order, with the kit's focus ring around it, and Return, Enter or Space follows it.
// Disabled, the links read in the faint colour and follow nothing.
//
//   auto *consent = new LinkText([](const Theme &t) { return t.text.bodySmall; }, this);
//   consent->setParts({{"I agree to the "}, {"Terms of Service", "terms"}, {"."}});
//   connect(consent, &LinkText::linkActivated, this, [](const QString &link) { ... });
class LinkText : public QWidget {
    Q_OBJECT
public:
    using StyleFn = std::function<TextStyle(const Theme &)>;
    struct Part {
        QString text;
        QString link = {}; // none: plain text
    };

    explicit LinkText(StyleFn style, QWidget *parent = nullptr);
    ~LinkText() override;

    void setParts(const QList<Part> &parts);
    // Left (the default), centred or right, line by line.
    void setAlignment(Qt::Alignment alignment);

    QString text() const;
    QStringList links() const;
    // The link under the keyboard while the text has it, else none.
    QString focusedLink() const;
    // Where a link's first line sits, in the widget's coordinates (empty for an unknown link).
    QRectF linkRect(const QString &link) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void linkActivated(const QString &link);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Span {
        int start = 0;
        int length = 0;
        QString link;
    };
    TextStyle style() const;
    // Laid out for the text's width inside the ring's room; kept until the width or style changes.
    QTextLayout &layoutFor(qreal width) const;
    // The size of the text laid out at `layoutWidth`, as wide as its widest line.
    QSize widestLineAt(qreal layoutWidth) const;
    void forgetLayout();
    // The boxes of a link's text, one a line, in the widget's coordinates.
    QList<QRectF> boxesOf(int span) const;
    int spanAt(const QPointF &point) const;
    void moveCursorTo(int span);
    QColor linkColor() const;
    void syncAccessibleName();

    StyleFn m_style;
    QList<Span> m_spans; // the links
    QString m_text;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    int m_cursor = -1;  // the link under the keyboard
    int m_pressed = -1; // the link a press started on
    int m_hovered = -1;
    mutable std::unique_ptr<QTextLayout> m_layout;
    mutable qreal m_layoutWidth = -1;
    mutable TextStyle m_layoutStyle;
    mutable QColor m_layoutLink;
    mutable int m_layoutHovered = -1;
    mutable qreal m_layoutHeight = 0;
};
