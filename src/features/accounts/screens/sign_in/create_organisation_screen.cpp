/*
 * Asks for the name of a new organisation, with the form beside a painted preview of the
 * workspace. Typing and controller changes both lead to refresh(), which sets the tile, preview,
 * caption and button from the input text, the controller's busy and error state and m_submitting.
 * submit() checks the name and the signed-in user, then runSubmit() awaits the controller and
 * refreshes again. applyWidth() runs on each resize and decides whether the preview is shown, how
 * wide the form is and where the Enter hint goes. The painted widgets fetch their palette while
 * painting, so a repaint is enough after a theme change.
 */
#include "src/features/accounts/screens/sign_in/create_organisation_screen.h"

#include "cloud/value_limits.h"
#include "src/widgets/ds/text_limits.h"

#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"
#include "src/design/brisko_button.h"
#include "src/design/brisko_type.h"
#include "src/design/icon_font.h"
#include "src/features/accounts/controllers/organisation_controller.h"
#include "src/features/accounts/screens/sign_in/sign_in_chrome.h"
#include "src/features/accounts/services/auth_service.h"
#include "src/features/accounts/widgets/pending_invites/pending_invites_banner.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/account_kit.h"
#include "src/widgets/ds/brisko_badge.h"
#include "src/widgets/ds/ds_animation.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace create_organisation_detail {

namespace {

// Shared by the form's tile and the preview's small one, so everything is in proportion to the
// box. A 28-pixel box gets corners of radius 7 and a 12-pixel letter; a 20-pixel box gets radius 5
// and a 9-pixel letter.
void paintTile(QPainter &p, const QRectF &box, const QString &letter, const CampaignPalette &palette)
{
    p.setPen(Qt::NoPen);
    p.setBrush(palette.ink());
    p.drawRoundedRect(box, box.width() / 4, box.width() / 4);
    QFont font = BriskoType::sans(800, box.width() * 0.46).font();
    // Set in whole pixels so that the letter keeps its proportion to the box. The lower bound of 1
    // is there because Qt refuses a pixel size of zero.
    font.setPixelSize(std::max(1, int(box.width() * 0.46)));
    p.setFont(font);
    // The letter sits on a fill of the ink colour, so it takes a dark or a white tone by theme to
    // stand out from it.
    p.setPen(palette.dark ? QColor(0x13, 0x13, 0x13) : QColor(Qt::white));
    p.drawText(box, Qt::AlignCenter, letter);
}

} // namespace

class InitialTile : public QWidget {
public:
    InitialTile(int size, QWidget *parent) : QWidget(parent)
    {
        setFixedSize(size, size);
        ds::repaintOnThemeChange(this);
    }
    void setLetter(const QString &letter)
    {
        m_letter = letter;
        update();
    }
    const QString &letter() const { return m_letter; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintTile(p, rect(), m_letter, CampaignPalette::of(this));
    }

private:
    // The same letter that initialOf() gives for an empty name, so the tile does not change when
    // the first refresh() runs.
    QString m_letter = QStringLiteral("A");
};

// The 56-pixel box around the name field: accent border and glow while the field has focus.
class NameBox : public QWidget {
public:
    explicit NameBox(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(56);
        // Starts at the unfocused state without an animation; later changes go through setTarget()
        // and run from the current value.
        m_focus.jumpTo(0);
        ds::repaintOnThemeChange(this);
    }
    void setFocused(bool focused) { m_focus.setTarget(focused ? 1.0 : 0.0); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CampaignPalette palette = CampaignPalette::of(this);
        const qreal t = m_focus.value();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 6-pixel glow pen reaches 3 pixels beyond the outline, so an inset of 3.5 keeps it
        // inside the widget. The half pixel also puts the 1-pixel border on whole pixels.
        const QRectF box = QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5);
        if (t > 0) {
            QColor glow = palette.accent();
            // The strength follows the animation: halfway through, the glow has an opacity of
            // 0.09.
            glow.setAlphaF(0.18 * t);
            p.setPen(QPen(glow, 6));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box, 10, 10);
        }
        p.setPen(QPen(ds::blend(palette.hairline(), palette.accent(), t), 1));
        // Filled after the glow is drawn, so the surface covers the glow's inner half and it shows
        // only outside the border.
        p.setBrush(palette.surface());
        p.drawRoundedRect(box, 10, 10);
    }

private:
    Animated<qreal> m_focus{this, ds::hoverMs};
};

// A picture of the workspace to come, 420 × 440, with the name in its two places. Where its
// panel is narrower it is drawn smaller, never cut.
class WorkspacePreview : public QWidget {
public:
    static constexpr QSizeF card{420, 440};
    static constexpr qreal shadow = 12; // room for the drop shadow around the card

    explicit WorkspacePreview(QWidget *parent) : QWidget(parent)
    {
        // With its size hint ignored, the layout may make the widget smaller than the card;
        // scale() then shrinks the drawing to match.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        ds::repaintOnThemeChange(this);
    }
    QSize sizeHint() const override { return (card + QSizeF(2 * shadow, 2 * shadow)).toSize(); }
    // The scale the card is drawn at in the current size (at most 1).
    qreal scale() const
    {
        const QSizeF full = card + QSizeF(2 * shadow, 2 * shadow);
        // The full picture is 444 by 464 with its shadow room. In a widget of 222 by 464 the
        // factors are 1, 0.5 and 1, so it is drawn at half size. The 1 keeps it from growing in a
        // large panel.
        return std::min({1.0, width() / full.width(), height() / full.height()});
    }
    // Expects a name already trimmed: a name of spaces would count as a name and hide the
    // placeholder.
    void setName(const QString &trimmed)
    {
        m_name = trimmed;
        update();
    }
    QString shownName() const { return m_name.isEmpty() ? QStringLiteral("Your organisation") : m_name; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CampaignPalette palette = CampaignPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal k = scale();
        const QSizeF full = WorkspacePreview::card + QSizeF(2 * shadow, 2 * shadow);
        // Centres the scaled picture. The translation comes before the scaling, so it is in widget
        // pixels: at half size in a 300-pixel width the picture starts at 39.
        p.translate((width() - full.width() * k) / 2, (height() - full.height() * k) / 2);
        p.scale(k, k);
        // Local to this method and hides the static size of the same name. The card is raised by 4
        // pixels because its shadow falls 4 pixels lower: the widest ring ends at 458, within the
        // 464 available.
        const QRectF card(QPointF(shadow, shadow - 4), WorkspacePreview::card);
        // A soft drop shadow.
        for (int i = 6; i >= 1; --i) {
            // Each ring is almost transparent. All six overlap close to the card and only the
            // widest reaches the outer edge, which makes the shadow fade outwards.
            QColor shade(0, 0, 0, palette.dark ? 10 : 6);
            p.setPen(Qt::NoPen);
            p.setBrush(shade);
            p.drawRoundedRect(card.adjusted(-i, -i + 4, i, i + 4), 12 + i, 12 + i);
        }
        QPainterPath outline;
        outline.addRoundedRect(card, 12, 12);
        p.fillPath(outline, palette.surface());
        p.save();
        // Without the clip the rail's square corners would stick out of the card's rounded ones.
        // The matching restore() below ends it before the border is drawn.
        p.setClipPath(outline);

        // The rail.
        const QRectF rail(card.left(), card.top(), 210, card.height());
        p.fillRect(rail, palette.dark ? QColor(0x1E, 0x1E, 0x1D) : QColor(0xF7, 0xF8, 0xFB));
        p.fillRect(QRectF(rail.right(), rail.top(), 1, rail.height()), palette.hairline());

        const QRectF switcher(rail.left() + 12, rail.top() + 14, rail.width() - 24, 36);
        p.setPen(QPen(palette.hairline(), 1));
        p.setBrush(palette.surface());
        p.drawRoundedRect(switcher, 8, 8);
        // The same function sets the form's tile, so both tiles show the same letter. It gets the
        // real name, not the placeholder, and so gives "A" while the field is empty.
        const QString letter = CreateOrganisationScreen::initialOf(m_name);
        paintTile(p, QRectF(switcher.left() + 8, switcher.top() + 8, 20, 20), letter, palette);
        // The name fades out over the last quarter of its box.
        const QRectF nameBox(switcher.left() + 36, switcher.top(), switcher.width() - 36 - 26, switcher.height());
        // The text goes to an image of its own because the fade works on everything already
        // painted; done directly on the widget it would erase the card behind the name. The box is
        // 124 by 36, so the image is 248 by 72 to stay sharp on dense screens.
        QImage text(nameBox.size().toSize() * 2, QImage::Format_ARGB32_Premultiplied);
        // With this ratio the image is addressed in the box's own coordinates, so the text and
        // gradient below use 124 by 36 and not the doubled size.
        text.setDevicePixelRatio(2);
        text.fill(Qt::transparent);
        {
            // This painter lives in a block of its own so that it has finished with the image
            // before the image is drawn.
            QPainter tp(&text);
            tp.setRenderHint(QPainter::TextAntialiasing);
            tp.setFont(BriskoType::sans(700, 12).font());
            tp.setPen(palette.ink());
            tp.drawText(QRectF(QPointF(0, 0), nameBox.size()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                        shownName());
            // Keeps the text's colour but multiplies its opacity by the gradient's. The name is
            // solid up to 93 of the 124 pixels and gone at the right edge.
            tp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            QLinearGradient fade(0, 0, nameBox.width(), 0);
            fade.setColorAt(0, Qt::black);
            fade.setColorAt(0.75, Qt::black);
            fade.setColorAt(1, Qt::transparent);
            tp.fillRect(QRectF(QPointF(0, 0), nameBox.size()), fade);
        }
        p.drawImage(nameBox.topLeft(), text);
        p.setFont(IconFont::font(12));
        p.setPen(palette.muted());
        p.drawText(QRectF(switcher.right() - 24, switcher.top(), 16, switcher.height()), Qt::AlignCenter,
                   IconFont::glyph(QStringLiteral("chevrons-up-down")));

        // From here y runs down the rail. Drawing text at a point puts its baseline there, while
        // the rectangles that follow use y as their top edge.
        qreal y = switcher.bottom() + 22;
        p.setFont(BriskoType::mono(9.5, {.weight = 600, .letterSpacing = 1.0}).font());
        p.setPen(palette.faint());
        p.drawText(QPointF(rail.left() + 14, y), QStringLiteral("CLIENTS · 0"));
        y += 10;
        const QRectF first(rail.left() + 12, y, rail.width() - 24, 30);
        p.setPen(QPen(palette.hairline(), 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(first, 7, 7);
        p.setFont(IconFont::font(12));
        p.setPen(palette.faint());
        p.drawText(QRectF(first.left() + 8, first.top(), 16, first.height()), Qt::AlignCenter,
                   IconFont::glyph(QStringLiteral("plus")));
        p.setFont(BriskoType::sans(500, 12).font());
        p.drawText(QRectF(first.left() + 28, first.top(), first.width() - 28, first.height()), Qt::AlignVCenter,
                   QStringLiteral("First client"));
        y = first.bottom() + 16;
        p.setPen(Qt::NoPen);
        p.setBrush(palette.softFill());
        // Two bars stand in for further entries; the widths are shares of the rail less its
        // 14-pixel margin, 133 and about 95 pixels.
        p.drawRoundedRect(QRectF(rail.left() + 14, y, rail.width() * 0.70 - 14, 8), 4, 4);
        p.drawRoundedRect(QRectF(rail.left() + 14, y + 18, rail.width() * 0.52 - 14, 8), 4, 4);

        // The organisation page.
        const qreal left = rail.right() + 20;
        // The rail takes 210 of the 420 pixels, which with 20 on each side leaves 170 for this
        // column.
        const qreal width = card.right() - left - 20;
        qreal top = card.top() + 26;
        p.setFont(BriskoType::mono(9.5, {.weight = 600, .letterSpacing = 1.0}).font());
        p.setPen(palette.faint());
        p.drawText(QPointF(left, top), QStringLiteral("ORGANISATION"));
        top += 10;
        p.setFont(BriskoType::sans(700, 13).font());
        p.setPen(m_name.isEmpty() ? palette.faint() : palette.ink());
        // The elision is measured with the painter's current font, so the font must be set before
        // this call. A long name ends in an ellipsis here, unlike the fade in the rail.
        p.drawText(QRectF(left, top, width, 22), Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetrics(p.font()).elidedText(shownName(), Qt::ElideRight, int(width)));
        top += 34;
        p.fillRect(QRectF(left, top, width, 1), palette.softDivider());
        top += 14;
        p.setPen(Qt::NoPen);
        p.setBrush(palette.ink());
        p.drawEllipse(QRectF(left, top, 22, 22));
        p.setFont(BriskoType::sans(600, 12).font());
        p.setPen(palette.ink());
        p.drawText(QRectF(left + 30, top, width - 30, 22), Qt::AlignVCenter, QStringLiteral("You"));
        p.setFont(BriskoType::mono(10, {.weight = 600}).font());
        p.setPen(palette.muted());
        // Uses the whole row with right alignment, so "OWNER" ends at the column's edge whatever
        // its width.
        p.drawText(QRectF(left, top, width, 22), Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("OWNER"));
        top += 34;
        p.setPen(QPen(palette.hairline(), 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(left + 0.5, top + 0.5, 21, 21));
        p.setFont(BriskoType::sans(500, 12).font());
        p.setPen(palette.faint());
        p.drawText(QRectF(left + 30, top, width - 30, 22), Qt::AlignVCenter, QStringLiteral("Invite later"));
        p.restore();

        // Drawn last and outside the clip, which would otherwise trim the line at the corners; it
        // also covers the edge where the rail meets the outline.
        p.setPen(QPen(palette.hairline(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    QString m_name;
};

// The preview's half: a quieter fill than the form's, a border line on the left, and the
// kit's dots 16 pixels apart behind the preview.
class PreviewPanel : public QWidget {
public:
    PreviewPanel(WorkspacePreview *preview, QWidget *parent) : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        // The 1 pixel on the left keeps the dot grid off the border line that paintEvent() draws
        // there.
        layout->setContentsMargins(1, 0, 0, 0);
        auto *holder = new QWidget;
        auto *around = new QVBoxLayout(holder);
        around->setContentsMargins(40, 40, 40, 40);
        around->addWidget(preview);
        layout->addWidget(new DsDotGrid(16, holder));
        ds::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CampaignPalette palette = CampaignPalette::of(this);
        QPainter p(this);
        p.fillRect(rect(), AppTheme::of(this).colors.pageBackground);
        p.fillRect(QRect(0, 0, 1, height()), palette.hairline());
    }
};

// "01 Organisation — 02 First client — 03 Connect": small upper-case steps joined by short
// lines. Where the row does not fit, it breaks after a step and the joining line is dropped.
class StepsRow : public QWidget {
public:
    static constexpr int lineWidth = 18;
    static constexpr int gap = 10;

    explicit StepsRow(QWidget *parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        ds::repaintOnThemeChange(this);
    }

    static const QStringList &steps()
    {
        static const QStringList names{QStringLiteral("01 Organisation"), QStringLiteral("02 First client"),
                                       QStringLiteral("03 Connect")};
        return names;
    }

    // Where each step sits for a width: its box, and whether a joining line precedes it.
    struct Placed {
        QRectF box;
        bool joined = false;
    };
    // The one source for positions: the size hints, the height and the painting all use it, so
    // they cannot disagree about where the row breaks. The first step is placed even when it is
    // wider than the given width.
    QList<Placed> place(qreal width) const
    {
        const TextStyle st = style();
        const qreal lineHeight = ds::lineBoxHeight(st);
        QList<Placed> placed;
        qreal x = 0;
        qreal y = 0;
        for (const QString &step : steps()) {
            const qreal w = std::ceil(ds::textSize(st, step.toUpper()).width());
            // A joined step needs 38 pixels before it: a gap, the line and a gap. With steps 100
            // wide, the second would end at 238, so it stays on the row at 238 and wraps at 237.
            const qreal joinedX = x + gap + lineWidth + gap;
            if (placed.isEmpty()) {
                placed.append({QRectF(0, 0, w, lineHeight), false});
                x = w;
            } else if (joinedX + w <= width) {
                placed.append({QRectF(joinedX, y, w, lineHeight), true});
                x = joinedX + w;
            } else {
                y += lineHeight + 4;
                placed.append({QRectF(0, y, w, lineHeight), false});
                x = w;
            }
        }
        return placed;
    }

    QSize sizeHint() const override
    {
        // A width that no row reaches gives the layout with all steps on one line.
        const QList<Placed> one = place(1e6);
        return QSize(int(std::ceil(one.last().box.right())), int(one.last().box.bottom()));
    }
    // A minimum width of 0 lets the form become narrower than the single row, which is what makes
    // the steps wrap.
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return int(std::ceil(place(width).last().box.bottom())); }

protected:
    // Setting the height causes another resize, but the height depends on the width alone, so the
    // second pass sets the same value and it ends there.
    void resizeEvent(QResizeEvent *) override { setFixedHeight(heightForWidth(width())); }
    void paintEvent(QPaintEvent *) override
    {
        const CampaignPalette palette = CampaignPalette::of(this);
        const TextStyle st = style();
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QList<Placed> placed = place(width());
        for (int i = 0; i < placed.size(); ++i) {
            const QRectF &box = placed[i].box;
            // The line starts 28 pixels before the step, which leaves a gap of 10 at both of its
            // ends.
            if (placed[i].joined)
                p.fillRect(QRectF(box.left() - gap - lineWidth, box.center().y(), lineWidth, 1), palette.hairline());
            // The current step in ink, the others in the eyebrow's own colour.
            ds::drawLine(p, box, st, i == 0 ? palette.ink() : palette.faint(), steps()[i].toUpper());
        }
    }

private:
    static TextStyle style() { return BriskoType::mono(10.5, {.weight = 600, .letterSpacing = 1.05}); }
};

// The heading's lines are closer (1.05) than its glyphs are tall: the last line's descenders
// get room below it instead of being cut.
class Heading : public DsText {
public:
    using DsText::DsText;
    // Half the difference between the glyphs' height and the line box, since the excess is split
    // above and below. With glyphs 48 tall in a box of 42 this gives 3; a box taller than its
    // glyphs gives 0.
    int overhang() const
    {
        const TextStyle style = resolvedStyle();
        const QFontMetricsF fm(style.font());
        return std::max(0, int(std::ceil((fm.ascent() + fm.descent() - ds::lineBoxHeight(style)) / 2)));
    }
    // The extra room is added both here and in sizeHint(), because a layout may ask for either
    // one.
    int heightForWidth(int width) const override { return DsText::heightForWidth(width) + overhang(); }
    QSize sizeHint() const override { return DsText::sizeHint() + QSize(0, overhang()); }
};

// The "↵" key cap: as wide as its glyph, framed in the hairline.
class KeyCap : public QWidget {
public:
    explicit KeyCap(QWidget *parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        ds::repaintOnThemeChange(this);
    }
    static TextStyle style() { return BriskoType::mono(11); }
    QSize sizeHint() const override
    {
        const QSizeF glyph = ds::textSize(style(), QStringLiteral("↵"));
        // Leaves 5 pixels at each side of the glyph and 1 above and below for the frame.
        return QSize(int(std::ceil(glyph.width())) + 10, int(std::ceil(glyph.height())) + 2);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CampaignPalette palette = CampaignPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette.hairline(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        ds::drawLine(p, QRectF(rect()), style(), palette.faint(), QStringLiteral("↵"), Qt::AlignHCenter);
    }
};

} // namespace create_organisation_detail

using namespace create_organisation_detail;

// Both the organisation controller and the auth service are kept by reference, so they must
// outlive the screen. The other services are only handed on to the invites banner.
CreateOrganisationScreen::CreateOrganisationScreen(OrganisationController &organisations, AuthService &auth,
                                                   FirebaseServices &firebase, QWidget *parent)
    : QWidget(parent)
    , m_organisations(organisations)
    , m_auth(auth)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(sign_in_chrome::signedInTitleBar(auth, this));
    column->addWidget(new PendingInvitesBanner(firebase, this));

    m_body = new QWidget(this);
    auto *halves = new QHBoxLayout(m_body);
    halves->setContentsMargins(0, 0, 0, 0);
    halves->setSpacing(0);
    column->addWidget(m_body, 1);

    // Two halves of equal width whatever their contents ask for: the form fits itself to its
    // half, and the preview is drawn smaller where its half is narrow.
    m_scroll = new QScrollArea(m_body);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The page grows to fill the viewport, so its stretches can centre the form; when the form is
    // taller than the viewport the page scrolls instead.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Ignoring the width hint here and on the preview panel, together with equal stretch factors,
    // is what makes the halves equal.
    m_scroll->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_formPage = new QWidget(m_scroll);
    m_formPage->setAutoFillBackground(false);
    auto *pageLayout = new QVBoxLayout(m_formPage);
    m_form = new QWidget(m_formPage);
    auto *centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(m_form);
    centred->addStretch(1);
    pageLayout->addStretch(1);
    pageLayout->addLayout(centred);
    pageLayout->addStretch(1);
    m_scroll->setWidget(m_formPage);
    halves->addWidget(m_scroll, 1);

    // Built without a parent: adding it to the panel's layout gives it one.
    m_preview = new WorkspacePreview(nullptr);
    m_previewPanel = new PreviewPanel(m_preview, m_body);
    m_previewPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    halves->addWidget(m_previewPanel, 1);

    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);

    form->addWidget(new StepsRow(m_form));
    form->addSpacing(22);

    auto *heading = new Heading(QStringLiteral("Name your organisation"), [](const Theme &t) {
        return BriskoType::sans(800, 40, {.color = CampaignPalette{t.isDark()}.ink(), .height = 1.05, .letterSpacing = -1.6});
    }, m_form);
    heading->setObjectName(QStringLiteral("heading"));
    heading->setMaxLines(3);
    form->addWidget(heading);
    form->addSpacing(12);
    auto *lead = new DsText(QStringLiteral("Usually your agency or company. Clients, members and billing live under it."),
                            [](const Theme &t) {
                                return BriskoType::sans(400, 14.5, {.color = CampaignPalette{t.isDark()}.muted(), .height = 1.6});
                            }, m_form);
    lead->setMaxLines(4);
    lead->setMaximumWidth(400);
    form->addWidget(lead);
    form->addSpacing(28);

    m_nameBox = new NameBox(m_form);
    auto *boxRow = new QHBoxLayout(m_nameBox);
    boxRow->setContentsMargins(16, 0, 16, 0);
    boxRow->setSpacing(12);
    m_tile = new InitialTile(28, m_nameBox);
    boxRow->addWidget(m_tile);
    m_input = new QLineEdit(m_nameBox);
    text_limits::limit(m_input, cloud::limits::kMaxOrganisationName);
    m_input->setPlaceholderText(QStringLiteral("Northline Studio"));
    m_input->setAccessibleName(QStringLiteral("Organisation name"));
    m_input->setFrame(false);
    m_input->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_input->setFont(BriskoType::sans(600, 20, {.letterSpacing = -0.3}).font());
    // The line edit does not report focus changes by a signal, so eventFilter() picks them up for
    // the glow around the box.
    m_input->installEventFilter(this);
    boxRow->addWidget(m_input, 1);
    form->addWidget(m_nameBox);
    form->addSpacing(10);

    // Text and style are left empty here because refresh() sets both before the constructor ends.
    m_caption = new DsText(QString(), {}, m_form);
    m_caption->setMaxLines(3);
    form->addWidget(m_caption);
    form->addSpacing(24);

    // A plain box layout and not a horizontal one, because applyWidth() switches its direction.
    m_actions = new QBoxLayout(QBoxLayout::LeftToRight);
    m_actions->setSpacing(14);
    m_create = new BriskoButton(m_form, QStringLiteral("Create organisation"), ButtonVariant::Primary);
    m_create->setMinimumHeight(40);
    m_spinner = sign_in_chrome::buttonSpinner(m_create);
    connect(m_create, &QAbstractButton::clicked, this, &CreateOrganisationScreen::submit);
    m_actions->addWidget(m_create, 0, Qt::AlignLeft | Qt::AlignVCenter);
    m_enterHint = new QWidget(m_form);
    auto *hintRow = new QHBoxLayout(m_enterHint);
    hintRow->setContentsMargins(0, 0, 0, 0);
    hintRow->setSpacing(8);
    auto *keyCap = new KeyCap(m_enterHint);
    keyCap->setObjectName(QStringLiteral("enter-key"));
    hintRow->addWidget(keyCap);
    hintRow->addWidget(new DsText(QStringLiteral("to continue"), [](const Theme &t) {
        return BriskoType::mono(11, {.color = CampaignPalette{t.isDark()}.faint()});
    }, m_enterHint));
    m_enterHint->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_actions->addWidget(m_enterHint, 0, Qt::AlignLeft | Qt::AlignVCenter);
    m_actions->addStretch(1);
    form->addLayout(m_actions);

    connect(m_input, &QLineEdit::textChanged, this, &CreateOrganisationScreen::refresh);
    // Enter reaches submit() even while the button is disabled, so submit() repeats the checks
    // that refresh() makes for the button.
    connect(m_input, &QLineEdit::returnPressed, this, &CreateOrganisationScreen::submit);
    connect(&m_organisations, &OrganisationController::changed, this, &CreateOrganisationScreen::refresh);
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, &CreateOrganisationScreen::applyTheme);
    QPointer<QLineEdit> input(m_input);
    // Queued so that the focus is set once control returns to the event loop, after the
    // constructor and the caller's work on the new screen. The QPointer covers an input deleted by
    // then.
    QMetaObject::invokeMethod(this, [input] { if (input) input->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
    applyTheme();
    applyWidth();
    // Needed once by hand: no text has changed yet, and the controller may already be busy or hold
    // an error.
    refresh();
}

// Gives the whole right half, which applyWidth() shows and hides, and not the picture inside it.
QWidget *CreateOrganisationScreen::preview() const { return m_previewPanel; }
QString CreateOrganisationScreen::previewName() const { return m_preview->shownName(); }
QString CreateOrganisationScreen::caption() const { return m_caption->text(); }
QString CreateOrganisationScreen::tileLetter() const { return m_tile->letter(); }
QScrollArea *CreateOrganisationScreen::formScrollArea() const { return m_scroll; }

// The trimmed text is what both refresh() and submit() work with, so a name of spaces counts as
// empty everywhere.
QString CreateOrganisationScreen::name() const
{
    return m_input->text().trimmed();
}

// "northline" gives "N" and an empty name gives "A". The name must be trimmed already, or a
// leading space would become the letter.
QString CreateOrganisationScreen::initialOf(const QString &trimmedName)
{
    if (trimmedName.isEmpty())
        return QStringLiteral("A");
    // One character as the reader sees it: a surrogate pair stays whole.
    const qsizetype length = trimmedName.at(0).isHighSurrogate() && trimmedName.size() > 1 ? 2 : 1;
    return trimmedName.left(length).toUpper();
}

void CreateOrganisationScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyWidth();
}

bool CreateOrganisationScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Only watches: the event goes on to the base class and so still reaches the input.
    if (watched == m_input && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_nameBox->setFocused(event->type() == QEvent::FocusIn);
    return QWidget::eventFilter(watched, event);
}

// At 860 each half is 430 and the form gets 286; the cap of 440 is reached at 1168. Just below the
// break, at 859, the form has the body to itself and gets 460. A body of 50 would give -14, which
// the clamp turns into 0.
int CreateOrganisationScreen::formWidth(int bodyWidth)
{
    // Two halves: at most 440 with 72 on each side; the form alone: at most 460 with 32 around.
    if (bodyWidth >= 860)
        return std::min(440, bodyWidth / 2 - 2 * 72);
    return std::clamp(bodyWidth - 2 * 32, 0, 460);
}

void CreateOrganisationScreen::applyWidth()
{
    // The same limit as in formWidth(); the two must change together, or the form would be sized
    // for a layout that is not on screen.
    m_twoHalves = m_body->width() >= 860;
    // Hiding the panel takes it out of the row, so the scroll area gets the full width.
    m_previewPanel->setVisible(m_twoHalves);
    const int width = formWidth(m_body->width());
    m_form->setFixedWidth(width);
    // No side margins are needed: the stretches around the form centre it, and formWidth() has
    // already left the room at its sides.
    m_formPage->layout()->setContentsMargins(0, 32, 0, 32);
    // The "↵ to continue" hint goes under the button when both do not fit on one line.
    const int oneLine = m_create->sizeHint().width() + m_actions->spacing() + m_enterHint->sizeHint().width();
    // Compares the preferred widths of the button and the hint plus one spacing with the form's
    // width. If they need 260, a form of 286 keeps them side by side and one of 240 stacks them.
    m_actions->setDirection(oneLine <= width ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void CreateOrganisationScreen::applyTheme()
{
    // The line edit is drawn by Qt from its palette, so its colours have to be set again when the
    // theme changes.
    const CampaignPalette palette = CampaignPalette::of(this);
    QPalette inputPalette = m_input->palette();
    inputPalette.setColor(QPalette::Text, palette.ink());
    inputPalette.setColor(QPalette::PlaceholderText, palette.faint());
    // Transparent so that the fill painted by the surrounding box shows through the input.
    inputPalette.setColor(QPalette::Base, Qt::transparent);
    inputPalette.setColor(QPalette::Highlight, ThemeTokens::withOpacity(palette.accent(), 0.25));
    inputPalette.setColor(QPalette::HighlightedText, palette.ink());
    m_input->setPalette(inputPalette);
    update();
}

void CreateOrganisationScreen::refresh()
{
    const QString trimmed = name();
    m_tile->setLetter(initialOf(trimmed));
    m_preview->setName(trimmed);
    m_nameBox->setFocused(m_input->hasFocus());
    // m_submitting covers this screen's own request from its first moment to its last; the
    // controller's flag also covers work started elsewhere.
    const bool busy = m_organisations.busy() || m_submitting;
    const QString error = m_organisations.error();
    // The error takes the place of the usual hint and stays for as long as the controller holds
    // it.
    m_caption->setText(error.isEmpty() ? QStringLiteral("You can rename it any time in Settings.") : error);
    const bool failed = !error.isEmpty();
    // The function keeps its own copy of the flag, so it picks the right colour whenever the style
    // is worked out again for another theme.
    m_caption->setStyleFn([failed](const Theme &t) {
        const CampaignPalette palette{t.isDark()};
        return BriskoType::mono(11, {.color = failed ? palette.err() : palette.faint()});
    });
    m_create->setEnabled(!trimmed.isEmpty() && !busy);
    // Label and icon are both taken away while busy, so that the spinner stands alone in the
    // button.
    m_create->setText(busy ? QString() : QStringLiteral("Create organisation"));
    m_create->setIconName(busy ? QString() : QStringLiteral("arrow-right"));
    m_spinner->setVisible(busy);
}

void CreateOrganisationScreen::submit()
{
    // Return in the input comes here without passing the button, so this check is what stops a
    // second organisation from being requested.
    if (m_organisations.busy() || m_submitting)
        return;
    const QString trimmed = name();
    if (trimmed.isEmpty())
        return;
    const std::optional<cloud::User> user = m_auth.currentUser();
    // The user's id becomes the owner's id, so without a signed-in user nothing is sent.
    if (!user)
        return;
    runSubmit(trimmed, user->uid);
}

// Name and owner are taken by value, so they stay valid in the suspended coroutine after submit()
// has returned.
QCoro::Task<> CreateOrganisationScreen::runSubmit(QString name, QString ownerId)
{
    QPointer self(this);
    // Set before the refresh so that the button is already disabled when the request starts,
    // whether or not the controller has signalled a change.
    m_submitting = true;
    refresh();
    co_await m_organisations.createOrganisation(std::move(name), std::move(ownerId));
    // The screen may be destroyed during the wait, and then no member can be touched any more.
    if (!self)
        co_return;
    m_submitting = false;
    // The outcome is not read from the call: this refresh takes the error, if there is one, from
    // the controller and enables the button again for another try.
    refresh();
}
