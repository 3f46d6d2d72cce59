/*
 * Shows the design system's widgets in their various states, as two equal pages side by side, one
 * light and one dark. buildPage() produces a page for one brightness, and both come from the same
 * code, so a widget added there appears in both themes. Within a page, Section lays out a titled
 * row and cell() puts a caption above each component. Text styles are passed as functions of the
 * theme, while palette colours are worked out from the page's brightness. The selects meant to be
 * seen open are collected during building and opened later by openMenus(), once the window is on
 * screen.
 */
#include "tools/gallery/gallery_window.h"

#include "src/design/brisko_type.h"
#include "src/design/platform_visuals.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/account_forms.h"
#include "src/widgets/ds/account_kit.h"
#include "src/widgets/ds/brisko_badge.h"
#include "src/widgets/ds/brisko_banner.h"
#include "src/widgets/ds/brisko_chips.h"
#include "src/widgets/ds/brisko_empty_state.h"
#include "src/widgets/ds/brisko_select.h"
#include "src/widgets/ds/brisko_text_field.h"
#include "src/widgets/ds/campaign_controls.h"
#include "src/widgets/ds/campaign_delivery.h"
#include "src/widgets/ds/campaign_format.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/popover_panel.h"
#include "src/widgets/ds/rolling_number.h"
#include "src/widgets/ds/sparkline.h"
#include "src/widgets/ds/window_title_bar.h"
#include "src/widgets/ds/workspace_kit.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// One half of the gallery, pinned to a brightness, on the page background of that theme.
class Half : public QWidget {
public:
    // The pin has to sit on the half itself, because both halves share one window and each needs
    // its own theme.
    explicit Half(Brightness brightness)
    {
        AppTheme::pinBrightness(this, brightness);
        setAutoFillBackground(false);
    }

protected:
    // The colour is looked up at each paint from the theme in force for this widget, so it follows
    // the pinned brightness.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), AppTheme::of(this).colors.pageBackground);
    }
};

DsText *caption(const QString &text, QWidget *parent = nullptr)
{
    auto *t = new DsText(text, [](const Theme &theme) { return theme.eyebrow; }, parent);
    t->setUpperCase(true);
    // Measured after the switch to upper case, since capitals are usually wider. Taken earlier,
    // the minimum could be too small for the text as drawn.
    t->setMinimumWidth(t->sizeHint().width()); // a caption is never cut
    return t;
}

// The style is a function of the theme and not a fixed font and colour, so one call serves both
// halves.
DsText *heading(const QString &text)
{
    return new DsText(text, [](const Theme &t) { return t.text.titleMedium; });
}

// A labelled cell: the state's name above the component.
QWidget *cell(const QString &state, QWidget *component, int width = -1)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    DsText *label = caption(state);
    column->addWidget(label);
    column->addWidget(component);
    // Takes up spare height below the component, so captions and components stay at the top of the
    // cell.
    column->addStretch();
    // The default of -1 leaves the cell at its natural width. A given width gives way to the
    // caption: 140 with a caption that needs 170 makes a cell of 170.
    if (width > 0)
        box->setFixedWidth(std::max(width, label->minimumWidth()));
    return box;
}

// A short-lived helper for filling one row. The widgets and layouts belong to the page, so they
// stay when the Section goes out of scope.
class Section {
public:
    // Adds the heading and an empty row to the page straight away, so sections appear in the order
    // in which they are constructed.
    Section(QVBoxLayout *page, const QString &title)
    {
        page->addSpacing(18);
        page->addWidget(heading(title));
        page->addSpacing(10);
        m_row = new QHBoxLayout;
        m_row->setSpacing(18);
        page->addLayout(m_row);
    }
    // Top alignment lets components of different heights share a line for their captions.
    // Returning the section allows calls to be chained.
    Section &add(const QString &state, QWidget *component, int width = -1)
    {
        m_row->addWidget(cell(state, component, width), 0, Qt::AlignTop);
        return *this;
    }
    // Call this last: the stretch takes the remaining width and keeps the cells packed to the
    // left. A cell added afterwards would end up on the far side of it.
    void end() { m_row->addStretch(); }

private:
    // Owned by the page's layout, not by the section.
    QHBoxLayout *m_row;
};

// One item for each ad platform, whose value is the wire name. That is why the selects below are
// set with strings such as "google".
QList<BriskoSelectItem> selectItems()
{
    QList<BriskoSelectItem> items;
    for (auto p : allAdPlatforms()) {
        // The account number is made up from the enumerator's value so that items differ: a value
        // of 2 gives act_102222, and 0 gives act_100.
        items << BriskoSelectItem{toWire(p), label(p), CampaignFormat::account(QStringLiteral("act_10%1").arg(int(p) * 1111)),
                                  PlatformVisuals::logo(p, 13, 2.0)};
    }
    return items;
}

// `value` should be the wire name of an item; an invalid QVariant means nothing is chosen and the
// placeholder shows.
BriskoSelect *select(const QVariant &value, bool enabled, const QString &placeholder = QStringLiteral("Select"))
{
    auto *s = new BriskoSelect;
    s->setItems(selectItems());
    s->setValue(value);
    s->setPlaceholder(placeholder);
    // The select reports a choice but leaves it to its owner to apply, so the handler writes the
    // value back. Without a handler it takes the disabled look, which is how `enabled` works here.
    // The captured pointer is the select that holds the handler.
    if (enabled)
        s->setOnChanged([s](const QVariant &v) { s->setValue(v); });
    s->setFixedWidth(220);
    return s;
}

// Puts a menu's rows and footer straight on the page, with no popup, so that the row states can be
// seen together without any interaction.
QWidget *staticMenu()
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QStringList labels{QStringLiteral("Plain row"), QStringLiteral("Highlighted row"), QStringLiteral("Selected row")};
    for (int i = 0; i < labels.size(); ++i) {
        auto *row = new PopoverRow(new DsText(labels[i], [](const Theme &t) {
            return t.text.bodyMedium.withSize(13).withWeight(500);
        }), {});
        // Row 0 stays plain, row 1 is highlighted as if under the pointer or keyboard, and row 2
        // is the selected one.
        row->setHighlighted(i == 1);
        row->setSelected(i == 2);
        layout->addWidget(row);
    }
    auto *hints = new DsText(QStringLiteral("↑↓ move · Enter choose · Esc close"), [](const Theme &t) {
        return t.text.bodySmall.withSize(11).withColor(t.colors.faintText);
    });
    layout->addWidget(new PopoverFooter(hints));
    // The panel wraps the finished column, so rows and footer are in place before it is made.
    auto *panel = new PopoverPanel(column);
    panel->setFixedWidth(240);
    return panel;
}

// Builds one half and appends its open select to `menuSelects`. The window calls it twice with the
// same list, which therefore ends up with one select from each half. The returned widget has no
// parent until the caller's layout takes it.
QWidget *buildPage(Brightness brightness, QList<BriskoSelect *> &menuSelects)
{
    auto *half = new Half(brightness);
    auto *page = new QVBoxLayout(half);
    page->setContentsMargins(28, 14, 28, 28);
    page->setSpacing(0);
    page->addWidget(new DsText(brightness == Brightness::Dark ? QStringLiteral("Dark") : QStringLiteral("Light"),
                               [](const Theme &t) { return t.text.headlineSmall; }));

    {
        // Each section has a block of its own, so short names such as `s`, `buttons` and `palette`
        // can be used again further down.
        Section s(page, QStringLiteral("Text fields"));
        // The fields are configured by named members, and those left out keep their defaults.
        // Named members must follow the order in which the struct declares them, or the code won't
        // compile.
        s.add(QStringLiteral("idle"), new BriskoTextField({.label = QStringLiteral("E-mail"), .hint = QStringLiteral("you@company.com"),
                                                           .helperText = QStringLiteral("We never share it.")}), 220);
        s.add(QStringLiteral("filled, icon"), new BriskoTextField({.label = QStringLiteral("Search"), .initialValue = QStringLiteral("Acme Retail"),
                                                                    .prefixIcon = QStringLiteral("search")}), 220);
        // Shows an error and hidden text together; the message is passed in, so the field does no
        // length check here.
        s.add(QStringLiteral("error"), new BriskoTextField({.label = QStringLiteral("Password"), .errorText = QStringLiteral("Use at least 8 characters."),
                                                            .initialValue = QStringLiteral("secret"), .obscureText = true}), 220);
        s.add(QStringLiteral("disabled"), new BriskoTextField({.label = QStringLiteral("Organisation"), .initialValue = QStringLiteral("Brisko Labs"),
                                                               .enabled = false}), 220);
        s.add(QStringLiteral("multi-line, counter"), new BriskoTextField({.label = QStringLiteral("Notes"), .hint = QStringLiteral("Anything the agent should know"),
                                                                          .maxLines = 3, .counterText = QStringLiteral("0 / 280")}), 240);
        s.end();
    }
    {
        Section s(page, QStringLiteral("Select"));
        s.add(QStringLiteral("chosen"), select(QStringLiteral("google"), true));
        // An invalid value matches no item, which brings up the placeholder.
        s.add(QStringLiteral("placeholder"), select(QVariant(), true, QStringLiteral("No campaigns")));
        s.add(QStringLiteral("disabled"), select(QStringLiteral("meta"), false));
        auto *open = select(QStringLiteral("tiktok"), true);
        // Only remembered here. It has no position on screen yet, so its menu is opened later from
        // openMenus().
        menuSelects << open;
        s.add(QStringLiteral("open"), open);
        s.end();
    }
    {
        // The toolkit's own controls, as the application's style draws them.
        Section s(page, QStringLiteral("Stock controls"));
        const std::pair<const char *, Qt::CheckState> boxes[] = {
            {"unchecked", Qt::Unchecked}, {"checked", Qt::Checked}, {"partly", Qt::PartiallyChecked}};
        for (const auto &[state, check] : boxes) {
            auto *box = new QCheckBox(QStringLiteral("I agree to the terms"));
            // Only the partly checked box gets the third state; a click on the other two just
            // moves between on and off.
            box->setTristate(check == Qt::PartiallyChecked);
            box->setCheckState(check);
            s.add(QString::fromLatin1(state), box);
        }
        auto *off = new QCheckBox(QStringLiteral("Disabled"));
        off->setChecked(true);
        off->setEnabled(false);
        s.add(QStringLiteral("disabled"), off);
        // With a range of 100 and a page step of 30 the handle takes up 30 of 130 parts, roughly
        // 23 percent of the track, and a value of 35 puts it off both ends.
        auto *bar = new QScrollBar(Qt::Horizontal);
        bar->setRange(0, 100);
        bar->setPageStep(30);
        bar->setValue(35);
        bar->setFixedWidth(160);
        s.add(QStringLiteral("scroll bar"), bar);
        s.end();
    }
    {
        Section s(page, QStringLiteral("Popover panel"));
        s.add(QStringLiteral("rows and footer"), staticMenu());
        s.end();
    }
    {
        Section s(page, QStringLiteral("Badges and busy label"));
        // One badge for each variant listed, with the text in capitals as it is drawn. The same
        // text in lower case names the cell.
        const std::pair<const char *, BriskoBadgeVariant> badges[] = {
            {"CONNECTED", BriskoBadgeVariant::success}, {"PENDING", BriskoBadgeVariant::warning},
            {"RECONNECT", BriskoBadgeVariant::danger}, {"NOT CONNECTED", BriskoBadgeVariant::neutral},
            {"NEW", BriskoBadgeVariant::accent}};
        for (const auto &[text, variant] : badges)
            s.add(QString::fromLatin1(text).toLower(), new BriskoBadge(QString::fromLatin1(text), variant));
        s.add(QStringLiteral("busy"), new BriskoBusyLabel(QStringLiteral("Saving…")));
        s.end();
    }
    {
        Section s(page, QStringLiteral("Banners"));
        s.add(QStringLiteral("info"), new BriskoBanner({.message = QStringLiteral("Reports refresh every morning.")}), 250);
        // The callbacks in this gallery are mostly empty functions. They count as set, so the
        // matching button can appear, but pressing it changes nothing.
        s.add(QStringLiteral("success, title"), new BriskoBanner({.title = QStringLiteral("Connected"), .message = QStringLiteral("Meta Ads is linked to Acme."),
                                                                 .variant = BriskoBannerVariant::success, .onDismiss = [] {}}), 260);
        // Action and dismiss together, for the fullest layout of the banner.
        s.add(QStringLiteral("warning, action"), new BriskoBanner({.message = QStringLiteral("Google Ads needs reconnecting."),
                                                                  .variant = BriskoBannerVariant::warning, .actionLabel = QStringLiteral("Reconnect"),
                                                                  .onAction = [] {}, .onDismiss = [] {}}), 320);
        s.end();
    }
    {
        Section s(page, QStringLiteral("Chips, segments, numbers"));
        s.add(QStringLiteral("choice"), new BriskoPlatformChip(AdPlatform::meta, false, {}));
        s.add(QStringLiteral("choice selected"), new BriskoPlatformChip(AdPlatform::google, true, {}));
        // The last argument turns the choice chip into the filter chip, so the two selected looks
        // can be compared side by side.
        s.add(QStringLiteral("filter selected"), new BriskoPlatformChip(AdPlatform::tiktok, true, {}, true));
        // The numbers are the options' ids, and the 2 after the list picks the option with that
        // id, not the one at that index. With no handler given, the gallery takes no action on a
        // change.
        s.add(QStringLiteral("segmented"), new BriskoSegmented({{1, QStringLiteral("Light")}, {2, QStringLiteral("System")}, {3, QStringLiteral("Dark")}}, 2, {}));
        s.add(QStringLiteral("rolling number"), new RollingNumber(1234567, BriskoType::mono(16, {.weight = 600})));
        s.end();
    }
    {
        Section s(page, QStringLiteral("Empty state, skeleton, brand"));
        // The same limit of 320 is given to the widget and to its cell, so the text wraps inside
        // the cell.
        s.add(QStringLiteral("empty state"), new BriskoEmptyState({.icon = QStringLiteral("inbox"), .title = QStringLiteral("No reports yet"),
                                                                  .message = QStringLiteral("Generate the first report for this client."),
                                                                  .actionLabel = QStringLiteral("Generate report"), .onAction = [] {}, .maxWidth = 320}), 320);
        // Two text lines and a square block, stacked as they would stand in for a loading row.
        auto *skeletons = new QWidget;
        auto *sk = new QVBoxLayout(skeletons);
        sk->setContentsMargins(0, 0, 0, 0);
        sk->addWidget(new BriskoSkeleton(180, 12, 4));
        sk->addWidget(new BriskoSkeleton(120, 12, 4));
        sk->addWidget(new BriskoSkeleton(40, 40, 11));
        s.add(QStringLiteral("skeleton"), skeletons);
        s.add(QStringLiteral("mark"), new BrandMark(36));
        s.add(QStringLiteral("lockup"), new BrandLockup(30));
        s.end();
    }
    {
        Section s(page, QStringLiteral("Window title bar"));
        auto *signedIn = new DsText(QStringLiteral("Signed in as ana@acme.com"), [](const Theme &t) {
            return t.text.bodySmall;
        });
        // The bar is placed inside a cell like any other widget; it is a sample here and not the
        // title bar of this window.
        auto *bar = new WindowTitleBar({signedIn});
        s.add(QStringLiteral("with an action"), bar, 520);
        s.end();
    }
    {
        Section s(page, QStringLiteral("Account kit"));
        auto *header = new DsPageHeader(QStringLiteral("Members"), QStringLiteral("Who can see Acme's workspace."),
                                        new DsTag(QStringLiteral("Owner")), 20);
        s.add(QStringLiteral("page header"), header, 300);
        // The rows show different make-ups: a label with a value, a title with a subtitle and an
        // action, and a title with an action alone. The extra argument on the last action selects
        // its other look.
        auto *section = new DsSection(QStringLiteral("Profile"), {
            new DsRow({.label = QStringLiteral("E-mail"), .value = QStringLiteral("ana@acme.com"), .mono = true}),
            new DsRow({.title = QStringLiteral("Two-step sign-in"), .subtitle = QStringLiteral("Ask for a code on new devices."),
                       .trailing = new DsRowAction(QStringLiteral("Turn on"), [] {})}),
            new DsRow({.title = QStringLiteral("Delete account"), .trailing = new DsRowAction(QStringLiteral("Delete"), [] {}, true)})});
        s.add(QStringLiteral("section, rows"), section, 420);
        auto *bits = new QWidget;
        auto *bitsColumn = new QVBoxLayout(bits);
        bitsColumn->setContentsMargins(0, 0, 0, 0);
        bitsColumn->setSpacing(10);
        bitsColumn->addWidget(new DsEyebrow(QStringLiteral("Usage this month")));
        bitsColumn->addWidget(new DsMeter(0.62));
        bitsColumn->addWidget(new DsStatusDot(QStringLiteral("Live")));
        // This dot is given a fixed colour, so it is the same in both halves, unlike the one
        // above, which keeps its default.
        bitsColumn->addWidget(new DsStatusDot(QStringLiteral("Paused"), QColor(0x96, 0x59, 0x0B)));
        s.add(QStringLiteral("eyebrow, meter, dots"), bits, 180);
        s.end();
    }
    {
        Section s(page, QStringLiteral("Forms and dialog frame"));
        auto *body = new QWidget;
        auto *form = new QVBoxLayout(body);
        form->setContentsMargins(18, 16, 18, 16);
        form->setSpacing(12);
        form->addWidget(new DsFormRow(QStringLiteral("Name"), new DsCompactField({.hint = QStringLiteral("Client name"), .initialText = QStringLiteral("Acme Retail")})));
        form->addWidget(new DsFormRow(QStringLiteral("Website"), new DsCompactField({.hint = QStringLiteral("https://"), .errorText = QStringLiteral("Enter a full address.")}),
                                      QStringLiteral("Used to draft the first knowledge cards.")));
        // Arguments are positional, so the empty third one stands for the hint this row doesn't
        // have and lets the two after it be set.
        form->addWidget(new DsFormRow(QStringLiteral("Notes"), new DsCompactField({.hint = QStringLiteral("Anything else"), .maxLines = 3}), {}, 116, true));
        // The frame is shown inline and not as a dialog, so neither button closes anything. The
        // key combination in the footer is only text here.
        auto *frame = new DsDialogFrame({.title = QStringLiteral("New project"), .body = body,
                                         .actions = {new WorkspaceSmallButton(QStringLiteral("Cancel"), {}, [] {}, WorkspaceButtonKind::ghost),
                                                     new WorkspaceSmallButton(QStringLiteral("Create"), {}, [] {}, WorkspaceButtonKind::ink)},
                                         .footerNote = new DsText(QStringLiteral("Ctrl+Enter to create"), [](const Theme &t) {
                                             return t.text.bodySmall.withColor(t.colors.faintText);
                                         })});
        // The dotted backdrop wraps the frame and is the component the cell receives.
        s.add(QStringLiteral("dialog frame"), new DsDotGrid(16, frame), 520);
        s.end();
    }
    {
        Section s(page, QStringLiteral("Workspace kit"));
        s.add(QStringLiteral("header"), new WorkspaceHeader(QStringLiteral("Overview"), QStringLiteral("12 clients · 3 need attention"),
                                                            {new WorkspaceSmallButton(QStringLiteral("Export"), QStringLiteral("download"), [] {})}, true), 360);
        s.add(QStringLiteral("search"), new WorkspaceSearchField(QStringLiteral("Search clients"), {}, 200));
        auto *buttons = new QWidget;
        auto *buttonRow = new QHBoxLayout(buttons);
        buttonRow->setContentsMargins(0, 0, 0, 0);
        buttonRow->addWidget(new WorkspaceSmallButton(QStringLiteral("New client"), QStringLiteral("plus"), [] {}, WorkspaceButtonKind::ink));
        buttonRow->addWidget(new WorkspaceSmallButton(QStringLiteral("Filter"), QStringLiteral("filter"), [] {}, WorkspaceButtonKind::outline));
        buttonRow->addWidget(new WorkspaceSmallButton(QStringLiteral("Grid"), QStringLiteral("layout-grid"), [] {}, WorkspaceButtonKind::ghost));
        // An empty handler, not an empty function, is what makes this button disabled. The three
        // before it pass a function that does nothing and so look active.
        buttonRow->addWidget(new WorkspaceSmallButton(QStringLiteral("Disabled"), {}, {}, WorkspaceButtonKind::outline));
        s.add(QStringLiteral("small buttons: ink, outline, ghost, disabled"), buttons);
        auto *chips = new QWidget;
        auto *chipRow = new QHBoxLayout(chips);
        chipRow->setContentsMargins(0, 0, 0, 0);
        chipRow->addWidget(new WorkspaceChip(QStringLiteral("Retail"), QStringLiteral("tag"), true));
        chipRow->addWidget(new WorkspaceChip(QStringLiteral("3 platforms")));
        // The palette takes the brightness as a value and doesn't look it up from a widget, so it
        // has to be built from this page's own parameter. The pills receive finished colours and
        // would not follow a later change of theme.
        const CampaignPalette palette{brightness == Brightness::Dark};
        chipRow->addWidget(new StatusPill(QStringLiteral("Healthy"), palette.ok(), WorkspaceTokens::okBg(palette)));
        chipRow->addWidget(new StatusPill(QStringLiteral("Reconnect"), palette.warn(), palette.warnBg()));
        s.add(QStringLiteral("chips, pills"), chips);
        s.end();
    }
    {
        Section s(page, QStringLiteral("Campaign controls"));
        auto *toggles = new QWidget;
        auto *toggleRow = new QHBoxLayout(toggles);
        toggleRow->setContentsMargins(0, 0, 0, 0);
        // The handlers ignore the new state. The third toggle has none, which is what disables it,
        // and carries a text giving the reason.
        toggleRow->addWidget(new CampaignToggle(true, [](bool) {}));
        toggleRow->addWidget(new CampaignToggle(false, [](bool) {}));
        toggleRow->addWidget(new CampaignToggle(true, {}, QStringLiteral("Read only")));
        s.add(QStringLiteral("toggle: on, off, disabled"), toggles);
        auto *checks = new QWidget;
        auto *checkRow = new QHBoxLayout(checks);
        checkRow->setContentsMargins(0, 0, 0, 0);
        // The two flags are checked and mixed: neither for off, the first for on, the second for a
        // select-all box over a partial selection.
        checkRow->addWidget(new CampaignCheck(false, false, [] {}, QStringLiteral("Row")));
        checkRow->addWidget(new CampaignCheck(true, false, [] {}, QStringLiteral("Row")));
        checkRow->addWidget(new CampaignCheck(false, true, [] {}, QStringLiteral("Select all")));
        s.add(QStringLiteral("check: off, on, mixed"), checks);
        auto *tracks = new QWidget;
        auto *trackColumn = new QVBoxLayout(tracks);
        trackColumn->setContentsMargins(0, 0, 0, 0);
        // Options carry an id, a label and an optional count; the number after the list is the
        // selected id. The zero on the last level is a real count and differs from the missing
        // counts in the date track below.
        trackColumn->addWidget(new CampaignTrack({{0, QStringLiteral("Campaigns"), 12}, {1, QStringLiteral("Ad sets"), 34}, {2, QStringLiteral("Ads"), 0}},
                                                 1, {}, false, 30));
        trackColumn->addWidget(new CampaignTrack({{0, QStringLiteral("TODAY"), {}}, {1, QStringLiteral("7D"), {}}, {2, QStringLiteral("14D"), {}},
                                                  {3, QStringLiteral("30D"), {}}},
                                                 3, {}, true, 28));
        s.add(QStringLiteral("track: levels, dates"), tracks);
        auto *buttons = new QWidget;
        auto *buttonRow = new QHBoxLayout(buttons);
        buttonRow->setContentsMargins(0, 0, 0, 0);
        buttonRow->addWidget(new CampaignHoverButton(new CampaignIconLabel(QStringLiteral("refresh-cw"), QStringLiteral("Reconnect")), [] {}, {}));
        const CampaignPalette palette{brightness == Brightness::Dark};
        // The warning colour is passed in from the palette; the label before it leaves the colour
        // out and gets its default.
        buttonRow->addWidget(new CampaignHoverButton(new CampaignIconLabel(QStringLiteral("triangle-alert"), QStringLiteral("2 accounts need attention"), palette.warn()),
                                                     [] {}, {}));
        // No text, only the icon, so the tooltip is what names the button.
        buttonRow->addWidget(new CampaignHoverButton(new CampaignIconLabel(QStringLiteral("x"), QString()), [] {},
                                                     {.padding = 6, .tooltip = QStringLiteral("Close")}));
        s.add(QStringLiteral("hover buttons with icon labels"), buttons);
        s.end();
    }
    {
        Section s(page, QStringLiteral("KPIs, cards, sparkline, delivery"));
        s.add(QStringLiteral("kpi strip"), new WorkspaceKpiStrip({{QStringLiteral("Spend"), CampaignFormat::money(12400, QStringLiteral("USD")), QString(), false},
                                                                  {QStringLiteral("ROAS"), QStringLiteral("3.20x"), QStringLiteral("+0.4"), true},
                                                                  {QStringLiteral("CTR"), CampaignFormat::percent(1.874), QStringLiteral("-0.1"), false}}), 420);
        const CampaignPalette palette{brightness == Brightness::Dark};
        // Eight points, of which the fourth has no value. That is different from a zero, and it
        // puts a gap in the data on show.
        auto *spark = new Sparkline({3, 5, 4, std::nullopt, 6, 9, 8, 12}, palette.accent(), WorkspaceTokens::series1Fill(palette));
        // The size is fixed so that the line keeps its proportions whatever width the card is
        // given.
        spark->setFixedSize(160, 40);
        auto *card = new WorkspaceCard(spark, {.onTap = [] {}, .lift = true});
        s.add(QStringLiteral("card with sparkline"), card, 200);
        auto *deliveries = new QWidget;
        auto *dl = new QVBoxLayout(deliveries);
        dl->setContentsMargins(0, 0, 0, 0);
        // Each pair is a status and whether its data is stale. Active is listed twice, so the
        // stale look can be compared with the fresh one.
        const std::pair<EntityStatus, bool> states[] = {{EntityStatus::active, false}, {EntityStatus::paused, false},
                                                        {EntityStatus::draft, false}, {EntityStatus::active, true}};
        for (const auto &[status, stale] : states) {
            // Like the palette, this is worked out for an explicit brightness, so label and
            // colours come ready for this half.
            const CampaignDelivery d = CampaignDelivery::of(brightness == Brightness::Dark, status, stale);
            auto *line = new QHBoxLayout;
            line->addWidget(new DeliveryDot(d));
            // Copied out because the text style function outlives this pass of the loop, and with
            // it `d`. It therefore captures the colour by value.
            const QColor color = d.textColor;
            line->addWidget(new DsText(d.label, [color](const Theme &t) { return t.text.bodySmall.withColor(color); }));
            line->addStretch();
            dl->addLayout(line);
        }
        s.add(QStringLiteral("delivery"), deliveries, 140);
        s.end();
    }
    // Leaves room below the last section; the stretch then takes any height left over, so sections
    // stay at the top when the window is taller than the page.
    page->addSpacing(40);
    page->addStretch();
    return half;
}

} // namespace

GalleryWindow::GalleryWindow(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Brisko component gallery"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Light is built first, so it stands on the left and its select is also the first in the list
    // of menus to open.
    row->addWidget(buildPage(Brightness::Light, m_menuSelects));
    row->addWidget(buildPage(Brightness::Dark, m_menuSelects));
    // Takes the larger of the two in each direction: a hint of 1500 by 2400 becomes 1600 by 2400.
    resize(sizeHint().expandedTo(QSize(1600, 900)));
}

// Opens the collected selects at most once. toggleMenu() switches between open and closed, so a
// second pass would shut the menus again.
void GalleryWindow::openMenus()
{
    if (m_menusOpened)
        return;
    // Set before the loop, so a call that comes in while the menus are opening returns early.
    m_menusOpened = true;
    for (auto *s : m_menuSelects)
        s->toggleMenu();
}

void GalleryWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // With the offscreen platform nobody can click, so the menus open by themselves. The 50
    // milliseconds let the layout settle first, since a menu is placed by its select. The timer is
    // tied to this window and is dropped if the window goes. A window shown again starts another
    // timer, which openMenus() ignores.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QTimer::singleShot(50, this, [this] { openMenus(); });
}
