#pragma once

#include <QStringList>
#include <QWidget>

class MarkdownView;

// A report's narrative, laid out in slices so that a long one never holds the window: the text
// is cut at line breaks (never inside a table) into slices of about kSliceChars, the first shown
// at once and each further one on a later turn of the event loop. Each line of the narrative is
// a block of its own, so the stacked slices draw exactly as one view of the whole text would.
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
    bool isComplete() const { return m_next >= m_slices.size(); }
    // The views shown so far, top to bottom.
    QList<MarkdownView *> views() const { return m_views; }
    // The whole narrative.
    QString text() const { return m_slices.join(QLatin1Char('\n')); }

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
    // The shown slices' height at `width`, and their characters.
    int shownHeight(int width) const;
    // Places the views from `from` on, top to bottom, at the narrative's width.
    void stack(qsizetype from);

    QStringList m_slices;
    qsizetype m_next = 0;
    qsizetype m_shownChars = 0;
    qsizetype m_totalChars = 0;
    QList<MarkdownView *> m_views;
};
