#pragma once

#include "src/features/studio/models/studio_records.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;
struct StudioPalette;

// What a run card shows, derived from its run; the library's grid paints cards from these, and
// only the hovered card gets live widgets (the "More" menu and the "Add to campaign" chip).

// The status tag of a run: "RUNNING", "FAILED", "BLOCKED", "3 OF 4" for a partial run; none for
// any other status.
struct StudioRunTag {
    enum class Tone { plain, bad, warn };
    QString text;
    Tone tone = Tone::plain;
    friend bool operator==(const StudioRunTag &, const StudioRunTag &) = default;
};
std::optional<StudioRunTag> studioRunTag(const StudioJob &run);

// The monospaced line under the prompt: the model's catalogue name (else its id), the ratio,
// a video's duration ("6s") and the finished variants ("3/4"), joined by " · ".
QString studioRunMeta(const StudioJob &run);
// The creation time as "d MMM · HH:mm" in local time; empty without one.
QString studioRunTime(const StudioJob &run);
// The prompt, or "Untitled".
QString studioRunTitle(const StudioJob &run);

// Whether the "Add to campaign" chip shows only its icon on a card of that width, next to a
// used-in badge of that many platforms.
bool studioChipCompact(qreal cardWidth, int usedPlatforms);
// "IN 2 CAMPAIGNS", "IN 1 CAMPAIGN".
QString studioUsedInLabel(int campaigns);
// "In 2 campaigns on Meta Ads, Google Ads".
QString studioUsedInTooltip(const StudioJob &run);
// What assistive technology announces: "Open run: <prompt>" ("Select run: …" while selecting).
QString studioRunAccessibleName(const StudioJob &run, bool selecting);
// The address of a card's art: the cover's composite when it has one, else its own address.
QString studioCoverAddress(const StudioJobOutput &cover);

// The parts of a card, in its own coordinates:
//
//   +--------------------------------+
//   | [tick][TAG][WITH TEXT]   [More]|   8 from the edges; the menu 6 from them
//   |              art               |
//   | [used-in badge]      [chip]    |   8 from the edges
//   +--------------------------------+
//   | prompt, two lines              |   12 of padding
//   | meta line                      |
//   | d MMM · HH:mm                  |
//   +--------------------------------+
struct StudioRunCardGeometry {
    static constexpr qreal kTextHeight = 96;
    static constexpr qreal kRadius = 12;
    static constexpr qreal kMenuSide = 28;
    static constexpr qreal kChipHeight = 26;

    QRectF card;
    QRectF art;
    QRectF prompt;
    QRectF meta;
    QRectF time;
    QRectF menu;        // the "More" button
    QRectF bottomRow;   // the used-in badge on the left, the chip on the right

    static StudioRunCardGeometry of(const QRectF &card);
    // The chip's rectangle in the bottom row: its full width or, compact, a square.
    QRectF chip(bool compact) const;
};

// How one card is painted now.
struct StudioRunCardLook {
    bool hovered = false;
    bool picked = false;
    bool selecting = false;
    bool chipShown = false;        // the badge then shows its logos only
    const QImage *art = nullptr;   // the cover's picture at tile size, when it arrived
    bool artFailed = false;        // the cover's picture could not be loaded
};

// Paints run cards. Pictures are drawn as given (already decoded at the tile's size); the text
// is laid out on each paint.
class StudioRunCardPainter {
public:
    void paint(QPainter &painter, const QRectF &card, const StudioJob &run, const StudioRunCardLook &look,
               const StudioPalette &palette) const;
    // The used-in badge's width for a run (0 when its outputs are used nowhere).
    static qreal usedInWidth(const StudioJob &run, bool compact, qreal available);

private:
    void paintArt(QPainter &painter, const QRectF &art, const StudioJob &run, const StudioRunCardLook &look,
                  const StudioPalette &palette) const;
    void paintTags(QPainter &painter, const QRectF &art, const StudioJob &run, const StudioRunCardLook &look,
                   const StudioPalette &palette) const;
    void paintUsedIn(QPainter &painter, const QRectF &row, const StudioJob &run, bool compact,
                     const StudioPalette &palette) const;
};

// Draws text in at most `maxLines` lines into the box, its last line fading out into `fade` when
// the text does not fit.
void studioPaintFadingText(QPainter &painter, const QRectF &box, const struct TextStyle &style, const QColor &color,
                           const QString &text, int maxLines, const QColor &fade);
