#pragma once

#include <QStringList>
#include <QWidget>

#include <algorithm>

class MarkdownView;
class ReportNarrativeTable;

// A report's narrative, laid out in slices so that a long one never holds the window: the text
// is cut at line breaks (never inside a table) into slices of about kSliceChars, the first shown
// at once and each further one on a later turn of the event loop. Each slice is cut from the
// text only when it is shown, so opening a long narrative reads no more of it than its first
// slice. Each line of the narrative is a block of its own, so the stacked slices draw exactly as
// one view of the whole text would. Two shapes no slice of that size can hold are cut otherwise:
// a paragraph line more than twice kSliceChars long is cut after a sentence (else a blank) into
// pieces of about that size, each piece starting a line of its own; a table longer than
// kSliceChars is a slice alone, drawn by a ReportNarrativeTable that lays out only the rows in
// sight.
//
// The slices are laid out at the narrative's width only, a few a turn (kTurnChars, or
// kTurnBudgetMs of work): asked for its height at another width, the narrative answers from the
// slices laid out (their text grows taller as the column narrows), and at a new width it lays
// its slices out again on later turns, placing those not yet laid out by that estimate. While
// slices are coming or being laid out again, the narrative keeps the height it gave and stacks
// its slices itself: a new slice then moves nothing else on the page, so the page around it is
// not laid out again on every turn. Once every slice is in and laid out at its width, the
// narrative gives its true height, and the page is laid out once.
class ReportNarrative : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSliceChars = 3000;
    // A turn lays out at most about this much of the narrative, and stops sooner once it has
    // taken kTurnBudgetMs.
    static constexpr int kTurnChars = 4 * kSliceChars;
    static constexpr double kTurnBudgetMs = 8;

    // `whole`: every slice at once (a text whose layouts are already cached).
    ReportNarrative(const QString &markdown, bool whole, QWidget *parent = nullptr);

    // The slices of `markdown`, each about `size` characters (a longer table whole, a line longer
    // than twice kSliceChars in pieces of at least kSliceChars); joined with line breaks they give
    // the text back, except where a long line was cut (the pieces of a line join without one).
    static QStringList slices(const QString &markdown, int size = kSliceChars);

    // Whether every slice is shown; completed() says when that happens.
    bool isComplete() const { return m_cut > m_text.size(); }
    // Whether every slice is laid out at the narrative's width (and it gives its true height).
    bool isSettled() const;
    // The views of the text slices shown so far, top to bottom (a long table's view is not
    // among them).
    QList<MarkdownView *> views() const;
    // The views of the long tables shown so far.
    QList<ReportNarrativeTable *> tables() const;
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
    struct Part {
        QWidget *view = nullptr;
        qsizetype chars = 0;
        bool table = false;
        int laidWidth = 0; // the width `height` is known at, 0 before any
        int height = 0;
        qsizetype start = 0;
        qsizetype end = 0;     // where it ends now: for a piece of a long line, where its last line ends
        qsizetype cutEnd = 0;  // where the slice was cut
        bool joinsNext = false; // a piece of a long line that the next part continues
    };
    struct Cut {
        qsizetype end;  // where the slice ends
        qsizetype next; // where the next starts: past the line break, or the end itself within a line
        bool table;     // a long table alone
    };
    static Cut nextCut(QStringView text, qsizetype from, int size);
    // The end of a table longer than `size` that starts at `from` (the line break after its last
    // row, or the text's end), or -1. Not `toItsEnd`: only whether there is one, the table read no
    // further than `size` (the answer, when not -1, is then no end).
    static qsizetype longTableEnd(QStringView text, qsizetype from, int size, bool toItsEnd = true);
    // Where a paragraph line [start, end) longer than twice `size` is cut, after about `size`.
    static qsizetype lineCut(QStringView text, qsizetype start, qsizetype end, int size);
public:
    // The offset in a paragraph's Markdown of the character shown at `shown` in its laid-out text,
    // or -1 when that character is inside a bold or code run.
    static qsizetype sourceOffset(QStringView markdown, qsizetype shown);
private:

    void addSlice();
    // One turn's work: the slices not yet laid out at the narrative's width, then the next slices.
    void work();
    void workLater();
    // Whether every slice shown is laid out at the narrative's width.
    bool laidOut() const;
    // The part's height at the narrative's width: laid out, else estimated.
    int partHeight(const Part &part, int width) const;
    void layOut(Part &part);
    // A piece of a long line ends where its last laid-out line begins, the rest going to the next
    // piece: each piece then ends with a whole line, and the line reads on as one paragraph.
    void endOnWholeLine(Part &part);
    // The pixels a part overlaps the one above: a piece continuing a line has no paragraph gap.
    int overlapAbove(qsizetype index) const;
    // Lays out the slices not yet laid out at the narrative's width, those in sight first, for
    // about a turn's worth (kTurnChars laid out anew, or kTurnBudgetMs).
    void layOutPending();
    // Places the views top to bottom at the narrative's width.
    void stack();
    // Once every slice is in and laid out: the true height, and completed() the first time.
    void settle();

    QString m_text;
    qsizetype m_cut = 0; // where the next slice starts; past the text's end once all are shown
    int m_width = 0;     // the width the views are laid out at, 0 before the page gives one
    QList<Part> m_parts;
    bool m_workQueued = false;
    bool m_announced = false;
    int m_averageChar = 0; // of the font, for the slices never laid out
    int m_lineSpacing = 0;
};
