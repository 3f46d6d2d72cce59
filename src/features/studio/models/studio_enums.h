#pragma once

#include <QList>
#include <QString>

#include <optional>

// The studio's enumerations. Where a value travels on the wire, its name (or, for a ratio, its
// aspect label) is its wire form.

enum class StudioMode { image, edit, video, animate };
enum class StudioTier { draft, standard, premium, ultra };
enum class StudioRatio { square, portrait, vertical, pin, wide, link };
enum class StudioRefRole { subject, style, frame };
enum class AdaptMethod { native, crop, extend };
enum class StudioJobStatus { draft, queued, generating, adapting, completed, failed, blocked };
enum class StudioTextBackdrop { none, shadow, panel };
enum class StudioTextLayout { topLeft, centre, bottomLeft, bottomCentre };
enum class StudioTextAlign { left, right, center, justify, start, end };

const QList<StudioMode> &allStudioModes();
QString toWire(StudioMode mode);
std::optional<StudioMode> studioModeFromWire(const QString &name); // exact name; none otherwise
bool isVideoMode(StudioMode mode); // video and animate

QString toWire(StudioTier tier);

// The six ratios in declaration order.
const QList<StudioRatio> &allStudioRatios();
// "1:1", "4:5", "9:16", "2:3", "16:9", "1.91:1".
QString aspectLabel(StudioRatio ratio);
// Width divided by height.
double ratioValue(StudioRatio ratio);
// The ratio whose aspect label equals the text exactly; none otherwise.
std::optional<StudioRatio> studioRatioFromLabel(const QString &label);
// The form a ratio takes in stored keys and file names: "1x1", "4x5", "9x16", "2x3", "16x9", "1_91x1".
QString storageKey(StudioRatio ratio);
// A storage key turned into an aspect label: the first "x" becomes ":", then the first "_" a ".".
QString aspectLabelFromStorageKey(const QString &key);

QString toWire(AdaptMethod method);
QString toWire(StudioRefRole role);

// Backdrops: wire form is the name, "None", "Shadow", "Panel" the labels.
const QList<StudioTextBackdrop> &allStudioTextBackdrops();
QString toWire(StudioTextBackdrop backdrop);
QString label(StudioTextBackdrop backdrop);
StudioTextBackdrop studioTextBackdropByName(const QString &name); // shadow for an unknown name

// Layout presets with their labels and alignments (not on the wire).
const QList<StudioTextLayout> &allStudioTextLayouts();
QString label(StudioTextLayout layout);
StudioTextAlign alignmentOf(StudioTextLayout layout);

QString toWire(StudioTextAlign align);
std::optional<StudioTextAlign> studioTextAlignFromWire(const QString &name);
