#pragma once

#include "src/features/studio/models/studio_catalog.h"
#include "src/features/studio/models/studio_records.h"
#include "src/features/studio/models/studio_text_layer.h"
#include "src/features/studio/widgets/studio_palette.h"
#include "src/widgets/shell/modal_overlay.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QScrollArea;
class StudioComposerController;
class StudioPlacementCard;
class StudioTap;
class DsText;

// One cut the placement board asked of the server: pending until it settles, then ready or failed.
class StudioPlacementCut : public QObject {
    Q_OBJECT
public:
    enum class State { pending, ready, failed };
    State state = State::pending;
    StudioPrepared prepared;
signals:
    void settled();
};

// Shows one finished variant of a run in every placement picked in the output panel, grouped by
// platform, each as a small mock-up (feed post, full-screen story or display ad) built from the
// cut the server prepares for the placement's ratio, with the run's text overlay on top. A card
// can be reframed (the reframe dialog) and downloaded (the studio download). Cuts are asked for
// lazily, once per output and ratio while the board is open, shared by every card of that ratio.
//
// Without a run the board shows the run on the stage; a reframe of that run is handed to the
// composer as its focus, so the stage shows the same framing. The board reads the composer when
// it builds and changes nothing else of it.
class StudioPlacementBoard : public ModalOverlay {
    Q_OBJECT
public:
    static constexpr int kWidth = 1040;
    static constexpr int kHeight = 700;
    static constexpr int kEdge = 28;

    using Cut = StudioPlacementCut;

    // `brandName` is the client's name; its first character is the mock-ups' avatar.
    StudioPlacementBoard(QWidget *anchor, StudioComposerController &controller, QString brandName,
                         std::optional<StudioJob> job = {}, StudioNoticeHost notice = {});
    ~StudioPlacementBoard() override;

    void open();

    // ---- What the board shows now (derived from the composer or the given run).
    const QString &brandName() const { return m_brandName; }
    bool onStage() const;
    std::optional<QString> jobId() const;
    QList<StudioJobOutput> outputs() const;
    StudioRatio master() const;
    StudioMode mode() const;
    // The overlay painted over the cards; none when there is nothing to paint.
    std::optional<StudioTextLayer> layer() const;
    QString headline() const;
    const QString &cta() const;
    // The succeeded outputs, in order, and the one shown (none when nothing succeeded).
    QList<StudioJobOutput> succeeded() const;
    std::optional<StudioJobOutput> shown() const;
    // The picked placements that take the run's mode, in catalogue order, and their platforms.
    QList<StudioPlacement> placements() const;
    QList<AdPlatform> platforms() const;
    // "<n> placement(s) · <m> platform(s)".
    QString countLine() const;
    // The body's sentence when it shows no cards; empty otherwise.
    QString emptyText() const;
    bool canReframe(const StudioJobOutput &output, StudioRatio ratio) const;
    // The mock-ups' avatar letter: the brand name's first character in capitals, "A" without one.
    static QString avatarLetter(const QString &brandName);
    // "1:1 · 1080×1080", then " · fitted" (video) or " · smart crop" away from the master.
    static QString captionLine(const StudioPlacement &placement, StudioRatio master, bool video);
    // The downloaded file's name without its extension: the variant, then the file's own pixel
    // size when it is known ("creative-v2-288x360"); a size is never guessed from the placement.
    static QString downloadStem(qint64 index, std::optional<qint64> width, std::optional<qint64> height);
    // The file a card downloads when it needs no cut (the master ratio, or a video): the saved
    // composite, else the output itself; none when a cut is needed.
    static std::optional<QString> directFile(const StudioJobOutput &output, StudioRatio ratio, StudioRatio master);
    // The card's width for a ratio: 180 vertical, 300 from 1.5 wide, 230 otherwise.
    static int cardWidth(StudioRatio ratio);

    // ---- State and actions.
    int variant() const { return m_variant; }
    void setVariant(int index);
    std::optional<AdPlatform> platform() const { return m_platform; }
    void setPlatform(std::optional<AdPlatform> platform);
    // The cut of an output and ratio, asked of the server on first use.
    Cut *cut(const StudioJobOutput &output, StudioRatio ratio);
    // The cut under that key when one was asked for ("<index>|<ratio>").
    Cut *cutAt(const QString &key) const { return m_cuts.value(key).get(); }
    QCoro::Task<> reframe(StudioJobOutput output, StudioRatio ratio);
    QCoro::Task<> download(StudioJobOutput output, StudioPlacement placement);

    QList<StudioPlacementCard *> cards() const { return m_cards; }
    QList<StudioTap *> thumbnails() const { return m_thumbs; }
    QList<StudioTap *> chips() const { return m_chips; }
    StudioTap *closeButton() const { return m_close; }

protected:
    void layoutCard() override;

private:
    void rebuild();
    void rebuildHeader();
    void rebuildBody();
    void syncCards(const QString &key);

    QPointer<StudioComposerController> m_controller;
    QString m_brandName;
    std::optional<StudioJob> m_job;
    StudioNoticeHost m_notice;
    int m_variant = 0;
    std::optional<AdPlatform> m_platform;
    QMap<QString, std::shared_ptr<Cut>> m_cuts;

    DsText *m_count = nullptr;
    QWidget *m_thumbRow = nullptr;
    QWidget *m_chipRow = nullptr;
    QWidget *m_body = nullptr;
    QScrollArea *m_scroll = nullptr;
    StudioTap *m_close = nullptr;
    QList<StudioTap *> m_thumbs;
    QList<StudioTap *> m_chips;
    QList<StudioPlacementCard *> m_cards;
};

// One placement's mock-up with its caption, its reframe and download buttons.
class StudioPlacementCard : public QWidget {
    Q_OBJECT
public:
    enum class Mockup { feed, story, display };
    // What the art area shows now.
    enum class Art { output, pending, failed, cut, cutFailed };

    StudioPlacementCard(StudioPlacementBoard &board, StudioPlacement placement, StudioJobOutput output, QWidget *parent = nullptr);

    const StudioPlacement &placement() const { return m_placement; }
    const StudioJobOutput &output() const { return m_output; }
    Mockup mockup() const { return m_mockup; }
    Art art() const;
    // The cut's key, or empty when the card asks for none (the master ratio, a video).
    const QString &cutKey() const { return m_key; }
    QString caption() const;
    StudioTap *reframeButton() const { return m_reframe; }
    StudioTap *downloadButton() const { return m_download; }
    QWidget *artWidget() const { return m_art; }
    // Follows the cut's state (called as it settles or is replaced).
    void syncArt();

    static Mockup mockupFor(const StudioPlacement &placement);

private:
    StudioPlacementBoard &m_board;
    StudioPlacement m_placement;
    StudioJobOutput m_output;
    Mockup m_mockup;
    QString m_key;
    QWidget *m_art = nullptr;
    StudioTap *m_reframe = nullptr;
    StudioTap *m_download = nullptr;
};

// Opens the placement board over the window of `context`: of the run on the stage, or of `job`.
// It needs the composer's studio back end to ask for cuts; without one every cut fails.
StudioPlacementBoard *studioShowPlacementBoard(QWidget *context, StudioComposerController &controller, const QString &brandName,
                                               std::optional<StudioJob> job = {}, StudioNoticeHost notice = {});
