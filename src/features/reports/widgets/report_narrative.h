#pragma once

#include <QStringList>
#include <QWidget>

class MarkdownView;
class QVBoxLayout;

// A report's narrative, laid out in slices so that a long one never holds the window: the text
// is cut at line breaks (never inside a table) into slices of about kSliceChars, the first shown
// at once and each further one on a later turn of the event loop. Each line of the narrative is
// a block of its own, so the stacked slices draw exactly as one view of the whole text would.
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

signals:
    void completed();

private:
    void addSlice();
    void addNext();

    QStringList m_slices;
    qsizetype m_next = 0;
    QList<MarkdownView *> m_views;
    QVBoxLayout *m_column;
};
