#pragma once

#include "src/features/dashboard/controllers/home_dashboard_controller.h"

#include <QCoroTask>
#include <QImage>
#include <QWidget>

// One creative of the top-creatives row: its thumbnail (or a hatch saying why there is none), the
// studio badge and the video chip, the platform and name, and its ROAS and CTR.
class CreativeTile : public QWidget {
    Q_OBJECT
public:
    explicit CreativeTile(TopCreative creative, QWidget *parent = nullptr);
    const TopCreative &creative() const { return m_creative; }
    // What the thumbnail box shows now: "image", "loading", or the hatch's text.
    QString thumbnailState() const;
    QString statsText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QCoro::Task<> load(QString url);
    QRectF thumbRect() const;
    QRectF badgeRect() const;

    TopCreative m_creative;
    QImage m_image;
    bool m_failed = false;
    bool m_loading = false;
};

// The top-creatives tile: up to five creatives in five equal slots, notes on platforms whose ads
// are missing, loading placeholders and the failure or empty lines.
class CreativesBody : public QWidget {
    Q_OBJECT
public:
    explicit CreativesBody(Loadable<CreativeFeed> load, QWidget *parent = nullptr);
    void setLoad(Loadable<CreativeFeed> load);
    QList<CreativeTile *> tiles() const;

    // The note under the row (or the empty line's addition).
    static QString noteOf(const CreativeFeed &feed);
    // The empty line's message for a feed without creatives.
    static QString emptyMessage(const CreativeFeed &feed);

private:
    void rebuild();
    Loadable<CreativeFeed> m_load;
};
