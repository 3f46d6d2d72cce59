// The Ad step of the add-to-campaigns wizard: the texts every ad shares, limited by the picked
// platforms, and a card per platform with its cut, call to action and destinations.

#include "src/features/studio/publish/add_to_campaigns_steps.h"

#include "cloud/value_limits.h"
#include "src/widgets/ds/text_limits.h"

#include "src/design/theme/active_theme.h"
#include "src/features/campaigns/models/campaign_vocab.h"
#include "src/features/campaigns/screens/creative_composer.h"
#include "src/features/studio/publish/studio_creative_options.h"
#include "src/features/studio/widgets/studio_marks.h"
#include "src/features/studio/widgets/studio_output_art.h"
#include "src/features/studio/widgets/studio_video_player.h"
#include "src/features/studio/widgets/studio_palette.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/features/studio/widgets/studio_text.h"
#include "src/widgets/ds/brisko_select.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/thumbnail_loader.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

DsText *fieldLabel(const QString &text)
{
    return studioText(text, [](const StudioPalette &p) { return studioSans(600, p.inkSoft, 12); });
}

DsText *note(const QString &text, int lines = 3)
{
    return studioText(text, [](const StudioPalette &p) { return studioSans(400, p.muted, 11.5, {.height = 1.4}); }, nullptr, lines);
}

// A labelled single-line field, with an optional caption under it.
QWidget *plainField(const QString &label, QLineEdit *line, const QString &caption = {}, const QString &hint = {})
{
    auto *box = new QWidget;
    auto *column = studioColumn(box, 5);
    column->addWidget(fieldLabel(label));
    line->setFrame(false);
    line->setPlaceholderText(hint);
    // The caption label is a separate widget, so the editor is given the same words as its
    // accessible name; without them a screen reader would meet an unnamed field.
    line->setAccessibleName(label);
    column->addWidget(new StudioFieldBox(line, {.padding = QMargins(10, 7, 10, 7)}));
    if (!caption.isEmpty())
        column->addWidget(note(caption, 2));
    return box;
}

// A bordered box in the palette's line colour.
class Bordered : public QWidget {
public:
    // Either callback may be left empty; painting then falls back to the palette's surface for the
    // fill and its line colour for the border.
    explicit Bordered(std::function<QColor(const StudioPalette &)> fill = {}, std::function<QColor(const StudioPalette &)> border = {},
                      QWidget *parent = nullptr)
        : QWidget(parent), m_fill(std::move(fill)), m_border(std::move(border))
    {
        // The colours are looked up from the palette at paint time and not stored, so a repaint is
        // enough to follow a theme change.
        ds::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const StudioPalette &pal = StudioPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_border ? m_border(pal) : pal.line, 1));
        p.setBrush(m_fill ? m_fill(pal) : pal.surface);
        // A 1 px pen is centred on its path, so the rectangle is pulled in by half a pixel: a 100
        // by 40 box is stroked from 0.5 to 99.5 and from 0.5 to 39.5. Without this the outer half
        // of the border would be clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }

private:
    std::function<QColor(const StudioPalette &)> m_fill;
    std::function<QColor(const StudioPalette &)> m_border;
};

// Drops repeated scopes and keeps the order in which they first appear: "a", "b", "a" becomes "a,
// b".
QString joined(const QStringList &scopes)
{
    QStringList out;
    for (const QString &s : scopes)
        if (!out.contains(s))
            out << s;
    return out.join(QStringLiteral(", "));
}

// The drop-down's items: each destination's name, after its picture as a small round avatar when
// it has an image address (its initial until the picture has loaded, or when it cannot).
QList<BriskoSelectItem> destinationItems(const QList<CreativeDestination> &destinations, const StudioPalette &palette, qreal dpr)
{
    QList<BriskoSelectItem> items;
    for (const CreativeDestination &d : destinations) {
        // Stays a null pixmap for a destination without an image address. With an address whose
        // picture is not cached, the null QImage makes studioDestinationAvatar draw the initial.
        QPixmap avatar;
        if (d.imageUrl && !d.imageUrl->isEmpty())
            avatar = studioDestinationAvatar(thumbnail_loader::cached(*d.imageUrl).value_or(QImage()), d.name, palette, dpr);
        items << BriskoSelectItem{d.id, d.name, {}, avatar};
    }
    return items;
}

// Fetches the pictures not loaded yet (through the safe fetch's cache), then shows them.
QCoro::Task<> loadDestinationPictures(QPointer<BriskoSelect> select, QList<CreativeDestination> destinations)
{
    // The coroutine outlives the call that starts it, so it holds its own copy of the list and a
    // guarded pointer to the drop-down.
    bool loaded = false;
    for (const CreativeDestination &d : destinations) {
        // Pictures already cached were drawn when the items were first set, so fetching them again
        // would change nothing.
        if (!d.imageUrl || d.imageUrl->isEmpty() || thumbnail_loader::cached(*d.imageUrl) || !thumbnail_loader::canLoad(*d.imageUrl))
            continue;
        const safe_url::ImageFetchResult picture = co_await thumbnail_loader::load(*d.imageUrl);
        // While the fetch was waiting, syncCard may have replaced the block and deleted its
        // drop-down. This check follows each wait, so loaded can be true further down only if the
        // pointer was still valid.
        if (!select)
            co_return;
        // Only success matters here: destinationItems reads the picture itself back from the
        // loader's cache. A failed fetch leaves the initial in place.
        loaded = loaded || picture.ok();
    }
    // The items are set again once, after the last fetch, and not after each picture, so the list
    // is rebuilt at most one time.
    if (loaded)
        select->setItems(destinationItems(destinations, StudioPalette::of(select), select->devicePixelRatioF()));
}

} // namespace

QPixmap studioDestinationAvatar(const QImage &picture, const QString &name, const StudioPalette &palette, qreal dpr)
{
    constexpr int kSize = kDestinationAvatarSize;
    // The pixmap is allocated in device pixels and then told its ratio, so the painting below
    // keeps to logical units from 0 to kSize. At a ratio of 2 it has twice the pixels per side and
    // stays sharp.
    QPixmap out(QSize(kSize, kSize) * dpr);
    out.setDevicePixelRatio(dpr);
    // A new pixmap's content is undefined, and the clip leaves the corners unpainted, so they have
    // to be cleared first.
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, kSize, kSize);
    QPainterPath circle;
    circle.addEllipse(box);
    // The clip rounds both outcomes, the picture and the plain disc with its initial.
    p.setClipPath(circle);
    if (!picture.isNull()) {
        p.drawImage(studioCoverRect(picture.size(), box), picture);
        return out;
    }
    p.fillRect(box, palette.sunken);
    // Trimming first keeps a leading space from becoming the initial: " anna" gives "A". An empty
    // name gives an empty initial, and so a bare disc.
    const QString initial = name.trimmed().left(1).toUpper();
    ds::drawLine(p, box.adjusted(0, 2, 0, -2), studioSans(800, palette.inkSoft, 9), palette.inkSoft, initial, Qt::AlignHCenter);
    return out;
}

// ------------------------------------------------------------------ limited field

AddToCampaignsLimitedField::AddToCampaignsLimitedField(AddToCampaignsState &state, QString key, QString label, QString *value,
                                                       int maxLines, QWidget *parent)
    : QWidget(parent), m_state(state), m_key(std::move(key)), m_value(value)
{
    // Uses m_key because the key parameter has already been moved from in the initialiser list.
    setObjectName(QStringLiteral("studio-publish-field-") + m_key);
    auto *column = studioColumn(this, 5);
    column->addWidget(fieldLabel(label));
    // Has to be read before the editor is made: allowedLength() works from m_limit, and the
    // multi-line branch calls it straight away.
    m_limit = m_state.limit(m_key);
    QWidget *editor;
    // One of the two editors is made, and the other methods tell which by testing m_line.
    if (maxLines > 1) {
        m_lines = new QPlainTextEdit;
        m_lines->setPlainText(*m_value);
        m_lines->setTabChangesFocus(true);
        m_lines->setFrameShape(QFrame::NoFrame);
        m_lines->setAccessibleName(label);
        const int line = m_lines->fontMetrics().lineSpacing();
        // The height is fixed at maxLines lines plus 8 px: three lines with a spacing of 16 px
        // give 56. Longer text scrolls inside the editor.
        m_lines->setFixedHeight(line * maxLines + 8);
        // Typing or a paste past the limit keeps what fits; the field hears the text cut.
        text_limits::limit(m_lines, allowedLength());
        // Connected after the starting text is in place, because edited() writes to m_counter,
        // which is not made until further down.
        connect(m_lines, &QPlainTextEdit::textChanged, this, &AddToCampaignsLimitedField::edited);
        editor = m_lines;
    } else {
        // No length limit is set in this branch; the refresh() at the end of the constructor sets
        // it.
        m_line = new QLineEdit(*m_value);
        m_line->setFrame(false);
        m_line->setAccessibleName(label);
        connect(m_line, &QLineEdit::textChanged, this, &AddToCampaignsLimitedField::edited);
        editor = m_line;
    }
    column->addWidget(new StudioFieldBox(editor, {.padding = QMargins(10, 7, 10, 7)}));
    auto *under = new QWidget;
    auto *row = studioRow(under, 8);
    m_caption = studioText(QString(), [](const StudioPalette &p) { return studioSans(400, p.muted, 11.5); });
    // The colour is worked out from the current text and limit each time this function runs, so
    // the tone needs no field of its own that could fall out of step.
    m_counter = studioText(QString(), [this](const StudioPalette &p) {
        const QString tone = counterTone();
        const QColor c = tone == QLatin1String("danger") ? p.bad : tone == QLatin1String("warning") ? p.warn : p.muted;
        return studioMono(c, 11);
    });
    m_counter->setObjectName(QStringLiteral("studio-publish-counter"));
    row->addWidget(m_caption, 1);
    row->addWidget(m_counter);
    column->addWidget(under);
    // Comes last because it fills the caption and the counter made just above.
    refresh();
}

// Goes through the editor and not straight to *m_value: the editor's change signal runs edited(),
// which stores the text and updates the counter.
void AddToCampaignsLimitedField::setText(const QString &text)
{
    if (m_line)
        m_line->setText(text);
    else
        m_lines->setPlainText(text);
}

// Called from the step's sync(), since another choice of platforms can change the limit. It does
// not copy *m_value back into the editor; text set from outside has to come through setText().
void AddToCampaignsLimitedField::refresh()
{
    m_limit = m_state.limit(m_key);
    // A stricter platform picked later never cuts what was typed: the field then takes no more
    // than it holds, the counter turns to the danger colour and publishing says what to shorten.
    text_limits::limit(m_line ? static_cast<QWidget *>(m_line) : m_lines, allowedLength());
    m_caption->setText(captionText());
    m_counter->setText(counterText());
    // The tone can change while the counter's text stays the same, for instance when only the
    // minimum differs, so a repaint is asked for explicitly.
    m_counter->update();
}

// The larger of the limit and the present length. With a maximum of 30 and 45 characters already
// typed it gives 45; after deleting down to 40 it gives 40, and from 30 downwards it stays at 30.
// Over-long text can therefore shrink but not grow. Without a maximum the general ad text limit
// applies.
int AddToCampaignsLimitedField::allowedLength() const
{
    if (!m_limit.max)
        return int(cloud::limits::kMaxAdText);
    return int(std::max<qsizetype>(*m_limit.max, m_value->size()));
}

// With a minimum of 10, 40 characters shown and a maximum of 100 this reads "At least 10 · shows
// in full up to 40". The second part is left out when shown is not below the maximum, as the
// counter already gives that number.
QString AddToCampaignsLimitedField::captionText() const
{
    QStringList parts;
    if (m_limit.min)
        parts << QStringLiteral("At least %1").arg(*m_limit.min);
    if (m_limit.shown && m_limit.max && *m_limit.shown < *m_limit.max)
        parts << QStringLiteral("shows in full up to %1").arg(*m_limit.shown);
    return parts.join(QStringLiteral(" \u00b7 "));
}

// The length is QString's size, in UTF-16 units, the same measure allowedLength() uses, so an
// emoji outside the basic plane counts as two. The platform that sets the limit is named only when
// two or more are picked, because with one there is nothing to tell apart.
QString AddToCampaignsLimitedField::counterText() const
{
    if (!m_limit.max)
        return {};
    QString text = QStringLiteral("%1 / %2").arg(m_value->size()).arg(*m_limit.max);
    if (m_state.platforms().size() >= 2 && m_limit.platform)
        text += QStringLiteral(" \u00b7 ") + *m_limit.platform;
    return text;
}

// The hard limits are tested before the soft one. With a minimum of 5, 40 shown and a maximum of
// 100, a length of 3 is danger, 60 is warning and 101 is danger.
QString AddToCampaignsLimitedField::counterTone() const
{
    const qsizetype n = m_value->size();
    if (m_limit.max && n > *m_limit.max)
        return QStringLiteral("danger");
    // An empty field is not marked as too short; the minimum counts from the first character.
    if (n >= 1 && m_limit.min && n < *m_limit.min)
        return QStringLiteral("danger");
    if (m_limit.shown && n > *m_limit.shown)
        return QStringLiteral("warning");
    return QStringLiteral("muted");
}

// The text is stored first because the new limit and the counter are both worked out from the size
// of *m_value. The caption is left alone, since it depends on the limit and not on the text.
void AddToCampaignsLimitedField::edited()
{
    QString text = m_line ? m_line->text() : m_lines->toPlainText();
    *m_value = text;
    // Shortened text over a stricter limit: the field takes no more than it holds now.
    text_limits::limit(m_line ? static_cast<QWidget *>(m_line) : m_lines, allowedLength());
    m_counter->setText(counterText());
    m_counter->update();
}

// ------------------------------------------------------------------ the step

AddToCampaignsAdStep::AddToCampaignsAdStep(AddToCampaignsState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("studio-publish-ad"));
    auto *content = new QWidget;
    auto *column = studioColumn(content, 14);
    column->setContentsMargins(0, 0, 12, 12);
    column->addWidget(new StudioEyebrow(QStringLiteral("THE AD \u00b7 SHARED BY EVERY PLATFORM")));

    auto *first = new QWidget;
    auto *firstRow = studioRow(first, 16);
    m_link = new QLineEdit(state.link);
    m_link->setObjectName(QStringLiteral("studio-publish-link"));
    text_limits::limit(m_link, cloud::limits::kMaxUrl);
    connect(m_link, &QLineEdit::textChanged, this, [this](const QString &text) { m_state.link = text; });
    // Whether there is one creative or several is settled when the step is built: sync() does not
    // add or remove name fields.
    if (!state.many()) {
        m_name = new QLineEdit(state.name);
        m_name->setObjectName(QStringLiteral("studio-publish-name"));
        text_limits::limit(m_name, cloud::limits::kMaxCampaignName);
        connect(m_name, &QLineEdit::textChanged, this, [this](const QString &text) { m_state.name = text; });
        firstRow->addWidget(plainField(QStringLiteral("Ad name"), m_name), 1, Qt::AlignTop);
    }
    firstRow->addWidget(plainField(QStringLiteral("Destination URL"), m_link, QStringLiteral("Meta app ad sets use their store link automatically."),
                                   QStringLiteral("https://\u2026")),
                        1, Qt::AlignTop);
    column->addWidget(first);
    if (state.many()) {
        column->addWidget(new StudioEyebrow(QStringLiteral("AD NAMES \u00b7 %1 CREATIVES").arg(state.creatives().size())));
        for (int i = 0; i < state.creatives().size(); ++i) {
            const StudioAdCreative &c = state.creatives().at(i);
            auto *line = new QWidget;
            auto *row = studioRow(line, 10);
            auto *thumb = new StudioOutputArt(c.output, {.controls = false, .compact = true, .radius = 6, .held = true});
            thumb->setFixedSize(34, 34);
            row->addWidget(thumb, 0, Qt::AlignBottom);
            // value(i) gives an empty name when the list of names is shorter than the list of
            // creatives, where at(i) would not be allowed.
            auto *edit = new QLineEdit(state.names.value(i));
            text_limits::limit(edit, cloud::limits::kMaxCampaignName);
            // The index is captured by value, as the loop variable is gone by the time the user
            // types. The bounds check keeps a late edit from writing past the end of the names.
            connect(edit, &QLineEdit::textChanged, this, [this, i](const QString &text) {
                if (i < m_state.names.size())
                    m_state.names[i] = text;
            });
            m_names << edit;
            row->addWidget(plainField(QStringLiteral("Ad name \u00b7 creative %1").arg(i + 1), edit, c.isVideo() ? QStringLiteral("Video") : QString()), 1);
            column->addWidget(line);
        }
    }

    auto *second = new QWidget;
    auto *secondRow = studioRow(second, 16);
    // The limited fields write through these pointers straight into the state, so the state has to
    // outlive the step and stay where it is in memory. The key picks the limit that applies to the
    // text.
    m_headline = new AddToCampaignsLimitedField(state, QStringLiteral("headline"), QStringLiteral("Headline"), &state.headline);
    m_message = new AddToCampaignsLimitedField(state, QStringLiteral("message"), QStringLiteral("Primary text"), &state.message, 3);
    secondRow->addWidget(m_headline, 1, Qt::AlignTop);
    secondRow->addWidget(m_message, 1, Qt::AlignTop);
    column->addWidget(second);

    // Built whether or not Google is picked, and shown or hidden by sync(), so text typed here
    // survives unpicking Google and picking it again.
    m_googleRow = new QWidget;
    auto *googleRow = studioRow(m_googleRow, 16);
    m_business = new AddToCampaignsLimitedField(state, QStringLiteral("businessName"), QStringLiteral("Business name (Google)"),
                                                &state.businessName);
    m_description = new AddToCampaignsLimitedField(state, QStringLiteral("description"), QStringLiteral("Description (Google)"),
                                                   &state.description);
    googleRow->addWidget(m_business, 1, Qt::AlignTop);
    googleRow->addWidget(m_description, 1, Qt::AlignTop);
    column->addWidget(m_googleRow);

    // Without a text overlay that can be burned in, m_burn is not made, which is why sync() tests
    // it before use.
    if (state.canBurn()) {
        m_burnRow = new QWidget;
        auto *row = studioRow(m_burnRow, 10);
        row->addWidget(studioText(state.many() ? QStringLiteral("Burn each creative\u2019s Studio text overlay into its image")
                                               : QStringLiteral("Burn the Studio text overlay into the image"),
                                  [](const StudioPalette &p) { return studioSans(500, p.ink, 13); }),
                       1);
        m_burn = new StudioSwitch(state.withCopy, [this](bool on) { m_state.setWithCopy(on); }, QStringLiteral("Burn in copy"));
        m_burn->setToolTip(QStringLiteral("Burn in copy"));
        row->addWidget(m_burn);
        column->addWidget(m_burnRow);
    }

    column->addWidget(new StudioEyebrow(QStringLiteral("PER PLATFORM")));
    auto *cards = new QWidget;
    // Starts empty; sync() puts the platform cards in and keeps them in order.
    m_cards = studioColumn(cards, 12);
    column->addWidget(cards);

    m_errorBox = new Bordered([](const StudioPalette &p) { return p.badSoft; }, [](const StudioPalette &p) { return p.bad; });
    m_errorBox->setObjectName(QStringLiteral("studio-publish-error"));
    auto *errorColumn = studioColumn(m_errorBox);
    errorColumn->setContentsMargins(14, 10, 14, 10);
    m_errorText = studioText(QString(), [](const StudioPalette &p) { return studioSans(500, p.bad, 12.5, {.height = 1.5}); }, nullptr, 8);
    errorColumn->addWidget(m_errorText);
    column->addWidget(m_errorBox);
    column->addStretch(1);

    auto *outer = studioColumn(this);
    outer->addWidget(studioScrollArea(content), 1);
    // Has to come last: it fills the cards and the error box, and refreshes the limited fields,
    // all of which must exist by now.
    sync();
}

QLineEdit *AddToCampaignsAdStep::businessNameField() const { return m_business->line(); }

QWidget *AddToCampaignsAdStep::platformCard(AdPlatform platform) const
{
    // Looks up with find, because operator[] would add an empty card for a platform that has none.
    const auto it = m_cardByPlatform.find(platform);
    return it == m_cardByPlatform.end() ? nullptr : it->second.box.data();
}

// Visibility is asked relative to the card, so the texts are returned even when the step itself is
// not on screen, while those hidden inside the card are skipped. The search goes down through
// nested widgets, destination blocks included.
QStringList AddToCampaignsAdStep::cardTexts(AdPlatform platform) const
{
    QStringList out;
    if (QWidget *card = platformCard(platform))
        for (const DsText *text : card->findChildren<DsText *>())
            if (text->isVisibleTo(card) && !text->text().isEmpty())
                out << text->text();
    return out;
}

// What a destination block shows: the block is made again only when this changes, so an open
// drop-down stays open while other answers land.
QString AddToCampaignsAdStep::destinationKey(const AddToCampaignsState::PlatformSetup &setup, const QString &account) const
{
    // An account without a request yet gives a default-made one, so the key is defined before any
    // loading has begun.
    const AddToCampaignsState::DestinationRequest request = setup.destinations.value(account);
    const auto chosen = setup.chosen.find(account);
    const QString chosenId = chosen != setup.chosen.end() && chosen->second ? chosen->second->id : QString();
    // Anything destinationBlock starts to show must be reflected here, or the block will go stale.
    // The destinations themselves are not in the key: a new list is noticed through the state or
    // the generation. The last part is there because the account is named in the label only when
    // there are several. The separator is a control character, so that neighbouring parts cannot
    // run together into the key of another combination.
    return QStringList{QString::number(int(request.state)), QString::number(request.generation), request.error, chosenId,
                       setup.missingScopes.value(account).join(u','), QString::number(setup.accounts.size() > 1)}
        .join(u'\x1f');
}

// Brings the whole step in line with the state and can be called at any time after construction.
// Cards that are no longer wanted go first, then each remaining platform's card is made if needed,
// updated and put in its place.
void AddToCampaignsAdStep::sync()
{
    const QList<AdPlatform> platforms = m_state.platforms();
    m_googleRow->setVisible(platforms.contains(AdPlatform::google));
    for (AddToCampaignsLimitedField *field : {m_headline, m_message, m_business, m_description})
        field->refresh();
    if (m_burn)
        m_burn->setValue(m_state.withCopy);

    // The cards are kept and brought up to date in place: making them again would restart their
    // video previews and close an open drop-down on every change.
    for (auto it = m_cardByPlatform.begin(); it != m_cardByPlatform.end();) {
        if (!platforms.contains(it->first) || m_state.setups().find(it->first) == m_state.setups().end()) {
            // Deleting the box takes its child widgets with it, so the entry holding pointers to
            // them is erased at once. erase returns the next entry, which keeps the loop valid.
            delete it->second.box.data();
            it = m_cardByPlatform.erase(it);
        } else {
            ++it;
        }
    }
    int index = 0;
    for (const AdPlatform platform : platforms) {
        const auto it = m_state.setups().find(platform);
        // A platform without a setup is passed over without raising the index, so the cards that
        // are shown stay next to each other.
        if (it == m_state.setups().end())
            continue;
        Card &card = m_cardByPlatform[platform];
        if (!card.box)
            buildCard(card, platform);
        syncCard(card, it->second);
        // buildCard appends, so a new card may land too late in the column. With a Google card at
        // 0 and Pinterest now picked ahead of it, the Pinterest card is made at 1 and moved to 0,
        // which leaves Google at 1, where it belongs. Taking a widget out of the layout does not
        // delete it.
        if (m_cards->indexOf(card.box) != index) {
            m_cards->removeWidget(card.box);
            m_cards->insertWidget(index, card.box);
        }
        ++index;
    }
    m_errorText->setText(m_state.error().value_or(QString()));
    m_errorBox->setVisible(m_state.error().has_value());
}

// Makes the parts of a card that stay for its lifetime. What changes with the state, such as the
// cut, the number of ads, the chosen button and the destinations, is left blank for syncCard,
// which sync() calls right after.
void AddToCampaignsAdStep::buildCard(Card &card, AdPlatform platform)
{
    auto *box = new Bordered;
    box->setObjectName(QStringLiteral("studio-publish-card-") + toWire(platform));
    card.box = box;
    auto *row = studioRow(box, 20);
    row->setContentsMargins(16, 16, 16, 16);

    auto *left = new QWidget;
    left->setFixedWidth(250);
    auto *leftColumn = studioColumn(left, 10);
    card.options = new StudioCreativeOptions({});
    leftColumn->addWidget(card.options);
    if (platform == AdPlatform::google)
        leftColumn->addWidget(note(QStringLiteral("Google display ads need a 1.91:1 and a 1:1 image \u2014 Brisko makes both from this cut.")));
    if (m_state.many())
        leftColumn->addWidget(note(QStringLiteral("Preview: creative 1 of %1. The cut applies to every image; videos keep their own frame.")
                                       .arg(m_state.creatives().size())));
    leftColumn->addStretch(1);
    row->addWidget(left);

    auto *right = new QWidget;
    auto *rightColumn = studioColumn(right, 12);
    auto *head = new QWidget;
    auto *headRow = studioRow(head, 8);
    headRow->addWidget(new StudioPlatformLogo(platform, 18));
    headRow->addWidget(studioText(label(platform), [](const StudioPalette &p) { return studioSans(700, p.ink, 14); }));
    card.count = studioText(QString(), [](const StudioPalette &p) { return studioSans(500, p.muted, 12.5); });
    headRow->addWidget(card.count, 1);
    rightColumn->addWidget(head);

    const QList<CreativeCta> &ctas = CreativeCta::forPlatform(platform);
    // With no calls to action on offer card.cta stays null, and syncCard relies on that to skip
    // it.
    if (!ctas.isEmpty()) {
        rightColumn->addWidget(fieldLabel(QStringLiteral("Call to action")));
        card.cta = new BriskoSelect;
        card.cta->setObjectName(QStringLiteral("studio-publish-cta"));
        QList<BriskoSelectItem> items;
        for (const CreativeCta &cta : ctas)
            items << BriskoSelectItem{cta.key, cta.label, {}, {}};
        card.cta->setItems(items);
        // Captures the platform and not the card, since the card is only a reference passed in for
        // this call.
        card.cta->setOnChanged([this, platform](const QVariant &value) { m_state.setCta(platform, value.toString()); });
        card.cta->setFixedWidth(260);
        rightColumn->addWidget(card.cta);
    } else {
        rightColumn->addWidget(note(platform == AdPlatform::pinterest
                                        ? QStringLiteral("Pins carry no button \u2014 the pin links to your destination URL.")
                                        : QStringLiteral("Google chooses the button for responsive display ads.")));
    }
    auto *destinations = new QWidget;
    card.destinations = studioColumn(destinations, 12);
    rightColumn->addWidget(destinations);
    rightColumn->addStretch(1);
    row->addWidget(right, 1);
    m_cards->addWidget(box);
}

void AddToCampaignsAdStep::syncCard(Card &card, const AddToCampaignsState::PlatformSetup &setup)
{
    const AdPlatform platform = setup.platform;
    const StudioAdCreative &preview = m_state.preview();
    StudioCreativeOptions::Props options;
    options.output = preview.output;
    // The creative's own ratio is optional; without one the preview treats the master as square.
    options.master = preview.job.ratio.value_or(StudioRatio::square);
    options.ratios = studioRatiosFor(platform);
    options.ratio = setup.ratio;
    options.onRatio = [this, platform](StudioRatio r) { m_state.setRatio(platform, r); };
    options.withCopy = m_state.withCopy;
    options.canBurn = m_state.canBurn();
    options.layer = preview.layer;
    options.offerSwitch = false;
    card.options->setProps(std::move(options));

    int sets = 0;
    // Adds the comparison's result as 0 or 1, which counts the picked targets on this platform.
    // Three targets and two creatives give "6 ads", one of each gives "1 ad", and no target gives
    // "0 ads".
    for (const AddToCampaignsTarget &t : m_state.targets())
        sets += t.campaign.platform == platform;
    const int ads = sets * int(m_state.creatives().size());
    card.count->setText(QStringLiteral("%1 ad%2").arg(ads).arg(ads == 1 ? QString() : QStringLiteral("s")));
    // The drop-down is touched only when it differs from the state. No choice counts as an empty
    // string on both sides, so an unset value does not cause a needless change.
    if (card.cta && card.cta->value().toString() != setup.cta.value_or(QString()))
        card.cta->setValue(setup.cta.value_or(QString()));

    // One block per account, each made again only when what it shows changed.
    QStringList accounts;
    // For a platform without a destination field the list stays empty, and the loop below then
    // removes any blocks the card has.
    if (creativeDestinationField(platform))
        accounts = setup.accounts;
    for (auto it = card.blocks.begin(); it != card.blocks.end();) {
        if (!accounts.contains(it->first)) {
            delete it->second.second.data();
            it = card.blocks.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = 0; i < accounts.size(); ++i) {
        const QString &account = accounts.at(i);
        const QString key = destinationKey(setup, account);
        auto &slot = card.blocks[account];
        // The widget is tested as well as the key: a slot just made by operator[] has no block
        // yet, and one whose block has been deleted must be filled again.
        if (slot.second && slot.first == key)
            continue;
        QWidget *fresh = destinationBlock(setup, account);
        if (slot.second) {
            // replaceWidget keeps the block's place in the column and hands back the old layout
            // item, which the caller has to delete. The old widget is not deleted with it, hence
            // the separate delete.
            delete card.destinations->replaceWidget(slot.second, fresh);
            delete slot.second.data();
        } else {
            card.destinations->insertWidget(std::min(i, int(card.destinations->count())), fresh);
        }
        slot = {key, fresh};
    }
}

// Returns a block without a parent; syncCard puts it into the card's layout, which takes it over.
// Nothing in it is updated later except the drop-down's pictures: other changes come as a new
// block.
QWidget *AddToCampaignsAdStep::destinationBlock(const AddToCampaignsState::PlatformSetup &setup, const QString &account)
{
    const AdPlatform platform = setup.platform;
    QString label = AddToCampaignsState::destinationLabel(platform);
    if (setup.accounts.size() > 1 && !account.isEmpty())
        label += QStringLiteral(" \u00b7 account ") + account;
    const QString plural = AddToCampaignsState::plural(label);
    const AddToCampaignsState::DestinationRequest request = setup.destinations.value(account);
    // The local label hides the function of the same name, so the function is called with its
    // global scope.
    const QString platformLabel = ::label(platform);

    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("studio-publish-destination"));
    auto *column = studioColumn(block, 6);
    column->addWidget(fieldLabel(label));
    const auto danger = [](const QString &text) {
        return studioText(text, [](const StudioPalette &p) { return studioSans(500, p.bad, 12, {.height = 1.45}); }, nullptr, 5);
    };

    switch (request.state) {
    case AddToCampaignsState::Load::pending: {
        auto *line = new QWidget;
        auto *row = studioRow(line, 8);
        row->addWidget(new StudioSpinner(12));
        row->addWidget(note(QStringLiteral("Loading %1\u2026").arg(plural), 1), 1);
        column->addWidget(line);
        break;
    }
    case AddToCampaignsState::Load::failed: {
        auto *line = new QWidget;
        auto *row = studioRow(line, 8);
        // Both values go into one arg call, so a percent sign followed by a digit in the error
        // text is not taken for a placeholder.
        row->addWidget(danger(QStringLiteral("Couldn\u2019t load %1: %2").arg(plural, request.error)), 1);
        auto *retry = new StudioOutlineButton({.label = QStringLiteral("Retry"), .icon = QStringLiteral("rotate-cw"),
                                               .onTap = [this, platform, account] { m_state.loadDestinations(platform, account); },
                                               .height = 28, .fontSize = 12});
        row->addWidget(retry, 0, Qt::AlignTop);
        column->addWidget(line);
        break;
    }
    case AddToCampaignsState::Load::done: {
        const CreativeDestinations &result = request.result;
        const QStringList scopes = setup.missingScopes.value(account);
        // When permissions are missing the warning takes the place of the drop-down, even though
        // destinations were listed. If the list is empty as well, the next branch handles it and,
        // outside TikTok, adds the missing scopes to its sentence.
        if (!scopes.isEmpty() && !result.destinations.isEmpty()) {
            auto *box = new Bordered([](const StudioPalette &p) { return p.badSoft; }, [](const StudioPalette &p) { return p.bad; });
            auto *boxColumn = studioColumn(box);
            boxColumn->setContentsMargins(12, 9, 12, 9);
            boxColumn->addWidget(danger(QStringLiteral("This %1 connection was made before publishing needed %2. Disconnect and reconnect %1 "
                                                       "under Integrations, then come back \u2014 nothing is lost here.")
                                            .arg(platformLabel, joined(scopes))));
            column->addWidget(box);
        } else if (result.destinations.isEmpty()) {
            if (platform == AdPlatform::tiktok && result.listNotPermitted())
                column->addWidget(note(emptyDestinationsSentence(platform, result, label), 8));
            else if (platform == AdPlatform::tiktok)
                column->addWidget(note(QStringLiteral("No TikTok account is linked to this ad account. Link one in TikTok Ads Manager (Assets "
                                                      "\u2192 Identities), then reload or enter its identity ID."),
                                       4));
            else {
                // The sentence speaks of the kind of destination and not of one account, so the
                // suffix added above is cut off: "Page · account 42" becomes "page".
                QString name = label.toLower();
                if (const qsizetype dot = name.indexOf(QStringLiteral(" \u00b7")); dot >= 0)
                    name = name.left(dot);
                QString text = QStringLiteral("No %1 available on this connection").arg(name);
                if (!scopes.isEmpty())
                    text += QStringLiteral(" \u2014 reconnect to grant ") + joined(scopes);
                column->addWidget(danger(text + u'.'));
            }
        } else {
            auto *select = new BriskoSelect;
            select->setObjectName(QStringLiteral("studio-publish-destination-select"));
            select->setItems(destinationItems(result.destinations, StudioPalette::of(this), devicePixelRatioF()));
            // Not awaited: the drop-down is usable at once with initials, and the loaded pictures
            // are put in later.
            loadDestinationPictures(select, result.destinations);
            select->setPlaceholder(label);
            const auto chosen = setup.chosen.find(account);
            // The stored choice is set before the handler is attached, so restoring it cannot be
            // reported back to the state as a new choice.
            if (chosen != setup.chosen.end() && chosen->second)
                select->setValue(chosen->second->id);
            select->setOnChanged([this, platform, account](const QVariant &value) { m_state.choose(platform, account, value.toString()); });
            select->setFixedWidth(260);
            column->addWidget(select);
        }
        break;
    }
    }
    // An identity can be entered by hand whatever the list did: when TikTok's accounts cannot be
    // listed (offline among others), it is the only way to publish there.
    if (platform == AdPlatform::tiktok && m_state.services().enterTikTokIdentity) {
        // True while loading, after a failure and for an empty list, so the button offers
        // "another" account only when there are some to pick from.
        const bool none = request.state != AddToCampaignsState::Load::done || request.result.destinations.isEmpty();
        auto *enter = new StudioOutlineButton({.label = none ? QStringLiteral("Enter TikTok account") : QStringLiteral("Another TikTok account"),
                                               .icon = QStringLiteral("plus"),
                                               .onTap = [this, account] { m_state.enterIdentity(this, account); },
                                               .height = 28,
                                               .fontSize = 12});
        auto *line = new QWidget;
        auto *row = studioRow(line);
        row->addWidget(enter);
        row->addStretch(1);
        column->addWidget(line);
    }
    return block;
}
