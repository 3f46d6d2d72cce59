/*
 * Builds a search-and-pick widget for ad targeting: typed text becomes a debounced search, the
 * answers appear as rows under the field, and the picked entries stand as cards above it. Typing
 * goes through onQueryChanged and the timer to the search coroutine, which stores its answer or
 * error and has refresh push it to the spinner, error line and results panel. A tap on a row or on
 * a card's Remove ends in toggle, which hands the changed list to the host. The picker shows that
 * list once the host returns it through setSelected. A request number, raised by typing and by
 * searching, keeps late answers out, and one identity rule links rows, cards and check marks.
 */
#include "src/features/campaigns/screens/targeting_picker.h"

#include "cloud/value_limits.h"
#include "src/widgets/ds/text_limits.h"

#include "src/core/text/bidi_isolate.h"
#include "src/core/firebase/server_function_error.h"
#include "src/design/brisko_type.h"
#include "src/design/theme/app_theme.h"
#include "src/features/campaigns/models/campaign_vocab.h"
#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/features/integrations/utils/reconnect_handling.h"
#include "src/widgets/ds/arrival_guard.h"
#include "src/widgets/ds/brisko_badge.h"
#include "src/widgets/ds/brisko_text_field.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/focus_handover.h"
#include "src/widgets/ds/item_keys.h"
#include "src/widgets/shell/busy_spinner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kPanelMaxHeight = 280;
// layoutRows and paintEvent share these widths, so a name wraps when drawn as it did when
// measured. In a 320 pixel panel a row with a size leaves 320 - 24 - 26 - 96 = 174 pixels for the
// name; without a size it gets 270.
constexpr int kRowPadX = 12;
constexpr int kRowPadY = 8;
constexpr int kGlyphColumn = 26;
constexpr int kSizeColumn = 96;

QString textOf(const QVariantMap &map, const char *key)
{
    const QVariant value = map.value(QLatin1String(key));
    return value.isNull() ? QString() : value.toString();
}

// A key that is present but null counts as absent, so the fallbacks move on to the next key. An
// empty, non-null string counts as held and stops them.
bool holds(const QVariantMap &map, const char *key)
{
    const QString k = QLatin1String(key);
    return map.contains(k) && !map.value(k).isNull();
}

// "name", else "text", else "id".
QString rowName(const QVariantMap &row)
{
    for (const char *key : {"name", "text", "id"}) {
        if (holds(row, key))
            return textOf(row, key);
    }
    return QString();
}

QString sizeCaptionFor(AdPlatform platform)
{
    return platform == AdPlatform::google ? QStringLiteral("Avg. monthly searches") : QStringLiteral("Audience size");
}

// layoutRows measures with this font and paintEvent draws with it. Using another in one of the two
// would make row heights disagree with the text.
TextStyle nameStyle() { return BriskoType::sans(500, 13); }
TextStyle secondaryStyle() { return BriskoType::sans(600, 11.5); }
TextStyle sizeStyle() { return BriskoType::sans(700, 12.5); }
TextStyle captionStyle() { return BriskoType::sans(400, 11); }

// One picked entry: type line, name in bold, size; "Remove" at the right.
class SelectedEntryCard : public QWidget {
public:
    SelectedEntryCard(const QVariantMap &entry, const QString &sizeCaption, std::function<void()> onRemove, QWidget *parent)
        : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 6, 4, 6);
        row->setSpacing(8);
        auto *text = new QVBoxLayout;
        text->setSpacing(1);
        if (const std::optional<QString> secondary = describeTargetingRow(entry)) {
            auto *line = new DsText(*secondary, [](const Theme &t) { return secondaryStyle().withColor(t.scheme.primary); }, this);
            text->addWidget(line);
        }
        QString name = textOf(entry, "name");
        // There is no fallback to "text" here, because targetingEntryFrom has already copied it
        // into "name" for entries picked from a search.
        if (!holds(entry, "name"))
            name = textOf(entry, "id");
        auto *title = new DsText(name, [](const Theme &t) { return BriskoType::sans(700, 13, {.color = t.colors.ink}); }, this);
        text->addWidget(title);
        const QString size = formatTargetingSize(entry);
        if (!size.isEmpty())
            text->addWidget(new DsText(sizeCaption + QStringLiteral(" · ") + size,
                                       [](const Theme &t) { return captionStyle().withColor(t.colors.mutedText); }, this));
        row->addLayout(text, 1);
        auto *remove = new DsIconButton(QStringLiteral("x"), 14, QStringLiteral("Remove"), this);
        remove->setBoxSize(QSize(26, 26));
        remove->setIconColor([](const Theme &t) { return t.colors.mutedText; });
        // With the card as context object, the connection ends when the card is destroyed.
        QObject::connect(remove, &QAbstractButton::clicked, this, std::move(onRemove));
        row->addWidget(remove, 0, Qt::AlignVCenter);
        ds::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &t = ds::theme(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.colors.hairline, 1));
        p.setBrush(t.scheme.surface);
        // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it inside
        // the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

} // namespace

// ---- pure rules ----------------------------------------------------------------------------------

std::optional<QString> describeTargetingRow(const QVariantMap &row)
{
    const QString type = textOf(row, "type");
    const QString path = textOf(row, "path");
    QStringList words;
    // Capitalises only the first letter of a word and keeps the rest as it came: "travel_interest"
    // gives "Travel Interest". Doubled or trailing underscores yield no empty words.
    for (const QString &word : QString(type).replace(u'_', u' ').split(u' ', Qt::SkipEmptyParts))
        words << word.left(1).toUpper() + word.mid(1);
    if (!words.isEmpty()) {
        const QString joined = words.join(u' ');
        // The path is isolated so that text in the other writing direction cannot reorder the
        // words and the dot before it. A path standing alone is returned as it is.
        return path.isEmpty() ? joined : joined + QStringLiteral(" · ") + bidi::isolate(path);
    }
    if (!path.isEmpty())
        return path;
    return std::nullopt;
}

// The key by which rows and entries are compared. It is read as text, so a numeric id 123 and the
// string "123" match.
QString targetingIdentity(const QVariantMap &row)
{
    return holds(row, "id") ? textOf(row, "id") : textOf(row, "name");
}

// Reduces a search row to the fields that a picked entry keeps. A row with a name but no id gets
// the name as its id too, so its identity stays the same after picking.
QVariantMap targetingEntryFrom(const QVariantMap &row)
{
    QVariantMap entry;
    entry.insert(QStringLiteral("id"), holds(row, "id") ? row.value(QStringLiteral("id")) : row.value(QStringLiteral("name")));
    QVariant name;
    for (const char *key : {"name", "text", "id"}) {
        if (holds(row, key)) {
            name = row.value(QLatin1String(key));
            break;
        }
    }
    // If none of the three keys holds a value, this stores a string rather than an invalid
    // variant.
    entry.insert(QStringLiteral("name"), name.isValid() ? name : QVariant(targetingIdentity(row)));
    for (const char *key : {"type", "countryCode", "path", "topic", "audienceSizeLower", "audienceSizeUpper", "audienceSize",
                            "avgMonthlySearches", "competition"}) {
        // Missing and null fields are left out instead of stored as null, and the values keep
        // their variant type, so a numeric size stays a number.
        if (holds(row, key))
            entry.insert(QLatin1String(key), row.value(QLatin1String(key)));
    }
    return entry;
}

QString targetingSearchType(TargetingPickerMode mode, AdPlatform platform, bool keywordMode)
{
    if (mode == TargetingPickerMode::locations)
        return QStringLiteral("location");
    // Reads as (keywordMode or Google) ? keyword : interest. Google therefore searches keywords
    // even with keywordMode off, while the locations mode has already returned above.
    return keywordMode || platform == AdPlatform::google ? QStringLiteral("keyword") : QStringLiteral("interest");
}

QString targetingErrorText(const std::exception &error, AdPlatform platform)
{
    // Tested before the general error types, so that a failed authorisation gets its own wording
    // whatever class carries it.
    if (isIntegrationAuthError(error))
        return authErrorUserMessage(error, platform);
    if (const auto *server = dynamic_cast<const ServerFunctionError *>(&error)) {
        const QString message = server->message().trimmed();
        // A message of nothing but spaces counts as empty after trimming; the error code then
        // stands in, so the line is not blank.
        return message.isEmpty() ? server->code() : message;
    }
    if (const auto *cloudError = dynamic_cast<const cloud::Error *>(&error)) {
        const QString message = cloudError->message().trimmed();
        return message.isEmpty() ? cloudError->code() : message;
    }
    return QString::fromUtf8(error.what());
}

// ---- the picker ----------------------------------------------------------------------------------

TargetingPicker::TargetingPicker(CampaignActionService &actions, TargetingPickerOptions options, QWidget *parent)
    : QWidget(parent)
    , m_actions(actions)
    , m_options(std::move(options))
    , m_debounce(new QTimer(this))
{
    // onQueryChanged stops and restarts this timer with each change of the text, so a burst of
    // typing leads to one search, made kDebounceMs after the last change. The query is read when
    // the timer fires.
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(kDebounceMs);
    connect(m_debounce, &QTimer::timeout, this, [this] { search(m_pendingQuery); });

    const bool locations = m_options.mode == TargetingPickerMode::locations;
    const PlatformCampaignVocab vocab = PlatformCampaignVocab::of(m_options.platform);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new DsText(locations ? vocab.locationSectionTitle() : vocab.interestSectionTitle(),
                                 [](const Theme &t) { return BriskoType::sans(700, 13.5, {.color = t.colors.ink}); }, this));
    header->addWidget(new BriskoBadge(locations ? label(m_options.platform) + QStringLiteral(" locations") : QStringLiteral("Your suggestion"),
                                      BriskoBadgeVariant::accent, this),
                      0, Qt::AlignVCenter);
    header->addStretch(1);
    column->addLayout(header);

    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("targeting-box"));
    auto *inner = new QVBoxLayout(box);
    inner->setContentsMargins(12, 10, 12, 12);
    inner->setSpacing(8);
    auto *include = new QHBoxLayout;
    include->setSpacing(6);
    include->addWidget(new DsText(locations ? vocab.locationIncludeLabel() : vocab.interestIncludeLabel(),
                                  [](const Theme &t) { return BriskoType::sans(600, 12.5, {.color = t.colors.mutedText}); }, box));
    auto *info = new DsIconButton(QStringLiteral("info"), 13, QString(), box);
    info->setPlain(true);
    info->setBoxSize(QSize(16, 16));
    // Keeps the icon out of the Tab order.
    info->setFocusPolicy(Qt::NoFocus);
    info->setIconColor([](const Theme &t) { return t.colors.faintText; });
    include->addWidget(info);
    include->addStretch(1);
    inner->addLayout(include);

    m_selectedColumn = new QVBoxLayout;
    m_selectedColumn->setSpacing(6);
    inner->addLayout(m_selectedColumn);

    auto *suffix = new QWidget;
    auto *suffixRow = new QHBoxLayout(suffix);
    suffixRow->setContentsMargins(0, 0, 4, 0);
    suffixRow->setSpacing(0);
    // The spinner and the Clear button share the end of the field; refresh shows at most one of
    // them, the button only when there is text and no search is running.
    m_spinner = new BusySpinner(14, suffix);
    suffixRow->addWidget(m_spinner);
    m_clear = new DsIconButton(QStringLiteral("x"), 14, QStringLiteral("Clear"), suffix);
    m_clear->setBoxSize(QSize(24, 24));
    connect(m_clear, &QAbstractButton::clicked, this, &TargetingPicker::clear);
    suffixRow->addWidget(m_clear);
    const QString hint = locations ? vocab.locationsSearchHint() : vocab.interestSearchHint();
    m_field = new BriskoTextField({.hint = hint,
                                   .onChanged = [this](const QString &text) { onQueryChanged(text); },
                                   .onTap = [this] {
                                       // Without this test, a tap on an untouched field would open
                                       // a panel saying that there are no matches.
                                       if (!m_results.isEmpty() || m_searching) {
                                           m_open = true;
                                           refresh();
                                       }
                                   },
                                   .prefixIcon = QStringLiteral("search"),
                                   .suffix = suffix},
                                  box);
    inner->addWidget(m_field);

    m_errorLine = new DsText(QString(), [](const Theme &t) { return t.text.bodySmall.withColor(t.scheme.error); }, box);
    m_errorLine->setMaxLines(3);
    inner->addWidget(m_errorLine);

    // No parent is passed because QScrollArea::setWidget takes ownership of the panel.
    m_panel = new TargetingResultsPanel(sizeCaptionFor(m_options.platform), [this](const QVariantMap &row) { toggle(row); });
    m_scroll = new QScrollArea(box);
    m_scroll->setObjectName(QStringLiteral("targeting-results"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_panel);
    // Both fills are off so that the box's rounded background shows through.
    // QScrollArea::setWidget switches auto-fill on for its widget, so the panel's call has to come
    // after it.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_panel->setAutoFillBackground(false);
    inner->addWidget(m_scroll);
    column->addWidget(box);

    // From here on eventFilter receives these widgets' events, and it reads m_field, m_panel and
    // m_scroll, so the three must exist before the filters go in.
    box->installEventFilter(this);
    m_scroll->installEventFilter(this);
    m_field->lineEdit()->installEventFilter(this);
    text_limits::limit(m_field->editor(), cloud::limits::kMaxSearchText);
    m_panel->installEventFilter(this); // after its cursor: Escape and Up from the top come here first
    ds::repaintOnThemeChange(box);
    // Shows the selection that came with the options; later ones arrive through setSelected.
    rebuildSelection();
    refresh();
}

TargetingPicker::~TargetingPicker() = default;

bool TargetingPicker::eventFilter(QObject *watched, QEvent *event)
{
    // The box is a plain QWidget, so its background is painted from here. Returning true ends its
    // own paint handling; its children still paint themselves in their own events.
    if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("targeting-box")) {
        auto *box = static_cast<QWidget *>(watched);
        const Theme &t = ds::theme(box);
        QPainter p(box);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.colors.hairline, 1));
        p.setBrush(t.scheme.surfaceContainerLow);
        p.drawRoundedRect(QRectF(box->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // A key that was handled is consumed here, so the line edit or the panel's cursor does not
        // act on it as well. Other keys go on to them.
        if ((watched == m_field->lineEdit() && fieldKey(key)) || (watched == m_panel && resultsKey(key)))
            return true;
    }
    // A new width can wrap names differently and so change the content's height. Content of 44
    // gives 46, while 600 is capped at 280.
    if (watched == m_scroll && event->type() == QEvent::Resize) {
        // The panel keeps its height up to the cap; beyond it, its content scrolls inside.
        const int height = std::min(kPanelMaxHeight, m_panel->heightForWidth(m_scroll->viewport()->width()) + 2);
        // Setting the height causes another Resize event; the comparison ends that round once the
        // height fits.
        if (m_scroll->height() != height)
            m_scroll->setFixedHeight(height);
    }
    return QWidget::eventFilter(watched, event);
}

// Down from the field enters the answers shown under it.
bool TargetingPicker::fieldKey(const QKeyEvent *event)
{
    // Arrow keys carry the keypad modifier on some platforms, so it is masked out before testing
    // that no real modifier is held.
    if (event->key() != Qt::Key_Down || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // While searching, or with no answers, there is no row to enter, and the key stays with the
    // line edit.
    if (!m_scroll->isVisible() || m_searching || m_panel->rows().isEmpty())
        return false;
    m_panel->setFocus(Qt::TabFocusReason);
    return true;
}

// Escape, or Up from the first answer, goes back to the field.
bool TargetingPicker::resultsKey(const QKeyEvent *event)
{
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // Row 0 is the first answer, and a negative cursor position counts as the top too. From lower
    // rows, Up is left to the list cursor.
    const bool back = event->key() == Qt::Key_Escape || (event->key() == Qt::Key_Up && m_panel->cursor()->current() <= 0);
    if (back)
        m_field->lineEdit()->setFocus(Qt::BacktabFocusReason);
    return back;
}

// The way the host's list gets in. It does not call onChanged, so a host may call it from within
// that callback without starting a loop.
void TargetingPicker::setSelected(const QList<QVariantMap> &selected)
{
    m_options.selected = selected;
    rebuildSelection();
    refresh();
}

void TargetingPicker::onQueryChanged(const QString &text)
{
    m_debounce->stop();
    ++m_requestSeq; // an answer still on its way belongs to a text that is no longer there
    const QString query = text.trimmed();
    // The length is taken after trimming: " a " counts as one character and closes the panel, "ab"
    // starts a search.
    if (query.size() >= 2) {
        m_open = true;
        // Set before the request is sent, so the spinner covers the debounce wait as well.
        // m_results is left alone here, which lets a failed search fall back on the earlier
        // answers.
        m_searching = true;
        m_error.reset();
        m_pendingQuery = query;
        m_debounce->start();
    } else {
        m_searching = false;
        m_open = false;
        m_results.clear();
        m_error.reset();
    }
    refresh();
}

void TargetingPicker::clear()
{
    m_debounce->stop();
    m_field->setText(QString());
    // Called directly, so the state is reset whether or not setText reports a change. Running it
    // twice ends in the same state.
    onQueryChanged(QString());
}

// The query is taken by value because the coroutine lives on past the call, while m_pendingQuery
// may change before the answer comes.
QCoro::Task<> TargetingPicker::search(QString query)
{
    // The picker can be destroyed while the request is under way, so after the await no member may
    // be touched before this pointer has been checked.
    QPointer self(this);
    // If this search takes number 5 and a keystroke then raises the counter to 6, the answer to 5
    // is dropped below.
    const int request = ++m_requestSeq;
    const bool locations = m_options.mode == TargetingPickerMode::locations;
    QList<QVariantMap> answer;
    std::optional<QString> failure;
    // A local copy, because the catch block needs it after the await, before it is known whether
    // the picker still exists.
    const AdPlatform platform = m_options.platform;
    try {
        // Country and objective go along for locations only; a search for interests or keywords
        // passes neither.
        auto call = m_actions.searchTargeting(m_options.projectId, toWire(platform), query,
                                              targetingSearchType(m_options.mode, platform, m_options.keywordMode),
                                              m_options.accountId, locations ? m_options.countryCode : std::nullopt,
                                              locations ? m_options.objective : std::nullopt);
        // Awaited inside the try block, so a failure while waiting becomes a sentence just like
        // one thrown by the call itself.
        answer = co_await std::move(call);
    } catch (const std::exception &error) {
        failure = targetingErrorText(error, platform);
    }
    if (!self || request != m_requestSeq)
        co_return; // gone, or a newer search has started
    m_searching = false;
    if (failure) {
        // m_results stays as it was, and refresh decides from it whether the panel remains in view
        // beside the error.
        m_error = failure;
    } else {
        m_results = answer;
        m_open = true;
    }
    refresh();
}

void TargetingPicker::toggle(const QVariantMap &row)
{
    // Works on a copy: the picker's own selection and its cards stay unchanged until the host
    // calls setSelected. Without an onChanged callback a tap therefore has no effect.
    QList<QVariantMap> next = m_options.selected;
    const QString identity = targetingIdentity(row);
    // Compares identities rather than whole maps, since an entry keeps only part of the fields of
    // the row it came from.
    const auto found = std::find_if(next.begin(), next.end(), [&identity](const QVariantMap &entry) {
        return targetingIdentity(entry) == identity;
    });
    if (found == next.end())
        next << targetingEntryFrom(row);
    else
        next.erase(found);
    if (m_options.onChanged)
        m_options.onChanged(next);
}

void TargetingPicker::rebuildSelection()
{
    // The keyboard on an entry's "Remove" stays with that entry while it is listed (an entry
    // added or removed around it), else goes to the entry now at its place, else the last one,
    // else the field.
    focus_handover::Handover handover(this);
    // The handover above has to exist before the old cards go, as it carries the keyboard's place
    // over to the new ones.
    focus_handover::clearLayout(m_selectedColumn);
    const QString caption = sizeCaptionFor(m_options.platform);
    for (const QVariantMap &entry : std::as_const(m_options.selected)) {
        QPointer self(this);
        // The entry is captured by value, because toggle can lead the host to replace the list
        // that this loop reads from.
        auto *card = new SelectedEntryCard(entry, caption, removal_guard::guarded(this, [self, entry] {
            if (self)
                self->toggle(entry);
        }), this);
        // The identity lets the handover find the same entry among the newly made cards.
        focus_handover::setKey(card, targetingIdentity(entry));
        focus_handover::setGroup(card, QStringLiteral("selected"));
        m_selectedColumn->addWidget(card);
        card->show(); // now, not when the layout gets to it: the keyboard may go to it
    }
    handover.land();
}

void TargetingPicker::refresh()
{
    const bool hasText = !m_field->text().isEmpty();
    m_spinner->setVisible(m_searching);
    m_clear->setVisible(!m_searching && hasText);
    m_errorLine->setText(m_error.value_or(QString()));
    m_errorLine->setVisible(m_error.has_value());

    // The same identities that toggle compares, so the check marks agree with what a tap would add
    // or remove.
    QStringList chosen;
    for (const QVariantMap &entry : std::as_const(m_options.selected))
        chosen << targetingIdentity(entry);
    m_panel->setSearching(m_searching);
    if (!m_searching) {
        QList<TargetingResultsPanel::Row> rows;
        rows.reserve(m_results.size());
        // The texts are worked out once here, so that measuring and painting do not derive them
        // again from the map.
        for (const QVariantMap &result : std::as_const(m_results))
            rows.append({result, describeTargetingRow(result), rowName(result), formatTargetingSize(result),
                         chosen.contains(targetingIdentity(result))});
        m_panel->setRows(std::move(rows));
    } else {
        // During a search the panel keeps its old rows and just updates their marks, ready for a
        // failure that brings them back.
        m_panel->setSelectedIdentities(chosen);
    }
    // A failed search shows its sentence under the field and leaves the earlier results in view;
    // with none to keep, "No matches" beside it would read as the answer to what was typed.
    const bool panelShown = m_open && !(m_error && m_results.isEmpty());
    m_scroll->setVisible(panelShown);
    if (panelShown) {
        // Before the first layout the viewport may have no width yet; the scroll area's own is
        // used then, and the Resize branch of eventFilter corrects the height later.
        const int width = m_scroll->viewport()->width() > 0 ? m_scroll->viewport()->width() : m_scroll->width();
        m_scroll->setFixedHeight(std::min(kPanelMaxHeight, m_panel->heightForWidth(width) + 2));
    }
}

// ---- the results panel ---------------------------------------------------------------------------

TargetingResultsPanel::TargetingResultsPanel(QString sizeCaption, std::function<void(const QVariantMap &)> onTap, QWidget *parent)
    : QWidget(parent)
    , m_sizeCaption(std::move(sizeCaption))
    , m_onTap(std::move(onTap))
{
    setAccessibleName(QStringLiteral("Results"));
    // A Tab stop, but a click on an answer leaves the keyboard in the field, typing on.
    setFocusPolicy(Qt::TabFocus);
    // The cursor is told of zero rows while searching, so a key cannot activate an earlier answer
    // that the "Searching" line has replaced.
    m_cursor = new item_keys::ListCursor(
        this, {.count = [this] { return m_searching ? 0 : int(m_rows.size()); },
               .key = [this](int row) { return targetingIdentity(m_rows.at(row).data); },
               .rowRect = [this](int row) { return rowRect(row); },
               .activate = [this](int row) {
                   if (m_onTap)
                       m_onTap(m_rows.at(row).data);
               }});
    // Without tracking, move events arrive only while a button is held, and rows would not light
    // up under the pointer.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    ds::repaintOnThemeChange(this);
}

void TargetingResultsPanel::setSearching(bool searching)
{
    if (m_searching == searching)
        return;
    m_searching = searching;
    // The cached layout is keyed by width alone, so a change of content at the same width has to
    // mark it stale by hand.
    m_laidOutWidth = -1;
    updateGeometry();
    update();
    m_cursor->rowsChanged();
}

void TargetingResultsPanel::setRows(QList<Row> rows)
{
    m_rows = std::move(rows);
    // The hovered index pointed into the old rows; it is set again at the next mouse move.
    m_hovered = -1;
    m_laidOutWidth = -1;
    updateGeometry();
    update();
    m_cursor->rowsChanged();
}

void TargetingResultsPanel::setSelectedIdentities(const QStringList &identities)
{
    // Marks do not affect row heights, so a repaint is enough and the cached layout stays valid.
    for (Row &row : m_rows)
        row.selected = identities.contains(targetingIdentity(row.data));
    update();
}

// Fills m_tops with the top of each row plus one last value, the bottom of the list, so row i
// spans m_tops[i] to m_tops[i + 1]. Code that reads m_tops must call this first. The work is
// skipped while the width is unchanged.
void TargetingResultsPanel::layoutRows(int width) const
{
    if (width == m_laidOutWidth)
        return;
    m_laidOutWidth = width;
    m_tops.clear();
    if (m_searching || m_rows.isEmpty()) {
        // A single 44 pixel line, holding either the searching note or the one for no matches.
        m_tops << 0 << 44;
        return;
    }
    const QFontMetricsF names(nameStyle().font());
    const qreal lineHeight = names.lineSpacing();
    int y = 0;
    for (const Row &row : m_rows) {
        m_tops << y;
        const qreal textWidth = std::max(40, width - 2 * kRowPadX - kGlyphColumn - (row.size.isEmpty() ? 0 : kSizeColumn));
        // A name takes at most two lines of height; paintEvent shortens longer ones to fit.
        const qreal nameHeight = std::min(2 * lineHeight,
                                          names.boundingRect(QRectF(0, 0, textWidth, 1e6), Qt::TextWordWrap, row.name).height());
        const int h = int(std::ceil(2 * kRowPadY + (row.secondary ? 16 : 0) + std::max(lineHeight, nameHeight)));
        // With a line height of 16, a one-line name needs 16 + 16 = 32, raised to 40, plus the
        // divider: 41. With a type line it needs 48, so 49. Those two rows give tops of 0, 41 and
        // 90.
        y += std::max(h, 40) + 1; // and a divider
    }
    m_tops << y;
}

int TargetingResultsPanel::heightForWidth(int width) const
{
    layoutRows(width);
    return m_tops.isEmpty() ? 44 : m_tops.last();
}

QSize TargetingResultsPanel::sizeHint() const
{
    return {320, heightForWidth(width() > 0 ? width() : 320)};
}

void TargetingResultsPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_laidOutWidth = -1;
    const int wanted = heightForWidth(width());
    // The resizable scroll area respects the panel's minimum height, so content taller than the
    // viewport scrolls instead of being squeezed.
    if (wanted != height())
        setMinimumHeight(wanted);
}

QRect TargetingResultsPanel::rowRect(int index) const
{
    layoutRows(width());
    if (m_searching || index < 0 || index + 1 >= m_tops.size() || index >= m_rows.size())
        return {};
    // The final pixel of the span is the divider and is left out: with tops 0, 41 and 90, row 1
    // starts at 41 and is 48 high.
    return QRect(0, m_tops.at(index), width(), m_tops.at(index + 1) - m_tops.at(index) - 1);
}

int TargetingResultsPanel::rowAt(const QPoint &point) const
{
    layoutRows(width());
    if (m_searching || m_rows.isEmpty())
        return -1;
    // Finds the first top below the point and steps back one. With tops 0 and 41, y = 40 gives row
    // 0, so the divider belongs to the row above it, and y = 41 gives row 1. The list's bottom
    // value is left out of the search.
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end() - 1, point.y());
    const int index = int(it - m_tops.begin()) - 1;
    return index >= 0 && index < m_rows.size() ? index : -1;
}

void TargetingResultsPanel::paintEvent(QPaintEvent *event)
{
    // | glyph | type line (accent)          |   size (bold) |
    // |       | name, at most two lines      | size caption |
    const Theme &t = ds::theme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    layoutRows(width());
    if (m_searching || m_rows.isEmpty()) {
        const QRectF line = QRectF(rect()).adjusted(kRowPadX, 0, -kRowPadX, 0);
        if (m_searching) {
            // The small spinner is drawn as a still arc; the field's own spinner turns meanwhile.
            p.setPen(QPen(t.scheme.primary, 2, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arc angles in sixteenths of a degree: this starts at twelve o'clock and
            // runs 270 degrees clockwise.
            p.drawArc(QRectF(line.left(), line.center().y() - 7, 14, 14), 90 * 16, -270 * 16);
            ds::drawLine(p, line.adjusted(24, 0, 0, 0), t.text.bodySmall, t.colors.mutedText, QStringLiteral("Searching for results…"));
        } else {
            ds::drawLine(p, line, t.text.bodySmall, t.colors.mutedText, QStringLiteral("No matches. Try a broader term."));
        }
        return;
    }
    const QFont nameFont = nameStyle().font();
    const QFontMetricsF names(nameFont);
    const QRect dirty = event->rect();
    // Starts at the row containing the top of the exposed area, and the loop stops below its
    // bottom, so scrolling a long list repaints just the rows that came into view.
    auto first = std::upper_bound(m_tops.begin(), m_tops.end() - 1, dirty.top());
    int index = std::max(0, int(first - m_tops.begin()) - 1);
    for (; index < m_rows.size() && m_tops.at(index) <= dirty.bottom(); ++index) {
        const Row &row = m_rows.at(index);
        const QRectF box(0, m_tops.at(index), width(), m_tops.at(index + 1) - m_tops.at(index) - 1);
        if (index == m_hovered)
            p.fillRect(box, t.colors.softFill);
        // Drawn in the pixel that the box leaves free beneath it; the last row has no divider.
        if (index + 1 < m_rows.size())
            p.fillRect(QRectF(kRowPadX, box.bottom() + 0.0, width() - 2 * kRowPadX, 1), t.colors.softDivider);
        const QRectF glyph(kRowPadX, box.top(), 18, box.height());
        ds::drawIcon(p, glyph, row.selected ? QStringLiteral("check") : QStringLiteral("plus"), 15,
                     row.selected ? t.scheme.primary : t.colors.mutedText);
        const qreal left = kRowPadX + kGlyphColumn;
        const qreal right = width() - kRowPadX - (row.size.isEmpty() ? 0 : kSizeColumn);
        qreal y = box.top() + kRowPadY;
        if (row.secondary) {
            ds::drawLine(p, QRectF(left, y, right - left, 16), secondaryStyle(), t.scheme.primary, *row.secondary);
            y += 16;
        }
        p.setFont(nameFont);
        p.setPen(t.colors.ink);
        const QRectF nameBox(left, y, right - left, std::min(box.bottom() - kRowPadY - y + 1, 2 * names.lineSpacing()));
        // The half pixel absorbs rounding in the measured height. A name that is too long is cut
        // to two line widths less two average characters, as wrapping leaves part of the first
        // line unused: at 174 wide and 7 per character, 348 - 14 = 334.
        const QString elided = names.boundingRect(QRectF(0, 0, nameBox.width(), 1e6), Qt::TextWordWrap, row.name).height()
                > 2 * names.lineSpacing() + 0.5
            ? names.elidedText(row.name, Qt::ElideRight, nameBox.width() * 2 - names.averageCharWidth() * 2)
            : row.name;
        p.drawText(nameBox, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, elided);
        if (!row.size.isEmpty()) {
            // The size starts 17 pixels above the row's centre and its caption 17 below that, so
            // the pair straddles the middle whatever the row's height.
            const QRectF sizeBox(width() - kRowPadX - kSizeColumn, box.center().y() - 17, kSizeColumn, 18);
            ds::drawLine(p, sizeBox, sizeStyle(), t.colors.ink, row.size, Qt::AlignRight);
            ds::drawLine(p, sizeBox.translated(0, 17), captionStyle(), t.colors.mutedText, m_sizeCaption, Qt::AlignRight);
        }
        // Painted last, so the hover fill and the texts do not cover the ring.
        if (index == m_cursor->ringRow())
            item_keys::paintFocusRing(p, box.adjusted(2, 2, -2, -1), 6, this);
    }
}

void TargetingResultsPanel::mouseMoveEvent(QMouseEvent *event)
{
    const int index = rowAt(event->position().toPoint());
    // Repaints only when the pointer crosses into another row, not for each move within one.
    if (index != m_hovered) {
        m_hovered = index;
        setCursor(index >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

void TargetingResultsPanel::leaveEvent(QEvent *)
{
    m_hovered = -1;
    update();
}

void TargetingResultsPanel::mouseReleaseEvent(QMouseEvent *event)
{
    const int index = rowAt(event->position().toPoint());
    // While searching or with no rows, rowAt gives -1, so a click on the placeholder line does
    // nothing.
    if (event->button() == Qt::LeftButton && index >= 0 && m_onTap)
        m_onTap(m_rows.at(index).data);
}
