#pragma once

#include "src/core/ads/ad_platform.h"
#include "src/features/campaigns/models/ad_creative_draft.h"
#include "src/features/studio/models/studio_records.h"
#include "src/features/studio/models/studio_text_layer.h"
#include "src/features/studio/services/studio_creative_source.h"
#include "src/features/studio/services/studio_service.h"
#include "src/features/studio/widgets/studio_dialog.h"

#include "cloud/firestore.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class StudioInkButton;
class StudioOutputArt;
class StudioTap;
class StudioTileRing;

// The picker of campaign creation's "From Studio": the project's finished outputs of the ad's
// kind (images or videos) in a grid on the left; a pick shows its cut and burn-in options on
// the right; "Use this creative" prepares the file (the cut, the text burned in when asked) and
// closes with it. A click beside the card or Escape dismisses it, also while it prepares (the
// result is then dropped).
class StudioPickerDialog : public StudioDialog {
    Q_OBJECT
public:
    using WatchRuns = std::function<cloud::ListenerRegistration(StudioService::Handler<QList<StudioJob>> onData,
                                                                StudioService::ErrorHandler onError)>;
    using BuildPick = std::function<QCoro::Task<StudioCreativePick>(StudioJob job, StudioTextLayer layer, StudioJobOutput output,
                                                                    StudioRatio ratio, bool withCopy)>;
    struct Options {
        AdPlatform platform = AdPlatform::meta;
        bool video = false;
        WatchRuns watchRuns;  // the project's runs, newest first
        BuildPick build;      // prepares and downloads the chosen file
    };

    StudioPickerDialog(QWidget *anchor, Options options);
    ~StudioPickerDialog() override;

    // Shows the picker over the anchor's window and waits: the pick, or none when it was
    // cancelled or dismissed.
    static QCoro::Task<std::optional<StudioCreativePick>> ask(QWidget *anchor, Options options);

    // The text layer of a run: its brief's "copy" read as a layer; the empty default otherwise.
    static StudioTextLayer layerOf(const StudioJob &run);
    static bool isVideoRun(const StudioJob &run);

    // The grid's columns at a width: as few as keep the square tiles at most 150 wide, 8 apart;
    // the tiles' side fills the width.
    static int columnsFor(int width);
    static int tileSideFor(int width);

    // "spinner", "failed", "empty" or "grid".
    QString gridState() const { return m_gridState; }
    QString gridText() const { return m_gridText; }
    // The tiles: a run and output each, in grid order.
    struct Tile {
        StudioJob run;
        StudioJobOutput output;
        StudioTap *tap = nullptr;
        StudioTileRing *ring = nullptr;
        StudioOutputArt *art = nullptr;
    };
    const QList<Tile> &tiles() const { return m_tiles; }
    void select(const StudioJob &run, const StudioJobOutput &output);
    bool isSelected(const StudioJob &run, const StudioJobOutput &output) const;
    std::optional<StudioRatio> ratio() const { return m_ratio; }
    void setRatio(StudioRatio ratio);
    bool withCopy() const { return m_withCopy; }
    void setWithCopy(bool on);
    bool canBurn() const;
    bool preparing() const { return m_preparing; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<StudioCreativePick> &result() const { return m_result; }
    StudioInkButton *useButton() const { return m_use; }
    StudioTap *cancelButton() const { return m_cancel; }
    QWidget *optionsColumn() const { return m_side; }

    // "Use this creative": prepares the pick and closes with it; a failure stays with a sentence.
    QCoro::Task<> use();

private:
    void rebuildGrid();
    void syncTiles();
    void rebuildSide();
    void syncActions();

    Options m_options;
    cloud::ListenerRegistration m_runsStream;
    std::optional<QList<StudioJob>> m_runs;
    std::optional<QString> m_runsError;
    std::optional<StudioJob> m_job;
    std::optional<StudioJobOutput> m_output;
    std::optional<StudioRatio> m_ratio;
    bool m_withCopy = false;
    bool m_preparing = false;
    std::optional<QString> m_error;
    std::optional<StudioCreativePick> m_result;

    QWidget *m_grid = nullptr;
    QWidget *m_side = nullptr;
    QString m_gridState;
    QString m_gridText;
    QList<Tile> m_tiles;
    StudioTap *m_cancel = nullptr;
    StudioInkButton *m_use = nullptr;
};

// The studio's creative library for campaign creation: made once by the application with the
// studio service and a way to read the organisation chosen now.
class StudioCreativeLibrary : public CreativeLibrary {
public:
    using CurrentOrganisation = std::function<std::optional<QString>()>;

    StudioCreativeLibrary(StudioService &service, CurrentOrganisation organisation);

    // None without a current organisation (nothing is shown) or when the picker closes without
    // a creative.
    QCoro::Task<std::optional<Picked>> pick(QWidget *context, QString format, AdPlatform platform, QString projectId) override;
    StudioService &studio() override { return m_service; }

    // The picker's options over the service for one project of one organisation.
    StudioPickerDialog::Options pickerOptions(QString organisationId, QString projectId, AdPlatform platform, bool video) const;

private:
    StudioService &m_service;
    CurrentOrganisation m_organisation;
};
