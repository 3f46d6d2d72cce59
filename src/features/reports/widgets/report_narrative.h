#pragma once

#include <QStringList>
#include <QWidget>

#include <algorithm>

class MarkdownView;

// A report's narrative, laid out in slices so that a long one never holds the window: the text
// is cut at line breaks (never inside a table) into slices of about kSliceChars, the first shown
// at once and each further one on a later turn of the event loop. Each slice is cut from the
// text only when it is shown, so opening a long narrative reads no more of it than its first
// slice. Each line of the narrative is a block of its own, so the stacked slices draw exactly as
// one view of the whole text would.
//
// While slices are still coming, the narrative keeps the height it first gave (the shown slices'
// height scaled to the whole text) and stacks its slices itself: a new slice then moves nothing
// else on the page, so the page around it is not laid out again on every turn. Once the last
// slice is in, the narrative gives its true height, and the page is laid out once.
class ReportNarrative : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSliceChars = 3000;

    // `whole`: every slice at once (a text whose layouts are already cached).
    ReportNarrative(const QString &markdown, bool whole, QWidget *parent = nullptr);

    // The slices of `markdown`, each about `size` characters (a longer line or table whole);
    // joined with line breaks they give the text back.
    static QStringList slices(const QString &markdown, int size = kSliceChars);

    // Whether every slice is shown; completed() says when that happens.
    bool isComplete() const { return m_cut > m_text.size(); }
    // The views shown so far, top to bottom.
    QList<MarkdownView *> views() const { return m_views; }
    // The whole narrative.
    const QString &text() const { return m_text; }
    // How much of the text has been cut into slices so far.
    qsizetype slicedChars() const { return std::min(m_cut, m_text.size()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void completed();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void addSlice();
    void addNext();
    // The end of the slice that starts at `from` (the start of a line): the line break after
    // its last line, or the text's end.
    static qsizetype sliceEnd(QStringView text, qsizetype from, int size);
    // The shown slices' height at `width`.
    int shownHeight(int width) const;
    // Places the views from `from` on, top to bottom, at the narrative's width.
    void stack(qsizetype from);

    QString m_text;
    qsizetype m_cut = 0; // where the next slice starts; past the text's end once all are shown
    int m_stackedWidth = 0; // the width the views are laid out at, 0 before the page gives one
    QList<MarkdownView *> m_views;
};
