#pragma once

#include "src/features/studio/models/studio_enums.h"
#include "src/features/studio/models/studio_records.h"
#include "src/features/studio/models/studio_text_layer.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The brief of a composer as the person left it: what they typed and chose for the next
// creative (mode and model settings, prompt, text overlay, brand switches, references, start
// frame and placements), without the run, the stage's view or anything the server sends.
struct StudioDraftBrief {
    StudioMode mode = StudioMode::image;
    QMap<StudioMode, QString> modelIds;
    QMap<StudioMode, StudioRatio> masters;
    QMap<StudioMode, int> durations;
    QMap<StudioMode, int> variantCounts;
    QString prompt;
    bool showNegative = false;
    QString negativePrompt;
    QStringList tone;
    bool brandOn = false;
    bool logoOn = true;
    bool coloursOn = true;
    QString stylePreset;
    bool copyOn = false;
    QString cta;
    StudioTextLayer layer;
    QList<StudioAsset> references;
    std::optional<StudioAsset> sourceImage;
    QStringList selected;
};

// Where the draft brief of a client whose studio page has gone (another section, the library of
// another client, the phone layout) is kept in the program's typed drafts: the next page of that
// client starts from it.
inline QString studioBriefDraftKey(const QString &projectId) { return QStringLiteral("studio-brief/") + projectId; }
