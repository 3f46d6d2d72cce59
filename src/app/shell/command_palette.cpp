/*
 * Shows a modal search box whose rows lead to a client or a section, or hand the typed words to
 * the agent. Opening it for a project subscribes to live lists; from then on a change of text or a
 * delivery runs rebuild, which computes the groups and replaces the row widgets. Clicks reach
 * activate and the ask chord reaches ask, and both lead to finish, which drops the subscriptions
 * and closes. A question asked without a project waits in m_askingFor, and while it does only
 * clients are listed.
 */
#include "src/app/shell/command_palette.h"

#include "cloud/value_limits.h"
#include "src/widgets/ds/text_limits.h"

#include "src/app/shell/rails/section_rail.h"

#include "src/app/shell/shell_context.h"
#include "src/app/shell/shell_controller.h"
#include "src/core/platform/host_platform.h"
#include "src/design/brisko_type.h"
#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/box_shadow.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace command_palette {

// A blank query matches everything, which is why a newly opened palette lists all it has. Only the
// ends are trimmed: " Wind " finds "Northwind", but "north wind" does not.
bool matches(const QString &query, const QString &text)
{
    const QString q = query.trimmed();
    return q.isEmpty() || text.toLower().contains(q.toLower());
}

// The order here is the order of the GO TO rows. The list is static, so the returned reference
// stays valid.
const QList<ShellSection> &goToSections()
{
    static const QList<ShellSection> sections{ShellSection::home,      ShellSection::campaigns,
                                              ShellSection::studio,    ShellSection::reports,
                                              ShellSection::knowledge, ShellSection::connections};
    return sections;
}

namespace {

void addLiveGroup(QList<Group> &out, const QString &query, const QString &header, ShellSection section,
                  const std::optional<QList<ShellRegistry::PaletteRow>> &items)
{
    // No value means that the list has no source. An empty list, not yet delivered or without
    // items, gives no group either, through the check at the end.
    if (!items)
        return;
    Group group{header, section_rail::iconName(section), {}};
    for (const ShellRegistry::PaletteRow &item : *items) {
        // The row carries the section and no id of the item, so choosing a campaign opens the
        // campaigns section rather than that campaign.
        if (matches(query, item.text))
            group.rows.append({item.text, item.tag.toUpper(), RowAction::goToSection, {}, section});
    }
    if (!group.rows.isEmpty())
        out.append(group);
}

} // namespace

QList<Group> groups(const QString &query, const QList<Project> &projects, bool withProject, const ProjectLists &lists)
{
    // The groups are added in the order they are shown, and one without rows is dropped so that no
    // header stands alone.
    QList<Group> out;
    Group clients{QStringLiteral("CLIENTS"), QStringLiteral("folder"), {}};
    for (const Project &project : projects) {
        if (matches(query, project.name))
            clients.rows.append({project.name, QStringLiteral("PROJECT"), RowAction::selectProject, project.id});
    }
    if (!clients.rows.isEmpty())
        out.append(clients);

    if (withProject) {
        addLiveGroup(out, query, QStringLiteral("CAMPAIGNS"), ShellSection::campaigns, lists.campaigns);
        addLiveGroup(out, query, QStringLiteral("REPORTS"), ShellSection::reports, lists.reports);
        addLiveGroup(out, query, QStringLiteral("KNOWLEDGE"), ShellSection::knowledge, lists.knowledge);
    }

    // The empty icon is a signal to rowIcon, which then looks at each row's section.
    Group goTo{QStringLiteral("GO TO"), QString(), {}};
    for (ShellSection section : goToSections()) {
        const QString label = displayLabel(section);
        if (matches(query, label))
            goTo.rows.append({label, QStringLiteral("SECTION"), RowAction::goToSection, {}, section});
    }
    if (!goTo.rows.isEmpty())
        out.append(goTo);

    const QString trimmed = query.trimmed();
    // Offered for any text that is not blank, whether or not something matched, so a search
    // without hits still leaves a row to choose.
    if (!trimmed.isEmpty()) {
        // The quoted text is for display only: ask reads the question from the field, not from
        // this row.
        out.append({QStringLiteral("ASK THE AGENT"), section_rail::iconName(ShellSection::session),
                    {{QChar(0x201C) + trimmed + QChar(0x201D), HostPlatform::modifierLabel() + QChar(0x21B5),
                      RowAction::ask, {}, ShellSection::session}}});
    }
    return out;
}

namespace {

QString rowIcon(const Group &group, const Row &row)
{
    // The GO TO rows carry their own section's icon.
    return group.icon.isEmpty() ? section_rail::iconName(row.section) : group.icon;
}

} // namespace

} // namespace command_palette

namespace {

constexpr qreal kPanelRadius = 16;
constexpr int kMaxPanelWidth = 600;
constexpr int kTopBottomGap = 110;
constexpr int kSideGap = 24;

bool isAskChord(const QKeyEvent *event)
{
    // Qt has separate codes for the main Return key and the keypad's Enter; both count.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Qt reports the Command key on macOS as Control and the Control key there as Meta, so both
    // modifiers are accepted.
    return enter && (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
}

bool hasCommandModifier(const QKeyEvent *event)
{
    return event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
}

TextStyle hintStyle(const Theme &t)
{
    return BriskoType::mono(10.5, {.color = t.colors.faintText, .weight = 500});
}

} // namespace

PaletteRowButton::PaletteRowButton(const command_palette::Row &row, const QString &icon, QWidget *parent)
    : QAbstractButton(parent)
    , m_row(row)
    , m_icon(icon)
{
    setText(row.text);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover); // repainted as the pointer comes and goes
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ds::repaintOnThemeChange(this);
}

QSize PaletteRowButton::sizeHint() const
{
    return QSize(200, 38);
}

void PaletteRowButton::paintEvent(QPaintEvent *)
{
    //  ┌12┬ icon 14 ┬10┬ text … ┬12┬ TAG ┬12┐   highlight: radius 8
    const Theme &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Pointer and keyboard focus get the same highlight, so the row Enter would open stands out as
    // a hovered one does. A pressed row has its own fill.
    if (underMouse() || hasFocus() || isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? t.colors.pressedFill : t.colors.softFill);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const qreal h = height();
    ds::drawIcon(p, QRectF(12, 0, 14, h), m_icon, 14, t.colors.mutedText);
    const TextStyle tagStyle = BriskoType::mono(10, {.color = t.colors.faintText, .weight = 500});
    // The tag is measured first because it sits at the right edge and decides how much the text
    // may take.
    const qreal tagWidth = std::ceil(ds::textSize(tagStyle, m_row.tag).width());
    const qreal tagLeft = width() - 12 - tagWidth;
    ds::drawLine(p, QRectF(tagLeft, 0, tagWidth, h), tagStyle, tagStyle.colorOr(t.colors.faintText), m_row.tag);
    const TextStyle textStyle = t.text.bodyMedium.withWeight(600);
    // The text starts at 36, after 12 + 14 + 10, and ends 12 before the tag. In a row 582 wide
    // with a tag of 50, tagLeft is 520 and the text gets 472.
    ds::drawLine(p, QRectF(36, 0, std::max<qreal>(0, tagLeft - 12 - 36), h), textStyle, t.scheme.onSurface, m_row.text);
}

void PaletteRowButton::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Makes plain Enter click the focused row, as the footer's hint says. With Control or Meta
    // held the key is not a click; the palette's event filter takes that chord as a question
    // before it gets here.
    if (enter && !hasCommandModifier(event)) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// The palette's card: surface, a hairline border, corners of 16 and, in light only, a soft
// shadow. It leaves room around itself for the shadow.
class GlobalCommandPalette::Panel : public QWidget {
public:
    explicit Panel(QWidget *parent) : QWidget(parent) { ds::repaintOnThemeChange(this); }

    // Only describes the shadow. The overlay draws it, since a widget cannot paint outside its own
    // rectangle.
    static QList<BoxShadow> shadows(const Theme &t)
    {
        if (t.isDark())
            return {};
        return {{ThemeTokens::rgba(0x0F1B3D, 0x47), QPointF(0, 24), 60, -12}};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect());
        const QColor border = t.scheme.outlineVariant.isValid() ? t.scheme.outlineVariant : t.scheme.onBackground;
        p.setPen(QPen(border, 1));
        p.setBrush(t.scheme.surface);
        // A 1-pixel pen is centred on its path, so moving the path in by half a pixel puts the
        // line on whole pixels inside the card.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kPanelRadius, kPanelRadius);
    }
};

namespace {

// The footer under the results: three key hints on the low surface with a rule above.
class PaletteFooter : public QWidget {
public:
    explicit PaletteFooter(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(34);
        ds::repaintOnThemeChange(this);
    }

    static QStringList hints()
    {
        return {QStringLiteral("↑↓ NAVIGATE"), QStringLiteral("↵ OPEN"),
                HostPlatform::modifierLabel().toUpper() + QStringLiteral("↵ SEND TO AGENT")};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Only the bottom corners are rounded: the card's clip does that, the footer is square.
        QPainterPath clip;
        // The rounded rectangle starts 16 above the footer, so its upper corners fall outside and
        // only the lower ones cut: at a height of 34 it spans -16 to 34. The radius is one less
        // than the card's because the footer lies inside the 1-pixel border.
        clip.addRoundedRect(QRectF(0, -kPanelRadius, width(), height() + kPanelRadius), kPanelRadius - 1, kPanelRadius - 1);
        p.setClipPath(clip);
        p.fillRect(rect(), t.scheme.surfaceContainerLow.isValid() ? t.scheme.surfaceContainerLow : t.scheme.surface);
        p.fillRect(QRectF(0, 0, width(), 1), t.colors.divider);
        const TextStyle style = hintStyle(t);
        qreal x = 16;
        for (const QString &hint : hints()) {
            const qreal w = std::ceil(ds::textSize(style, hint).width());
            ds::drawLine(p, QRectF(x, 1, w, height() - 1), style, style.colorOr(t.colors.faintText), hint);
            x += w + 18;
        }
    }
};

// The "esc" key cap at the end of the search row.
class KeyCap : public QWidget {
public:
    explicit KeyCap(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(30, 20);
        ds::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.colors.softFill);
        p.drawRoundedRect(QRectF(rect()), 5, 5);
        const TextStyle style = BriskoType::mono(10, {.color = t.colors.mutedText, .weight = 500});
        ds::drawLine(p, QRectF(rect()), style, t.colors.mutedText, QStringLiteral("esc"), Qt::AlignHCenter);
    }
};

class SearchIcon : public QWidget {
public:
    explicit SearchIcon(QWidget *parent) : QWidget(parent) { setFixedSize(18, 18); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        ds::drawIcon(p, QRectF(rect()), QStringLiteral("search"), 17, AppTheme::of(this).colors.mutedText);
    }
};

} // namespace

GlobalCommandPalette *GlobalCommandPalette::open(QWidget *anchor, ShellContext &context,
                                                 std::optional<QString> projectId, QList<Project> projects)
{
    auto *palette = new GlobalCommandPalette(anchor, context, std::move(projectId), std::move(projects));
    // The base class has to be named, as this class's own static open hides the one it inherits.
    palette->ModalOverlay::open(palette->m_field);
    return palette;
}

GlobalCommandPalette::GlobalCommandPalette(QWidget *anchor, ShellContext &context, std::optional<QString> projectId,
                                           QList<Project> projects)
    : ModalOverlay(anchor, QColor(0, 0, 0, qRound(0.28 * 255)))
    , m_context(context)
    , m_projectId(std::move(projectId))
    , m_projects(std::move(projects))
{
    setObjectName(QStringLiteral("command-palette"));
    m_panel = new Panel(this);
    setCard(m_panel);
    auto *column = new QVBoxLayout(m_panel);
    // Keeps the children off the border that the panel paints along its edge.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(18, 14, 14, 14);
    searchRow->setSpacing(12);
    searchRow->addWidget(new SearchIcon(m_panel), 0, Qt::AlignVCenter);
    m_field = new QLineEdit(m_panel);
    text_limits::limit(m_field, cloud::limits::kMaxSearchText);
    m_field->setObjectName(QStringLiteral("palette-field"));
    m_field->setFrame(false);
    m_field->setPlaceholderText(QStringLiteral("Search everything, or ask the agent…"));
    // Puts the field's arrows, Escape and ask chord through eventFilter before the line edit sees
    // them.
    m_field->installEventFilter(this);
    // A client typed for the question is not thrown away by Escape or a click beside unasked.
    keepTypedText();
    searchRow->addWidget(m_field, 1);
    searchRow->addWidget(new KeyCap(m_panel), 0, Qt::AlignVCenter);
    column->addLayout(searchRow);
    // Kept for layoutCard, which adds up the heights of the card's parts itself.
    m_searchRowHeight = searchRow->sizeHint().height();

    auto *divider = new QWidget(m_panel);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    column->addWidget(divider);

    m_scroll = new QScrollArea(m_panel);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Keeps the scroll area from taking the focus, which belongs to the field and the rows alone.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_results = new QWidget;
    m_results->setAutoFillBackground(false);
    m_resultsLayout = new QVBoxLayout(m_results);
    m_resultsLayout->setContentsMargins(8, 6, 8, 8);
    m_resultsLayout->setSpacing(0);
    m_scroll->setWidget(m_results);
    m_results->setAutoFillBackground(false); // the card's surface shows through
    column->addWidget(m_scroll, 1);
    column->addWidget(new PaletteFooter(m_panel));

    // Palettes and fonts are copied into the widgets, so they have to be set again when the theme
    // changes: run once now and then on each change.
    const auto restyle = [this, divider] {
        const Theme &t = AppTheme::of(this);
        QPalette pal = m_field->palette();
        pal.setColor(QPalette::Text, t.scheme.onSurface);
        pal.setColor(QPalette::PlaceholderText, t.colors.faintText);
        // A line edit fills itself with the Base colour; transparent lets the card show through.
        pal.setColor(QPalette::Base, Qt::transparent);
        m_field->setPalette(pal);
        m_field->setFont(t.text.bodyLarge.font());
        QPalette line = divider->palette();
        line.setColor(QPalette::Window, t.scheme.outlineVariant.isValid() ? t.scheme.outlineVariant : t.scheme.onBackground);
        divider->setPalette(line);
        update();
    };
    restyle();
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, restyle);
    connect(m_field, &QLineEdit::textChanged, this, &GlobalCommandPalette::rebuild);

    // Comes after all widgets are made, because a delivery runs rebuild, which uses the results
    // layout and the panel. The rebuild below fills the palette even if nothing has been
    // delivered.
    subscribe();
    rebuild();
}

QString GlobalCommandPalette::query() const
{
    return m_field->text();
}

QList<PaletteRowButton *> GlobalCommandPalette::rowButtons() const
{
    // Children come back in the order they were created, which is the order of the rows on screen.
    // moveFocus relies on that.
    return m_results->findChildren<PaletteRowButton *>(Qt::FindDirectChildrenOnly);
}

void GlobalCommandPalette::subscribe()
{
    // Once per opening: typing filters what the lists hold and never subscribes again.
    if (!m_projectId)
        return;
    using Group = ShellRegistry::PaletteGroup;
    // Pairs each group with the address of its list. The lists are members, so the addresses
    // remain good for the callbacks after this function returns.
    const std::array<std::pair<Group, std::optional<QList<ShellRegistry::PaletteRow>> *>, 3> groups{{
        {Group::campaigns, &m_lists.campaigns},
        {Group::reports, &m_lists.reports},
        {Group::knowledge, &m_lists.knowledge},
    }};
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const auto [group, list] = groups[i];
        const ShellRegistry::PaletteSource *source = m_context.registry.paletteSource(group);
        // The list then keeps no value, and its group does not appear.
        if (!source)
            continue;
        *list = QList<ShellRegistry::PaletteRow>{}; // empty until it delivers
        // The callback holds this palette and a pointer into it, so the registration is kept for
        // finish to end it.
        m_registrations[i] = (*source)(m_context, *m_projectId, [this, list](QList<ShellRegistry::PaletteRow> rows) {
            *list = std::move(rows);
            // A delivery replaces the whole list, and the rows are then filtered again by the
            // query as it stands.
            rebuild();
        });
    }
}

void GlobalCommandPalette::rebuild()
{
    m_groups = command_palette::groups(query(), m_projects, m_projectId.has_value(), m_lists);
    // Everything but the clients goes, the row that asks the agent included. The first row can
    // speak for its group because command_palette::groups puts rows of a single action in each.
    if (m_askingFor) {
        // Which client the question is for: the clients alone.
        m_groups.removeIf([](const command_palette::Group &g) {
            return g.rows.isEmpty() || g.rows.first().action != command_palette::RowAction::selectProject;
        });
        if (!m_groups.isEmpty())
            m_groups.first().header = QStringLiteral("ASK IN WHICH CLIENT?");
    }
    // A row that had the focus keeps it when it is still listed (a list delivering while the
    // user moves through the rows).
    const auto *focused = qobject_cast<PaletteRowButton *>(QApplication::focusWidget());
    // Holds a copy of the row, not the button, since the buttons are deleted just below.
    const std::optional<command_palette::Row> focusedRow = focused && m_results->isAncestorOf(focused)
        ? std::optional(focused->row()) : std::nullopt;

    // takeAt hands over the item without deleting it or its widget, so both are deleted here.
    // Headers sit in a layout of their own, which is emptied first because deleting a layout
    // leaves its widgets alive. The closing stretch has neither widget nor layout, and deleting
    // its null widget does nothing.
    while (QLayoutItem *item = m_resultsLayout->takeAt(0)) {
        if (QLayout *box = item->layout()) {
            while (QLayoutItem *inner = box->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        }
        delete item->widget();
        delete item;
    }
    PaletteRowButton *refocus = nullptr;
    for (const command_palette::Group &group : std::as_const(m_groups)) {
        auto *header = new DsText(group.header, [](const Theme &t) {
            TextStyle style = t.eyebrow;
            style.letterSpacing = 1.4;
            return style;
        }, m_results);
        auto *headerBox = new QHBoxLayout;
        headerBox->setContentsMargins(12, 10, 12, 4);
        headerBox->addWidget(header);
        m_resultsLayout->addLayout(headerBox);
        header->show(); // at once, so that the keyboard can reach the new rows right away
        for (const command_palette::Row &row : group.rows) {
            auto *button = new PaletteRowButton(row, command_palette::rowIcon(group, row), m_results);
            button->installEventFilter(this);
            connect(button, &QAbstractButton::clicked, this, [this, row] { activate(row); });
            m_resultsLayout->addWidget(button);
            button->show();
            // If several rows are equal, the first takes the focus.
            if (focusedRow && *focusedRow == row && !refocus)
                refocus = button;
        }
    }
    // Takes up spare height, so that a short list stays at the top.
    m_resultsLayout->addStretch(1);
    // When the focused row is no longer listed, the focus goes to the field, so that the keyboard
    // stays in the palette. If no row had it, the focus is left where it was.
    if (refocus)
        refocus->setFocus(Qt::OtherFocusReason);
    else if (focusedRow)
        m_field->setFocus(Qt::OtherFocusReason);
    // The number of rows may have changed, and the card's height with it.
    layoutCard();
}

void GlobalCommandPalette::layoutCard()
{
    // In a window 1000 wide the card takes 600 and starts at 200; in one 500 wide it takes 452 and
    // starts at 24.
    const int width = std::min(kMaxPanelWidth, this->width() - 2 * kSideGap);
    // At a height of 800 the card may take 580. At 300 the gaps would leave only 80, so the floor
    // of 120 applies.
    const int maxHeight = std::max(120, height() - 2 * kTopBottomGap);
    // The search row, the divider, the results and the footer, inside the 1-pixel border.
    const int natural = m_searchRowHeight + 1 + m_results->sizeHint().height() + 34 + 2;
    // A short list gives a card just as high as its content; a longer one scrolls within the
    // limit.
    const int h = std::min(maxHeight, natural);
    const QRect before = m_panel->geometry();
    // The top edge stays at the same place, so while typing only the bottom edge moves and the
    // field does not jump.
    m_panel->setGeometry((this->width() - width) / 2, kTopBottomGap, std::max(0, width), h);
    // The shadow is the overlay's: repaint where the old one lay too, or a shrinking list
    // leaves the old frame behind.
    if (m_panel->geometry() != before)
        update();
}

void GlobalCommandPalette::activate(const command_palette::Row &row)
{
    // A row activated after the palette has closed does nothing.
    if (!isOpen())
        return;
    ShellController &shell = m_context.shell;
    if (m_askingFor && row.action == command_palette::RowAction::selectProject) {
        const QString question = *m_askingFor;
        // The client is selected before the question is sent, so that the question goes to the
        // chat of the client just picked.
        shell.selectProject(row.projectId);
        shell.askAgent(question);
        finish();
        return;
    }
    switch (row.action) {
    case command_palette::RowAction::selectProject: shell.selectProject(row.projectId); break;
    case command_palette::RowAction::goToSection: shell.goTo(row.section); break;
    // Returns without finish, because ask decides for itself whether to close or to stay open
    // until a client is chosen.
    case command_palette::RowAction::ask: ask(); return;
    }
    finish();
}

void GlobalCommandPalette::ask()
{
    // A second ask chord while the client is being chosen must not replace the waiting question
    // with the client's name typed so far.
    if (m_askingFor || !isOpen())
        return; // the question waits for its client
    const QString prompt = query().trimmed();
    if (prompt.isEmpty())
        return;
    if (m_projectId) {
        m_context.shell.askAgent(prompt);
        finish();
        return;
    }
    // The organisation's home has no chat of its own: the question goes to a client's.
    m_askingFor = prompt;
    m_field->setPlaceholderText(QStringLiteral("Which client is the question for?"));
    // m_askingFor has to be set before this, because clearing emits textChanged and the rebuild it
    // runs reads m_askingFor. The field is not empty here, so the signal does come.
    m_field->clear(); // rebuilds: the clients alone
    m_field->setFocus(Qt::OtherFocusReason);
}

void GlobalCommandPalette::dismiss()
{
    // While a question waits, a dismissal only leaves the choice of client; the next one closes
    // the palette.
    if (m_askingFor) {
        // Escape goes back to the question as it was typed.
        const QString question = *std::exchange(m_askingFor, std::nullopt);
        m_field->setPlaceholderText(QStringLiteral("Search everything, or ask the agent…"));
        // The waiting state has ended by now, so a rebuild set off by the restored text lists all
        // groups again.
        m_field->setText(question);
        m_field->setFocus(Qt::OtherFocusReason);
        return;
    }
    finish();
}

bool GlobalCommandPalette::holdsEdits() const
{
    // Search words are no typed work; the client typed for a waiting question is.
    return m_askingFor && !m_field->text().trimmed().isEmpty();
}

void GlobalCommandPalette::finish()
{
    // The subscriptions end before the palette closes, so that no list is delivered into a closed
    // one.
    for (cloud::ListenerRegistration &registration : m_registrations)
        registration.remove();
    close();
}

bool GlobalCommandPalette::moveFocus(int step)
{
    // The field is position 0 and the rows follow from top to bottom.
    QList<QWidget *> order{m_field};
    for (PaletteRowButton *row : rowButtons())
        order.append(row);
    // Focus that is on neither the field nor a row counts as being on the field.
    int at = int(order.indexOf(QApplication::focusWidget()));
    if (at < 0)
        at = 0;
    // Adding the size keeps the sum from going negative, so the focus wraps both ways. With three
    // rows the size is 4: up from the field gives (0 - 1 + 4) % 4 = 3, the last row, and down from
    // there gives (3 + 1 + 4) % 4 = 0, the field.
    const int next = (at + step + int(order.size())) % int(order.size());
    QWidget *target = order.at(next);
    target->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // Rows may lie outside the visible part of the list. The field is not inside the scroll area
    // and needs no scrolling.
    if (target != m_field)
        m_scroll->ensureWidgetVisible(target, 0, 8);
    return true;
}

// Tab and Shift+Tab walk the same ring as the arrows. The result is true, which tells Qt that the
// move is done, so the focus does not go on to the window behind.
bool GlobalCommandPalette::focusNextPrevChild(bool next)
{
    return moveFocus(next ? 1 : -1);
}

bool GlobalCommandPalette::eventFilter(QObject *watched, QEvent *event)
{
    // The filter is installed on the field and on each new row; events of other objects go on to
    // the overlay's own filter.
    const bool ours = watched == m_field || qobject_cast<PaletteRowButton *>(watched);
    if (ours && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Tested ahead of the row's own handling, so that the chord asks the agent even while a
        // row has the focus, rather than opening that row.
        if (isAskChord(key)) {
            ask();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            requestDismissal(Dismissal::escape);
            return true;
        }
        // Returning true keeps the key from the field or the button, which would otherwise act on
        // it as well.
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) {
            moveFocus(key->key() == Qt::Key_Down ? 1 : -1);
            return true;
        }
    }
    // Qt sends ShortcutOverride before it looks for a matching shortcut. Accepting it delivers the
    // combination as an ordinary key press, so the window's Control and Meta shortcuts stay quiet
    // while the palette has the focus, and the ask chord arrives above as a KeyPress.
    if (ours && event->type() == QEvent::ShortcutOverride
        && hasCommandModifier(static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    return ModalOverlay::eventFilter(watched, event);
}

void GlobalCommandPalette::paintEvent(QPaintEvent *event)
{
    ModalOverlay::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme &t = AppTheme::of(this);
    // Painted after the overlay's own background. The panel is a child and paints later still, so
    // it covers the part of the shadow beneath it.
    paintBoxShadows(p, QRectF(m_panel->geometry()), kPanelRadius, Panel::shadows(t));
}
