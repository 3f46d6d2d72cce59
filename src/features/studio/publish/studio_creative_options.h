#pragma once

#include "src/features/studio/models/studio_records.h"
#include "src/features/studio/models/studio_text_layer.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class StudioOutputArt;
class StudioSwitch;

// The cut and burn-in options shown beside a chosen output: "CUT" with a chip per ratio the
// platform takes (a video only its master), a caption, a preview framed in the chosen ratio
// (with the text overlay when it is burned in), the burn-in switch when burning in is offered,
// and where the output was already used. Stateless: it shows its props and reports taps.
class StudioCreativeOptions : public QWidget {
    Q_OBJECT
public:
    struct Props {
        StudioJobOutput output;
        StudioRatio master = StudioRatio::square;
        QList<StudioRatio> ratios;
        std::optional<StudioRatio> ratio;
        std::function<void(StudioRatio)> onRatio{};
        bool withCopy = false;
        bool canBurn = false;
        std::function<void(bool)> onWithCopy{};
        StudioTextLayer layer;
        bool offerSwitch = true; // the wizard's own switch serves instead
        int width = 250;
    };

    explicit StudioCreativeOptions(Props props, QWidget *parent = nullptr);
    // New props: the block is laid out again only when what it shows changed, and keeps its
    // preview's art (a playing video goes on playing).
    void setProps(Props props);

    // The chips offered, in order: a video its master only; an image its master first when the
    // platform takes it, then the platform's other ratios.
    static QList<StudioRatio> chipsFor(bool video, StudioRatio master, const QList<StudioRatio> &ratios);
    static QString caption(bool video, StudioRatio master, StudioRatio chosen);
    // "Already used in …" or empty.
    static QString usedLine(const StudioJobOutput &output);
    // The preview's box for a ratio within 260 × 240 and the given width.
    static QSize previewSize(StudioRatio ratio, int width);

    StudioRatio chosen() const;
    QList<QWidget *> chips() const { return m_chips; }

private:
    void build();
    static QString lookKey(const Props &props);

    Props m_props;
    QPointer<StudioOutputArt> m_art;
    QList<QWidget *> m_chips;
};
