/*
 * Turns a proposal's options into one card and keeps the two in step. Pure helpers first sort the
 * diff lines: ad-set lines become rows with chips, lines that have a place of their own are
 * dropped, and the rest are paired into previous and next values. rebuild() then deletes the old
 * card and composes a new one, carrying the name and budget inputs over while the options still
 * ask for them. setOptions() and a theme change run it in full, while setBusy() avoids it for a
 * card without editable rows. Reject and the keep-or-take choice run a copy of their callback,
 * since the owner may replace the options during the call.
 */
#include "src/widgets/ds/agent/agent_proposal.h"

#include "cloud/value_limits.h"
#include "src/widgets/ds/text_limits.h"

#include "src/core/text/bidi_isolate.h"
#include "src/design/brisko_type.h"
#include "src/design/platform_visuals.h"
#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/agent/agent_card_parts.h"
#include "src/widgets/ds/arrival_guard.h"
#include "src/widgets/ds/agent/agent_chat_tokens.h"
#include "src/widgets/ds/brisko_select.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Matches "Ad set — Spring" or "ad group - Spring" in any case, with an em dash, an en dash or a
// hyphen; the hyphen stands last in the brackets so that it is literal. The dash is required, so
// "Ad set budget" is an ordinary field. The same pattern tests a line and strips its prefix, so
// the two cannot disagree.
const QRegularExpression &adSetPattern()
{
    static const QRegularExpression re(QStringLiteral("^ad (set|group)\\s*[\u2014\u2013-]\\s*"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Touches the first character and leaves the rest, so "max CPC" becomes "Max CPC".
QString capitalised(const QString &text)
{
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

struct Objective {
    const char *value;
    const char *label;
    const char *detail;
};
// The select compares and reports the value; label and detail are what the user reads. Entries
// must stay Latin-1, as rebuild() converts them with fromLatin1.
constexpr Objective kObjectives[] = {
    {"awareness", "Awareness", "reach"},  {"traffic", "Traffic", "site visits"},
    {"engagement", "Engagement", "interactions"}, {"leads", "Leads", "contact capture"},
    {"sales", "Sales", "purchases"},      {"app_promotion", "App promotion", "installs"},
};

// One field's value: unchanged, previous struck through → new, only new, or only previous.
class FieldValue : public QWidget {
public:
    // The policy announces height for width, so a layout asks for the wrapped height at the width
    // it really gives instead of relying on the hint made for 240.
    FieldValue(AgentDiffField field, QWidget *parent) : QWidget(parent), m_field(std::move(field))
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // The added 5 is the top inset at which layoutText() starts its first line; the function
    // itself returns the height of the lines alone.
    int heightForWidth(int width) const override { return layoutText(width, nullptr) + 5; }
    QSize sizeHint() const override { return {240, heightForWidth(240)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        layoutText(width(), &p);
    }

private:
    struct Run {
        QString text;
        QColor color;
        int weight;
        bool strike;
    };

    // The old value, the arrow and the new value are separate runs so that the old one alone is
    // struck through. A new value weighs 600 beside an old one, where it must stand out, and 400
    // on its own.
    QList<Run> runs(const AgentChatTokens &t) const
    {
        const auto &prev = m_field.previous;
        const auto &next = m_field.next;
        if (!prev && !next)
            return {{QStringLiteral("Unchanged"), t.textFaint, 400, false}};
        if (prev && next)
            return {{*prev, t.textFaint, 400, true}, {QStringLiteral("  \u2192  "), t.textFaint, 400, false}, {*next, t.text, 600, false}};
        if (next)
            return {{*next, t.text, 400, false}};
        return {{*prev, t.textMuted, 400, false}};
    }

    // Lays the runs out word by word (wrapping), painting when a painter is given; the height.
    int layoutText(int width, QPainter *p) const
    {
        const AgentChatTokens &t = AgentChatTokens::of(this);
        // The two 13s cancel, which leaves 1.4 times the font's point size, rounded to whole
        // units: a point size of 13 gives 18.2 and so 18.
        const qreal lineHeight = std::round(13 * 1.4 * BriskoType::sans(400, 13).font().pointSizeF() / 13);
        // x carries on from one run to the next, so the arrow and the new value follow the old one
        // on the same line where they fit.
        qreal x = 0, y = 5;
        int lines = 1;
        for (const Run &run : runs(t)) {
            TextStyle style = BriskoType::sans(run.weight, 13);
            QFont font = style.font();
            font.setStrikeOut(run.strike);
            const QFontMetricsF metrics(font);
            // Each piece but the last gets its space back, so the pieces add up to the original
            // text. The arrow run, with two spaces on either side, splits into five pieces, four
            // of them empty, and still comes out with all its spaces.
            const QStringList words = run.text.split(u' ');
            for (qsizetype i = 0; i < words.size(); ++i) {
                const QString word = words.at(i) + (i + 1 < words.size() ? QStringLiteral(" ") : QString());
                const qreal w = metrics.horizontalAdvance(word);
                // A word wraps only when something already stands on the line. Without the x > 0
                // test a word wider than the field would leave an empty line above it; as it is,
                // it stays on one line and runs past the edge.
                if (x > 0 && x + w > width) {
                    x = 0;
                    y += lineHeight;
                    ++lines;
                }
                if (p) {
                    p->setFont(font);
                    p->setPen(run.color);
                    // The rectangle is at least as wide as the word, so the alignment has room
                    // even for a word that is wider than what is left.
                    p->drawText(QRectF(x, y, std::max<qreal>(w, width - x), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, word);
                }
                x += w;
            }
        }
        return int(std::ceil(lines * lineHeight));
    }

    AgentDiffField m_field;
};

// The ad set's name followed by its chips, wrapping as one run.
class AdSetRun : public QWidget {
public:
    AdSetRun(QString name, QList<AgentAdSetChip> chips, QWidget *parent)
        : QWidget(parent), m_name(std::move(name)), m_chips(std::move(chips))
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, nullptr); }
    QSize sizeHint() const override { return {320, heightForWidth(320)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        place(width(), &p);
    }

private:
    // Measuring and painting share this one pass, so the height a layout reserves and the lines
    // that get painted cannot differ. Without a painter it just returns the height.
    int place(int width, QPainter *p) const
    {
        const AgentChatTokens &t = AgentChatTokens::of(this);
        const QFont nameFont = BriskoType::sans(600, 13).font();
        const QFont chipFont = BriskoType::sans(500, 11.5).font();
        const QFont monoFont = BriskoType::mono(11.5, {.weight = 500}).font();
        struct Item {
            QSizeF size;
            int chip; // -1: the name
        };
        QList<Item> items;
        const QFontMetricsF nameMetrics(nameFont);
        // The name is cut to the full width here and elided when painted, so a long name takes one
        // line of its own and the chips wrap below it.
        items.append({{std::min<qreal>(nameMetrics.horizontalAdvance(m_name), width), nameMetrics.height()}, -1});
        for (int i = 0; i < m_chips.size(); ++i) {
            const QFontMetricsF m(m_chips.at(i).mono ? monoFont : chipFont);
            // A chip is its text plus 7 on each side and 2 above and below: a label 60 wide makes
            // a chip 74 wide. The same 14 comes off again when the label is elided in painting.
            items.append({{std::min<qreal>(m.horizontalAdvance(m_chips.at(i).label) + 14, width), m.height() + 4}, i});
        }
        // Lines of items, each centred on the tallest of its line.
        qreal x = 0, y = 0, lineHeight = 0;
        QList<QPair<QRectF, int>> placed;
        qsizetype lineStart = 0;
        // Items are first placed at the top of their line, because the tallest one is known only
        // when the line is complete. Then each is moved down by half the difference: a name 16
        // high beside a chip 20 high moves down by 2.
        const auto finishLine = [&] {
            for (qsizetype i = lineStart; i < placed.size(); ++i)
                placed[i].first.moveTop(y + (lineHeight - placed[i].first.height()) / 2);
        };
        for (qsizetype i = 0; i < items.size(); ++i) {
            const Item &item = items.at(i);
            // No gap before the name, 10 between the name and the first chip, 4 between chips. At
            // a width of 100, a name of 60 and a chip of 40 need 110, so the chip wraps; there it
            // starts at the left edge without its gap.
            const qreal gap = i == 0 ? 0 : (i == 1 ? 10 : 4);
            if (x > 0 && x + gap + item.size.width() > width) {
                // Must run before the lines below it: the lambda reads y, lineHeight and lineStart
                // by reference and needs the values of the line being closed.
                finishLine();
                y += lineHeight + 6;
                x = 0;
                lineHeight = 0;
                lineStart = placed.size();
            } else {
                x += gap;
            }
            placed.append({QRectF(QPointF(x, y), item.size), item.chip});
            x += item.size.width();
            lineHeight = std::max(lineHeight, item.size.height());
        }
        // The last line is never closed by a wrap, so it is centred here.
        finishLine();
        if (p) {
            for (const auto &[rect, chip] : placed) {
                if (chip < 0) {
                    p->setFont(nameFont);
                    p->setPen(t.text);
                    p->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter,
                                QFontMetricsF(nameFont).elidedText(m_name, Qt::ElideRight, rect.width()));
                    continue;
                }
                p->setPen(Qt::NoPen);
                p->setBrush(t.surfaceMuted);
                p->drawRoundedRect(rect, 5, 5);
                const AgentAdSetChip &c = m_chips.at(chip);
                p->setFont(c.mono ? monoFont : chipFont);
                p->setPen(t.text);
                p->drawText(rect.adjusted(7, 0, -7, 0), Qt::AlignCenter,
                            QFontMetricsF(p->font()).elidedText(c.label, Qt::ElideRight, rect.width() - 14));
            }
        }
        return int(std::ceil(y + lineHeight));
    }

    QString m_name;
    QList<AgentAdSetChip> m_chips;
};

// A band with a divider along its top edge.
class Band : public QWidget {
public:
    // The colours are read in paintEvent(), so a repaint is enough for this widget to follow a
    // theme switch.
    Band(QMargins inset, bool warnBackground, QWidget *parent) : QWidget(parent), m_warn(warnBackground)
    {
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(inset);
        m_column->setSpacing(0);
        ds::repaintOnThemeChange(this);
    }
    QVBoxLayout *column() const { return m_column; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AgentChatTokens &t = AgentChatTokens::of(this);
        QPainter p(this);
        if (m_warn)
            p.fillRect(rect(), t.warnSoft);
        p.fillRect(QRect(0, 0, width(), 1), t.divider);
    }

private:
    QVBoxLayout *m_column;
    bool m_warn;
};

// The bordered box of the ad-set rows, with dividers between them.
class AdSetBox : public QWidget {
public:
    explicit AdSetBox(QWidget *parent) : QWidget(parent)
    {
        m_column = new QVBoxLayout(this);
        // The margin of 1 keeps the rows off the border, and the spacing of 1 leaves the gap in
        // which paintEvent() draws the dividers. Changing either means changing the painting too.
        m_column->setContentsMargins(1, 1, 1, 1);
        m_column->setSpacing(1);
        ds::repaintOnThemeChange(this);
    }
    void addRow(QWidget *row)
    {
        // The holder gives the row its padding and is the widget in the column, so its y tells
        // paintEvent() where the row begins, padding included.
        auto *holder = new QWidget(this);
        auto *l = new QVBoxLayout(holder);
        l->setContentsMargins(10, 8, 10, 8);
        l->addWidget(row);
        m_column->addWidget(holder);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AgentChatTokens &t = AgentChatTokens::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.border, 1));
        p.setBrush(Qt::NoBrush);
        // The half-pixel inset puts the 1 px pen in the middle of the outermost pixels; on whole
        // coordinates the antialiased line would be smeared over two.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        // Starts at the second row, since a divider belongs above each row but the first. With a
        // first row 30 high at y = 1, the second stands at 32 and its divider at 31.
        for (int i = 1; i < m_column->count(); ++i) {
            const QWidget *w = m_column->itemAt(i)->widget();
            if (w)
                p.fillRect(QRect(1, w->y() - 1, width() - 2, 1), t.divider);
        }
    }

private:
    QVBoxLayout *m_column;
};

// Makes one item per option, in the same order, which the pixel row relies on when it adds details
// by index. The value stays the id as given, untrimmed, because effectiveChoice() returns it in
// that form.
QList<BriskoSelectItem> choiceItems(const QList<AgentChoice> &options, std::optional<AdPlatform> platform, qreal dpr,
                                    bool detailWhenNamed)
{
    QList<BriskoSelectItem> items;
    for (const AgentChoice &o : options) {
        const QString name = o.name.trimmed();
        BriskoSelectItem item{o.id, name.isEmpty() ? o.id : name, {}, {}};
        // An unnamed choice already shows its id as the label, and so does one named after its id;
        // a detail would say the same thing twice.
        if (detailWhenNamed && !name.isEmpty() && name != o.id.trimmed())
            item.detail = AgentProposal::shortId(o.id);
        if (platform)
            item.leading = PlatformVisuals::logo(*platform, 13, dpr);
        items << item;
    }
    return items;
}

} // namespace

// ---- pure pieces ----

QString AgentProposal::fieldKey(const QString &label)
{
    // Brings the two sides of a change to one key: "Current daily budget" and "new_daily_budget"
    // both become "daily_budget", which lets groupDiff() pair them.
    static const QRegularExpression separators(QStringLiteral("[\\s_]+"));
    QStringList pieces = label.trimmed().toLower().split(separators, Qt::SkipEmptyParts);
    static const QStringList prefixes{QStringLiteral("current"), QStringLiteral("new"),      QStringLiteral("previous"),
                                      QStringLiteral("prior"),   QStringLiteral("existing"), QStringLiteral("proposed"),
                                      QStringLiteral("updated"), QStringLiteral("old"),      QStringLiteral("from"),
                                      QStringLiteral("to"),      QStringLiteral("was"),      QStringLiteral("now")};
    // One leading word is dropped, and only when something follows it, so a field called just
    // "New" keeps the key "new" instead of ending up empty.
    if (pieces.size() >= 2 && prefixes.contains(pieces.first()))
        pieces.removeFirst();
    return pieces.join(u'_');
}

QString AgentProposal::displayLabel(const QString &label)
{
    // Going through the key removes the same prefix from the visible label: "new_daily_budget"
    // reads "Daily budget". It also lowers the other capitals. A label made of nothing but spaces
    // and underscores has no key and is shown as it came.
    const QString key = fieldKey(label);
    if (key.isEmpty())
        return label;
    return capitalised(QString(key).replace(u'_', u' '));
}

QList<AgentDiffField> AgentProposal::groupDiff(const QList<AgentDiffLine> &lines)
{
    // The list keeps the order in which the fields first appear, which the hashes would lose.
    QStringList keys;
    QHash<QString, QString> previous, next, labels;
    int counter = 0;
    for (const AgentDiffLine &line : lines) {
        QString key = fieldKey(line.label);
        QHash<QString, QString> &side = line.isAddition ? next : previous;
        // A second value for the same field on the same side gets a key of its own, or it would
        // overwrite the first. Two additions "Name: A" and "Name: B" are stored under "name" and
        // "name#0" and give two rows. The suffix stays out of sight, because the label is made
        // from the line and not from the key.
        if (side.contains(key))
            key += QLatin1Char('#') + QString::number(counter++);
        if (!keys.contains(key)) {
            keys << key;
            labels.insert(key, displayLabel(line.label));
        }
        side.insert(key, line.value);
    }
    QList<AgentDiffField> fields;
    for (const QString &key : std::as_const(keys)) {
        AgentDiffField f{labels.value(key), {}, {}};
        // Presence is decided by contains(), not by the text, so an empty value still counts as a
        // value on its side.
        if (previous.contains(key))
            f.previous = previous.value(key);
        if (next.contains(key))
            f.next = next.value(key);
        fields << f;
    }
    return fields;
}

QString AgentProposal::shortId(const QString &id)
{
    // Shortens an id to its last seven digits: "act_1234567890" becomes "…4567890". With fewer
    // than four digits the whole text is used instead, so "pixel_12" becomes "…ixel_12". A result
    // of seven characters or fewer gets no ellipsis.
    const QString trimmed = id.trimmed();
    QString digits;
    for (const QChar c : trimmed) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    const QString base = digits.size() < 4 ? trimmed : digits;
    return base.size() <= 7 ? base : QStringLiteral("\u2026") + base.right(7);
}

// rebuild() and remainingFields() both ask this, so no line shows up in the ad-set box and in the
// field grid at once.
bool AgentProposal::isAdSetLine(const QString &label) { return adSetPattern().match(label).hasMatch(); }

QList<AgentAdSetChip> AgentProposal::adSetChips(const QString &value)
{
    static const QRegularExpression commas(QStringLiteral("\\s*,\\s*"));
    QList<AgentAdSetChip> chips;
    // Each piece between middle dots is read as "key: value" or as a bare value. "Interests: Yoga,
    // Running · Age: 25-34 · broad" gives the chips Yoga, Running, 25–34 in mono, and Broad.
    for (const QString &raw : value.split(QStringLiteral(" \u00b7 "))) {
        const QString piece = raw.trimmed();
        if (piece.isEmpty() || piece == QStringLiteral("\u2014"))
            continue;
        // The search starts at the second character, so a piece that begins with a colon is not
        // taken for one with an empty key.
        const qsizetype colon = piece.indexOf(u':', 1);
        const QString key = colon > 0 ? piece.left(colon).trimmed().toLower() : QString();
        const QString v = colon > 0 ? piece.mid(colon + 1).trimmed() : piece;
        if (key == QLatin1String("interests") || key == QLatin1String("locations") || key == QLatin1String("geo")) {
            for (const QString &item : v.split(commas, Qt::SkipEmptyParts))
                chips << AgentAdSetChip{item, false};
        } else if (key == QLatin1String("age")) {
            // The hyphen of a range becomes an en dash, and the chip is marked mono.
            chips << AgentAdSetChip{QString(v).replace(u'-', QChar(0x2013)), true};
        } else if (!v.isEmpty()) {
            // Other keys are dropped and their value alone is shown, so "Gender: women" gives
            // "Women". A key with nothing after it gives no chip.
            chips << AgentAdSetChip{capitalised(v), false};
        }
    }
    return chips;
}

QList<AgentDiffField> AgentProposal::remainingFields(const AgentProposalOptions &o)
{
    // Drops the lines whose content has its own place on the card, so that no value is shown
    // twice. The conditions must mirror those in rebuild(): a line dropped here without its row
    // there would vanish from the card.
    QList<AgentDiffLine> kept;
    for (const AgentDiffLine &line : o.differences) {
        if (isAdSetLine(line.label))
            continue;
        const QString key = fieldKey(line.label);
        if (key == QLatin1String("platform"))
            continue;
        // Without account options there is no select, and the account stays as a plain row.
        if (key == QLatin1String("ad_account") && !o.accountOptions.isEmpty())
            continue;
        if (o.edits) {
            if (key == QLatin1String("name") && o.edits->name)
                continue;
            if (key == QLatin1String("objective") && o.edits->objective)
                continue;
            // Matches by ending, so "daily_budget" and "lifetime_budget" both give way to the one
            // budget input.
            if (key.endsWith(QLatin1String("budget")) && o.edits->budget)
                continue;
        }
        kept << line;
    }
    return groupDiff(kept);
}

QString AgentProposal::thousands(qint64 value)
{
    // Commas go in from the right, so an insertion does not shift the places still to come:
    // 1234567 becomes 1234,567 and then 1,234,567. Stopping above 0 keeps "123" from getting a
    // comma in front.
    QString digits = QString::number(std::abs(value));
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return value < 0 ? QStringLiteral("-") + digits : digits;
}

QString AgentProposal::monthlyEstimate(const QString &budgetText, const QString &currencySymbol, int adSetCount)
{
    bool ok = false;
    const double amount = budgetText.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(amount) || amount <= 0)
        return {};
    // An amount of 50 with "$" gives 1520 and reads "≈ $1,520 / month". The number of ad sets is
    // only mentioned behind it; the amount is not multiplied by it.
    const qint64 monthly = qint64(std::round(amount * 30.4));
    QString text = QStringLiteral("\u2248 ") + currencySymbol + thousands(monthly) + QStringLiteral(" / month");
    if (adSetCount >= 2)
        text += QStringLiteral(" across %1 ad sets").arg(adSetCount);
    return text;
}

QString AgentProposal::subtitle(const AgentProposalOptions &o)
{
    QString platform = o.platformLabel.trimmed();
    // The four characters are " Ads" with its space, so a label that is just "Ads" stays whole.
    if (platform.endsWith(QLatin1String(" Ads")))
        platform.chop(4);
    QStringList parts;
    if (!platform.isEmpty())
        parts << platform;
    if (!o.entityLevelLabel.trimmed().isEmpty())
        parts << o.entityLevelLabel.trimmed();
    // The name is left out when the card has an input for it, since the subtitle would go on
    // showing the old name beside what is being typed.
    const bool nameEditable = o.edits && o.edits->name;
    if (!nameEditable && o.entityName && !o.entityName->trimmed().isEmpty())
        parts << bidi::isolate(o.entityName->trimmed());
    return parts.join(QStringLiteral(" \u00b7 "));
}

std::optional<QString> AgentProposal::effectiveChoice(const QList<AgentChoice> &options, const std::optional<QString> &selected)
{
    if (options.isEmpty())
        return std::nullopt;
    // A selection that is no longer among the options falls back to the first one, so the select
    // shows something it really offers. The result is empty only when there are no options.
    if (selected) {
        for (const AgentChoice &o : options) {
            if (o.id == *selected)
                return o.id;
        }
    }
    return options.first().id;
}

// ---- the view ----

AgentProposal::AgentProposal(AgentProposalOptions options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The token set is read while building: a theme switch builds the card again.
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, &AgentProposal::rebuild);
    rebuild();
}

AgentProposal::~AgentProposal() = default;

void AgentProposal::setOptions(AgentProposalOptions options)
{
    // The new options replace the old ones whole, the busy flag included. They must carry the text
    // typed so far, because rebuild() writes their name and budget into the inputs wherever they
    // differ.
    m_options = std::move(options);
    rebuild();
}

void AgentProposal::setBusy(bool busy)
{
    if (m_options.busy == busy)
        return;
    m_options.busy = busy;
    const AgentProposalOptions &o = m_options;
    // Inputs and selects take their locked state while being built, so a card that has them is
    // built again. Otherwise the two buttons are the only things that change, and they are updated
    // in place.
    if (o.edits || o.onAccountChange || o.onPixelChange || o.onConversionChange || !m_approve) {
        rebuild();
        return;
    }
    m_approve->setBusy(busy, o.busyLabel);
    if (m_reject) {
        // Locked with the keyboard on it, Reject would hand the keyboard on to the next card.
        if (busy && m_reject->hasFocus())
            m_approve->setFocus(Qt::OtherFocusReason);
        m_reject->setEnabled(!busy);
    }
}

// Returns the budget input, made on first use and kept across rebuilds. Call it only when the
// options hold edits with a budget, as both are read without a test.
QWidget *AgentProposal::buildBudgetField(int adSetCount)
{
    const AgentProposalEdits &edits = *m_options.edits;
    // Kept in a member because typing refreshes the estimate later, when the ad sets are no longer
    // at hand.
    m_adSetCount = adSetCount;
    // A different currency symbol replaces the input together with its estimate label; with the
    // same symbol the existing one is used again.
    if (!m_budgetInput || m_budgetPrefix != edits.currencySymbol) {
        delete m_budgetInput;
        m_budgetPrefix = edits.currencySymbol;
        m_estimate = new DsText(QString(), [](const Theme &t) {
            return BriskoType::sans(400, 12, {.color = AgentChatTokens::of(t).textFaint});
        });
        m_budgetInput = new AgentAmountInput(edits.currencySymbol, 5, m_estimate, this);
        // The estimate is updated before the owner hears of the change. The callback is looked up
        // at each change, so an input that outlives several rebuilds still calls the one in the
        // current options.
        connect(m_budgetInput->edit(), &QLineEdit::textChanged, this, [this](const QString &text) {
            refreshEstimate();
            if (m_options.edits && m_options.edits->onBudgetEdited)
                m_options.edits->onBudgetEdited(text);
        });
    }
    // Written only when it differs, because setText() would move the cursor to the end while the
    // user types. The signals are blocked so that the owner does not get its own value back as an
    // edit, which is also why the estimate is refreshed by hand below.
    if (m_budgetInput->edit()->text() != *edits.budget) {
        const QSignalBlocker quiet(m_budgetInput->edit());
        m_budgetInput->edit()->setText(*edits.budget);
    }
    m_budgetInput->setEnabled(!m_options.busy);
    refreshEstimate();
    return m_budgetInput;
}

// Works from what is typed in the input, not from the budget in the options. A hidden estimate
// gets an empty text, so its label stays in place and can fill again.
void AgentProposal::refreshEstimate()
{
    if (!m_estimate || !m_budgetInput)
        return;
    const bool show = m_options.edits && m_options.edits->showMonthlyEstimate;
    m_estimate->setText(show ? monthlyEstimate(m_budgetInput->edit()->text(), m_budgetPrefix, m_adSetCount) : QString());
}

// Top to bottom, as one card:
//   header      tile · title / subtitle / body · confidence
//   field grid  Name, Ad account, Objective, Optimise for, Pixel, budget, the remaining fields
//   ad sets     "Ad sets · N" over a bordered box of rows (name + chips)
//   warnings    one warning line each
//   footer      note · Reject · Approve
void AgentProposal::rebuild()
{
    // A reference to the live options, read through the whole build, so nothing called below may
    // replace them.
    const AgentProposalOptions &o = m_options;
    const AgentChatTokens &t = AgentChatTokens::of(this);
    // Inputs survive the rebuild with their focus and cursor; the decision's buttons are made
    // anew, and the one that had the keyboard gives it to its successor (a theme switch).
    QWidget *focused = nullptr;
    int cursor = 0;
    for (QLineEdit *edit : {nameEdit(), budgetEdit()}) {
        if (edit && edit->hasFocus()) {
            focused = edit;
            cursor = edit->cursorPosition();
        }
    }
    const bool approveFocused = m_approve && m_approve->hasFocus();
    const bool rejectFocused = m_reject && m_reject->hasFocus();
    // The kept inputs sit inside the old card and would be deleted with it, so they are moved to
    // this widget first. A new parent hides a widget and can cost it the focus, which is why focus
    // and cursor were noted above.
    for (QWidget *keep : {static_cast<QWidget *>(m_nameInput.data()), static_cast<QWidget *>(m_budgetInput.data())}) {
        if (keep)
            keep->setParent(this);
    }
    delete m_card;
    // The selects and the changed lines point into the card just deleted, so these lists are
    // emptied before anything can look them up.
    m_rowLabels.clear();
    m_selects.clear();
    m_adSetNames.clear();
    m_changed.clear();

    auto *card = new AgentCard({}, this);
    m_card = card;
    m_layout->addWidget(card);

    // Header.
    DsText *confidence = nullptr;
    if (!o.confidenceLabel.trimmed().isEmpty()) {
        const QString lower = o.confidenceLabel.toLower();
        // "High" is tested before "low", and a label with neither, such as "Medium", takes the
        // accent.
        const QColor color = lower.contains(QLatin1String("high")) ? t.good : lower.contains(QLatin1String("low")) ? t.bad : t.accent;
        // The colour is captured as it is now and the theme argument ignored, which works because
        // a theme switch builds the card again.
        confidence = new DsText(o.confidenceLabel, [color](const Theme &) {
            return BriskoType::sans(600, 11.5, {.color = color});
        });
        confidence->setMaximumWidth(140);
        confidence->setContentsMargins(0, 2, 0, 0);
    }
    // No icon is given, so without a platform the tile shows the agent glyph. The initialisers
    // must keep the order of the struct's fields.
    card->addChild(new AgentCardHeader({.title = o.title,
                                        .subtitle = subtitle(o),
                                        .platform = o.platform ? std::optional(toWire(*o.platform)) : std::nullopt,
                                        .body = o.body,
                                        .trailing = confidence,
                                        .tooltip = o.tool},
                                       card));

    // Field grid.
    QList<AgentFieldRow *> rows;
    // Label and row are added together, which keeps m_rowLabels in the order shown on the card.
    const auto addRow = [&](const QString &label, QWidget *field) {
        rows << new AgentFieldRow(label, field);
        m_rowLabels << label;
    };
    // Without a value the select gets an invalid QVariant and so has nothing chosen. An empty
    // onChange leaves it without a handler; the callers below pass one while the card is busy or
    // where there is nothing to choose between.
    const auto addSelect = [&](const QString &label, const QList<BriskoSelectItem> &items, const std::optional<QString> &value,
                               std::function<void(const QString &)> onChange) {
        auto *select = new BriskoSelect;
        select->setItems(items);
        select->setPlaceholder(QStringLiteral("Select"));
        select->setValue(value ? QVariant(*value) : QVariant());
        if (onChange)
            select->setOnChanged([onChange = std::move(onChange)](const QVariant &v) { onChange(v.toString()); });
        m_selects.append({label, select});
        addRow(label, select);
    };
    const std::optional<AgentProposalEdits> &edits = o.edits;
    if (edits && edits->name) {
        // Made once and then kept, so the handler goes through m_options and not through the edits
        // at hand, which may have been replaced by the time the user types.
        if (!m_nameInput) {
            m_nameInput = new AgentTextInput(QString(), this);
            text_limits::limit(m_nameInput->edit(), cloud::limits::kMaxCampaignName);
            connect(m_nameInput->edit(), &QLineEdit::textChanged, this, [this](const QString &text) {
                if (m_options.edits && m_options.edits->onNameEdited)
                    m_options.edits->onNameEdited(text);
            });
        }
        // Same care as with the budget: a text that already matches is left alone, and a new one
        // is set without telling the owner.
        if (m_nameInput->edit()->text() != *edits->name) {
            const QSignalBlocker quiet(m_nameInput->edit());
            m_nameInput->edit()->setText(*edits->name);
        }
        m_nameInput->setEnabled(!o.busy);
        addRow(QStringLiteral("Name"), withChangedLine(m_nameInput, QStringLiteral("name"), edits->nameChanged));
    } else {
        delete m_nameInput;
    }
    const qreal dpr = devicePixelRatioF();
    if (!o.accountOptions.isEmpty()) {
        // A single account still gets its row, so the user sees which one is meant, but no
        // handler.
        const bool changeable = !o.busy && o.onAccountChange && o.accountOptions.size() >= 2;
        addSelect(QStringLiteral("Ad account"), choiceItems(o.accountOptions, o.platform, dpr, true),
                  effectiveChoice(o.accountOptions, o.selectedAccount), changeable ? o.onAccountChange : nullptr);
    }
    if (edits && edits->objective) {
        QList<BriskoSelectItem> items;
        for (const Objective &obj : kObjectives)
            items << BriskoSelectItem{QString::fromLatin1(obj.value), QString::fromLatin1(obj.label), QString::fromLatin1(obj.detail), {}};
        // The objective goes in as it is, without the fall back to the first option that
        // effectiveChoice() gives the other selects.
        addSelect(QStringLiteral("Objective"), items, edits->objective, !o.busy ? edits->onObjectiveChange : nullptr);
    }
    if (!o.conversionOptions.isEmpty()) {
        const bool changeable = !o.busy && o.onConversionChange && o.conversionOptions.size() >= 2;
        addSelect(QStringLiteral("Optimise for"), choiceItems(o.conversionOptions, std::nullopt, dpr, false),
                  effectiveChoice(o.conversionOptions, o.selectedConversion), changeable ? o.onConversionChange : nullptr);
    }
    // Unlike accounts and conversions, a single pixel gets no row, and any conversion options take
    // the place of the pixels altogether.
    if (o.pixelOptions.size() >= 2 && o.conversionOptions.isEmpty()) {
        QList<BriskoSelectItem> items = choiceItems(o.pixelOptions, std::nullopt, dpr, false);
        // Each named pixel gets its short id, even one named after its id, which the flag in
        // choiceItems() would leave out.
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (!o.pixelOptions.at(i).name.trimmed().isEmpty())
                items[i].detail = shortId(o.pixelOptions.at(i).id);
        }
        addSelect(QStringLiteral("Pixel"), items, effectiveChoice(o.pixelOptions, o.selectedPixel),
                  !o.busy ? o.onPixelChange : nullptr);
    }
    // Collected before the budget row is built, because the estimate in that row mentions their
    // number.
    QList<AgentDiffLine> adSets;
    for (const AgentDiffLine &line : o.differences) {
        if (isAdSetLine(line.label))
            adSets << line;
    }
    if (edits && edits->budget) {
        // The symbol is put in front here, so a changed budget of "110" reads "Changed to $110".
        const std::optional<QString> changed =
            edits->budgetChanged ? std::optional(edits->currencySymbol + *edits->budgetChanged) : std::nullopt;
        addRow(edits->budgetLabel, withChangedLine(buildBudgetField(int(adSets.size())), QStringLiteral("budget"), changed));
    }
    else
        delete m_budgetInput;
    for (const AgentDiffField &field : remainingFields(o))
        addRow(field.label, new FieldValue(field, nullptr));
    // A grid without rows would still take up its insets, so it is left out.
    if (!rows.isEmpty())
        card->addChild(new AgentFieldGrid(rows, card));

    // Ad sets.
    if (!adSets.isEmpty()) {
        auto *band = new Band({14, 10, 14, 12}, false, card);
        // The first line decides the heading for all of them, for example "Ad groups · 3".
        const bool groups = adSets.first().label.toLower().startsWith(QLatin1String("ad group"));
        band->column()->addWidget(new DsText((groups ? QStringLiteral("Ad groups") : QStringLiteral("Ad sets"))
                                                 + QStringLiteral(" \u00b7 ") + QString::number(adSets.size()),
                                             [](const Theme &th) {
                                                 return BriskoType::sans(600, 12, {.color = AgentChatTokens::of(th).textMuted});
                                             },
                                             band));
        band->column()->addSpacing(8);
        auto *box = new AdSetBox(band);
        for (const AgentDiffLine &line : adSets) {
            // The pattern takes off the prefix with its dash, so "Ad set — Spring" is listed as
            // "Spring". It works on a copy, since remove() changes the string it is called on.
            const QString name = QString(line.label).remove(adSetPattern());
            m_adSetNames << name;
            box->addRow(new AdSetRun(name, adSetChips(line.value), box));
        }
        band->column()->addWidget(box);
        card->addChild(band);
    }

    // Warnings.
    if (!o.warnings.isEmpty()) {
        auto *band = new Band({14, 10, 14, 10}, false, card);
        for (const QString &warning : o.warnings) {
            auto *line = new AgentWarningLine(warning, band);
            // The band's column has no spacing of its own, so these margins are what keeps two
            // warnings apart, by 4 in all.
            line->setContentsMargins(0, 2, 0, 2);
            band->column()->addWidget(line);
        }
        card->addChild(band);
    }

    // Footer.
    m_note = nullptr;
    // Reversible has three states. When it is set, it decides the note, and a plain no stands out
    // in colour and weight; when it is unset, a card with edits explains where they go. With
    // neither there is no note, and the footer gets null.
    if (o.reversible || o.edits) {
        QString text;
        QColor color = t.textFaint;
        int weight = 400;
        if (o.reversible && *o.reversible) {
            text = QStringLiteral("reversible");
        } else if (o.reversible) {
            text = QStringLiteral("not reversible");
            color = t.bad;
            weight = 600;
        } else {
            text = QStringLiteral("Edits are saved to the proposal before it runs.");
        }
        m_note = new DsText(text, [color, weight](const Theme &) { return BriskoType::sans(weight, 12, {.color = color}); });
        m_note->setMaxLines(3);
    }
    QList<QWidget *> actions;
    m_reject = nullptr;
    if (o.onReject) {
        // The current options' callback, and only while not busy: setBusy turns the button on and
        // off without building it again. A copy runs, as the call may replace the options.
        m_reject = new AgentQuietButton(QStringLiteral("Reject"), [this] {
            // The gate is asked last, so a press that is refused for another reason does not use
            // it up.
            if (m_options.busy || !m_options.onReject || !press_gate::take(this, {}, QStringLiteral("reject")))
                return;
            const std::function<void()> reject = m_options.onReject;
            reject();
        }, false);
        m_reject->setEnabled(!o.busy);
        actions << m_reject;
    }
    // One decision for a double press, even when the first is over before the second comes
    // (the server answered at once and the card shows Approve again until the change arrives).
    // Reject chosen at once after a failed Approve is a decision of its own.
    m_approve = new AgentInkButton(o.approveLabel,
                                   o.onApprove ? press_gate::guarded(this, o.onApprove, QStringLiteral("approve")) : std::function<void()>());
    m_approve->setAgentStyle(true);
    // A card built while busy starts with the ring and the busy label; later changes reach the
    // button through setBusy() or another rebuild.
    m_approve->setBusy(o.busy, o.busyLabel);
    actions << m_approve;
    card->addChild(new AgentCardFooter(m_note, actions, card));
    // Shown now, not when the layout's deferred show comes round: until then the proposal would
    // stand empty and its reply shorter, and the transcript around it would jump.
    card->show();

    // The old buttons went with the old card, so only the fact that one had the focus was kept. If
    // the new options have no Reject, there is no successor and the focus is not set again.
    if (approveFocused || rejectFocused)
        focused = approveFocused ? static_cast<QWidget *>(m_approve) : m_reject;
    // Reject locks while the change is applied: the keyboard stays on the card, on Approve (busy,
    // it presses nothing), never on the next card's buttons.
    if (focused == m_reject && m_reject && !m_reject->isEnabled())
        focused = m_approve;
    if (focused && focused->isEnabled()) {
        focused->setFocus();
        if (auto *edit = qobject_cast<QLineEdit *>(focused))
            edit->setCursorPosition(cursor);
    }
    // The new card may need another height at the same width, so the surrounding layout is told to
    // ask again.
    updateGeometry();
}

//  [ the typed field                         ]
//  Changed to $110 since you typed this.   Keep mine   Take theirs
QWidget *AgentProposal::withChangedLine(QWidget *field, const QString &key, const std::optional<QString> &changed)
{
    // Without a change the field goes into its row directly, with no wrapper and no extra height.
    if (!changed)
        return field;
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // This makes the wrapper the parent of the field. For a kept input that is again inside the
    // card, which is why rebuild() takes it out before deleting.
    layout->addWidget(field);
    auto *line = new QWidget(column);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto *note = new DsText(QStringLiteral("Changed to %1 since you typed this.").arg(*changed), [](const Theme &t) {
        return BriskoType::sans(500, 12, {.color = AgentChatTokens::of(t).warn});
    }, line);
    note->setMaxLines(3);
    row->addWidget(note, 1);
    // The key, "name" or "budget", tells the owner which field is settled, and true means that the
    // typed text wins. The handler is looked up at the press; if there is none by then, nothing
    // happens.
    const auto resolve = [this, key](bool keepMine) {
        // A copy runs: the choice builds this proposal again.
        if (const std::function<void(const QString &, bool)> onResolve = m_options.edits ? m_options.edits->onResolve : nullptr)
            onResolve(key, keepMine);
    };
    auto *keep = new AgentQuietButton(QStringLiteral("Keep mine"), [resolve] { resolve(true); }, true, line);
    auto *take = new AgentQuietButton(QStringLiteral("Take theirs"), [resolve] { resolve(false); }, true, line);
    // Setting the lock here is enough, because these buttons exist only on a card with edits and
    // setBusy() builds such a card again.
    keep->setEnabled(!m_options.busy);
    take->setEnabled(!m_options.busy);
    row->addWidget(keep, 0, Qt::AlignTop);
    row->addWidget(take, 0, Qt::AlignTop);
    layout->addWidget(line);
    m_changed.insert(key, {note, keep, take});
    return column;
}

QString AgentProposal::changedNote(const QString &field) const
{
    // A field without a changed line yields a default entry with a null note, and so an empty
    // text.
    const DsText *note = m_changed.value(field).note;
    return note ? note->text() : QString();
}

// Null while the field has no changed line. The button lasts until the next rebuild, so fetch it
// again rather than keep it.
QAbstractButton *AgentProposal::keepMineButton(const QString &field) const { return m_changed.value(field).keep; }

QAbstractButton *AgentProposal::takeTheirsButton(const QString &field) const { return m_changed.value(field).take; }

QStringList AgentProposal::rowLabels() const { return m_rowLabels; }

// Looks a select up by the label shown on its row, such as "Ad account". Null for a row that is
// not a select, and the pointer is good until the next rebuild.
BriskoSelect *AgentProposal::select(const QString &rowLabel) const
{
    for (const auto &[label, select] : m_selects) {
        if (label == rowLabel)
            return select;
    }
    return nullptr;
}

// Null while the name is not editable. Unlike the selects, this field and the budget's stay the
// same objects across rebuilds that still need them.
QLineEdit *AgentProposal::nameEdit() const { return m_nameInput ? m_nameInput->edit() : nullptr; }
QLineEdit *AgentProposal::budgetEdit() const { return m_budgetInput ? m_budgetInput->edit() : nullptr; }
// Also empty when the estimate is switched off or the amount gives none.
QString AgentProposal::estimateText() const { return m_estimate ? m_estimate->text() : QString(); }
QString AgentProposal::footerNote() const { return m_note ? m_note->text() : QString(); }
