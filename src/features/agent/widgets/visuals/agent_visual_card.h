#pragma once

#include "src/features/agent/models/agent_visual.h"
#include "src/features/agent/widgets/visuals/chart_view.h"

#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class DsText;
class QAbstractButton;
class QVBoxLayout;

// How a card reaches the screen around it: the composer's prefill (the head-to-head follow-up)
// and the screen's transient notices. Either may be absent.
struct VisualCardHooks {
    PrefillFn prefill{};
    std::function<void(const QString &)> notice{};
};

// One chart of a reply: the title and the chart of its format (the capture region, on the page
// background), its notes, and the export actions "CSV" (when the payload has table rows) and
// "Save image". A format without a view renders nothing at all: the card is an empty, zero-size
// box.
//
// The export buttons keep a few pixels of padding before their icon, shown when hovered. So that
// the first icon lines up with the chart's edge, the card reaches `actionReach` pixels further
// left than its chart: the title, chart and notes stand that far in from the card's left edge and
// the action row starts at it. Whoever places the card lets it reach into its margin.
class AgentVisualCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int actionReach = 6;

    AgentVisualCard(const AgentVisual &visual, VisualCardHooks hooks, QWidget *parent = nullptr);
    ~AgentVisualCard() override;

    // A newer version of the visual (same id): the view keeps its state.
    void setVisual(const AgentVisual &visual);
    const AgentVisual &visual() const { return m_visual; }

    // "brisko-<format with - for _>-<window.start>-<window.end>", made safe as a file name.
    static QString fileStem(const AgentVisual &visual);
    // The table as CSV: UTF-8 without a byte-order mark, lines ended by a line feed.
    static QByteArray csv(const AgentVisual &visual);
    // One CSV cell: quoted when it holds a quote, a comma or a line feed; a text that a
    // spreadsheet would read as a formula gets a leading apostrophe.
    static QString csvCell(const QVariant &value);

    void saveCsv();
    void saveImage();
    // The capture region (title and chart) as PNG bytes at two image pixels per logical pixel;
    // empty when it cannot be rendered or is too large to export.
    QByteArray imageBytes() const;
    // Whether a capture region of this logical size can be saved as an image: at twice the size
    // it must stay within what a painter draws (32 767 pixels a side) and about 160 MB.
    static bool fitsImage(const QSize &region);
    // What "Save image" says about a chart too large for it: CSV is offered only where the card
    // has that button.
    static QString tooLargeSentence(bool offersCsv);

    ChartView *view() const { return m_view; }
    QWidget *captureRegion() const { return m_capture; }
    QAbstractButton *csvButton() const { return m_csv; }
    QAbstractButton *imageButton() const { return m_image; }
    // The shown title ("" without one) and notes, for tests.
    QString shownTitle() const;
    QStringList shownNotes() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // The capture region (the page's background, the title and the chart) as shown now, as a
    // picture made of copies: it paints on any thread.
    ChartPicture capturePicture() const;
    // A capture region's picture drawn at twice its size (what "Save image" encodes, on a
    // worker), or a null image when it cannot be.
    static QImage renderImage(const ChartPicture &picture, const QSize &region);

private:
    void rebuildChrome();
    QCoro::Task<> runSaveImage();
    QCoro::Task<> save(QString suggested, QByteArray bytes, QString extension);

    AgentVisual m_visual;
    VisualCardHooks m_hooks;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_capture = nullptr;
    DsText *m_title = nullptr;
    ChartView *m_view = nullptr;
    QWidget *m_notes = nullptr;
    QAbstractButton *m_csv = nullptr;
    QAbstractButton *m_image = nullptr;
};
