/*
 * Shows and edits the composer's text layer through a loop that runs one way at a time. A
 * control's callback hands the controller a function that returns the layer with one thing
 * changed, and the controller's changed signal runs refresh, which writes the resulting state back
 * into the controls. The panel therefore keeps no copy of the layer; the controller holds the
 * truth. The on/off state and the platform button are fields of the composer itself and go through
 * update instead of editText. buildEditor must run before the first refresh, which uses the
 * widgets it creates.
 */
#include "src/features/studio/widgets/studio_text_overlay_panel.h"

#include "cloud/value_limits.h"
#include "src/widgets/ds/text_limits.h"

#include "src/design/theme/active_theme.h"
#include "src/features/studio/composer/studio_composer_controller.h"
#include "src/features/studio/render/studio_text_painter.h"
#include "src/features/studio/widgets/studio_marks.h"
#include "src/features/studio/widgets/studio_overlay_controls.h"
#include "src/features/studio/widgets/studio_palette.h"
#include "src/features/studio/widgets/studio_text.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A control with its label above it (11.5 semibold `inkSoft`, 5 px).
QWidget *labelled(const QString &label, QWidget *control, DsText **labelOut = nullptr)
{
    // Made without a parent; the layout it is added to gives it one. The control in turn becomes a
    // child of this box.
    auto *box = new QWidget;
    auto *column = studioColumn(box, 5);
    auto *text = studioText(label, [](const StudioPalette &p) { return studioSans(600, p.inkSoft, 11.5); }, box);
    column->addWidget(text);
    column->addWidget(control);
    // Hands out the caption for captions that carry a live value, as size and panel opacity do, so
    // refresh can rewrite it.
    if (labelOut)
        *labelOut = text;
    return box;
}

QLineEdit *lineField(const QString &hint, int maxLength)
{
    auto *field = new QLineEdit;
    // The native frame is off because the StudioFieldBox around the field draws the border.
    field->setFrame(false);
    field->setPlaceholderText(hint);
    text_limits::limit(field, maxLength);
    return field;
}

QWidget *fieldBox(QLineEdit *field)
{
    // The border grows from 1 px to 2 px while the field has the keyboard.
    return new StudioFieldBox(field, {.sunken = false, .focusWidth = 2});
}

QHBoxLayout *controlRow()
{
    // Has no parent until column->addLayout takes it in; the widgets already in the row are moved
    // to the editor at that moment.
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->setContentsMargins(0, 0, 0, 0);
    return row;
}

QString layoutName(StudioTextLayout layout)
{
    return label(layout);
}

} // namespace

// Built on first use and kept for the life of the program, so the returned reference stays valid.
// The list both fills the menu and tells refresh which stored values it can show.
const QStringList &StudioTextOverlayPanel::ctaLabels()
{
    static const QStringList labels{QStringLiteral("Shop now"), QStringLiteral("Learn more"), QStringLiteral("Get offer"),
                                    QStringLiteral("Sign up"), QStringLiteral("Book now")};
    return labels;
}

StudioTextOverlayPanel::StudioTextOverlayPanel(StudioComposerController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("studio-text-overlay"));
    auto *column = studioColumn(this);
    // Starts as off whatever the composer says; the refresh at the end of the constructor sets the
    // real state.
    m_switch = new StudioSwitch(false, [this](bool on) { m_controller.update([on](StudioComposerController &c) { c.copyOn = on; }); },
                                QStringLiteral("Text overlay"), this);
    m_switch->setObjectName(QStringLiteral("studio-overlay-switch"));
    column->addWidget(new StudioSectionHead(QStringLiteral("TEXT OVERLAY"), m_switch, this));
    m_hint = studioText(QStringLiteral("Put a headline, offer or badge on the image — drag it into place on the stage."),
                        [](const StudioPalette &p) { return studioSans(500, p.muted, 12, {.height = 1.45}); }, this, 3);
    m_hint->setContentsMargins(0, 6, 0, 0);
    column->addWidget(m_hint);
    m_editor = buildEditor();
    column->addWidget(m_editor);
    // Connected only once the editor exists, because refresh dereferences its controls without
    // checking them.
    connect(&controller, &StudioComposerController::changed, this, &StudioTextOverlayPanel::refresh);
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, &StudioTextOverlayPanel::refresh);
    refresh();
}

QWidget *StudioTextOverlayPanel::buildEditor()
{
    auto *editor = new QWidget(this);
    editor->setObjectName(QStringLiteral("studio-overlay-editor"));
    auto *column = new QVBoxLayout(editor);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(0);
    // Each callback below copies this lambda, since the local one is gone when buildEditor
    // returns; only the panel pointer is shared. The change is a function of the layer rather than
    // a finished layer, so a control never needs to know the other members.
    const auto edit = [this](std::function<StudioTextLayer(const StudioTextLayer &)> change) { m_controller.editText(change); };

    m_headline = lineField(QStringLiteral("Glow that lasts all day"), int(cloud::limits::kMaxOverlayHeadline));
    m_sub = lineField(QStringLiteral("Free shipping this week"), int(cloud::limits::kMaxOverlayOffer));
    m_badge = lineField(QStringLiteral("−30%"), int(cloud::limits::kMaxOverlayBadge));
    m_headline->setObjectName(QStringLiteral("studio-overlay-headline"));
    m_sub->setObjectName(QStringLiteral("studio-overlay-sub"));
    m_badge->setObjectName(QStringLiteral("studio-overlay-badge"));
    // textChanged also fires when code sets the text, not just on typing, which is why refresh
    // blocks the field's signals while it writes.
    connect(m_headline, &QLineEdit::textChanged, this, [edit](const QString &text) {
        edit([text](const StudioTextLayer &l) { return l.copyWith({.headline = text}); });
    });
    connect(m_sub, &QLineEdit::textChanged, this, [edit](const QString &text) {
        edit([text](const StudioTextLayer &l) { return l.copyWith({.sub = text}); });
    });
    connect(m_badge, &QLineEdit::textChanged, this, [edit](const QString &text) {
        edit([text](const StudioTextLayer &l) { return l.copyWith({.badge = text}); });
    });
    column->addWidget(labelled(QStringLiteral("Headline"), fieldBox(m_headline)));
    column->addSpacing(10);
    auto *offer = controlRow();
    // Stretch 3 to 2: with 500 px to share after the gap, the offer gets 300 and the badge 200, if
    // their minimum sizes allow. Bottom alignment keeps the controls level even when their heights
    // differ.
    offer->addWidget(labelled(QStringLiteral("Offer line"), fieldBox(m_sub)), 3, Qt::AlignBottom);
    offer->addWidget(labelled(QStringLiteral("Badge"), fieldBox(m_badge)), 2, Qt::AlignBottom);
    column->addLayout(offer);

    QList<StudioMenu::Entry> layouts;
    // Enum values travel through the menus as ints: stored here, cast back in the callback, and
    // passed in the same form by refresh to select the entry.
    for (const StudioTextLayout layout : allStudioTextLayouts())
        layouts << StudioMenu::Entry{QVariant(int(layout)), layoutName(layout)};
    // Picks go through withLayout, not copyWith as in the other controls. No choice stays
    // selected, because refresh clears the menu's value.
    m_layout = new StudioMenu(layouts, [edit](const QVariant &value) {
        const auto layout = StudioTextLayout(value.toInt());
        edit([layout](const StudioTextLayer &l) { return l.withLayout(layout); });
    }, QStringLiteral("Place text…"));
    m_align = new StudioSegments({{QVariant(int(StudioTextAlign::left)), QStringLiteral("align-left")},
                                  {QVariant(int(StudioTextAlign::center)), QStringLiteral("align-center")},
                                  {QVariant(int(StudioTextAlign::right)), QStringLiteral("align-right")}},
                                 [edit](const QVariant &value) {
                                     const auto align = StudioTextAlign(value.toInt());
                                     edit([align](const StudioTextLayer &l) { return l.copyWith({.align = align}); });
                                 });
    column->addSpacing(12);
    auto *first = controlRow();
    first->addWidget(labelled(QStringLiteral("Layout"), m_layout), 1, Qt::AlignBottom);
    first->addWidget(labelled(QStringLiteral("Align"), m_align), 1, Qt::AlignBottom);
    column->addLayout(first);

    QList<StudioMenu::Entry> fonts;
    for (const StudioTextFont font : allStudioTextFonts()) {
        // A family with one weight is listed at 400, the others at 700. The same isSingleWeight
        // test decides in refresh whether the weight menu can be used.
        fonts << StudioMenu::Entry{QVariant(int(font)), label(font), family(font), isSingleWeight(font) ? 400 : 700};
    }
    // The list shows each family in itself: the families load on a worker once the studio's
    // first frame is out (a paint that needs them sooner waits for them).
    StudioTextPainter::loadAhead(1000);
    m_font = new StudioMenu(fonts, [edit](const QVariant &value) {
        const auto font = StudioTextFont(value.toInt());
        edit([font](const StudioTextLayer &l) { return l.copyWith({.font = font}); });
    });
    m_font->setObjectName(QStringLiteral("studio-overlay-font"));
    // The entry values are the font weights themselves and go into the layer unchanged, with no
    // enum between.
    QList<StudioMenu::Entry> weights{{500, QStringLiteral("Medium")}, {600, QStringLiteral("Semibold")}, {700, QStringLiteral("Bold")},
                                     {800, QStringLiteral("Extra bold")}, {900, QStringLiteral("Black")}};
    m_weight = new StudioMenu(weights, [edit](const QVariant &value) {
        const int weight = value.toInt();
        edit([weight](const StudioTextLayer &l) { return l.copyWith({.weight = weight}); });
    });
    m_weight->setObjectName(QStringLiteral("studio-overlay-weight"));
    column->addSpacing(12);
    auto *second = controlRow();
    second->addWidget(labelled(QStringLiteral("Font"), m_font), 1, Qt::AlignBottom);
    second->addWidget(labelled(QStringLiteral("Weight"), m_weight), 1, Qt::AlignBottom);
    column->addLayout(second);

    m_size = new StudioSlider(0.6, 2.0, 14, [edit](double size) { edit([size](const StudioTextLayer &l) { return l.copyWith({.size = size}); }); },
                              [](double value) { return QStringLiteral("%1%").arg(std::lround(value * 100)); });
    m_case = new StudioSegments({{QVariant(false), {}, QStringLiteral("Aa")}, {QVariant(true), {}, QStringLiteral("AA")}},
                                [edit](const QVariant &value) {
                                    const bool upper = value.toBool();
                                    edit([upper](const StudioTextLayer &l) { return l.copyWith({.uppercase = upper}); });
                                });
    column->addSpacing(12);
    auto *third = controlRow();
    // The caption starts empty; refresh fills it with the percentage through m_sizeLabel, which
    // labelled sets here.
    third->addWidget(labelled(QString(), m_size, &m_sizeLabel), 3, Qt::AlignBottom);
    third->addWidget(labelled(QStringLiteral("Case"), m_case), 2, Qt::AlignBottom);
    column->addLayout(third);

    column->addSpacing(12);
    column->addWidget(studioText(QStringLiteral("Colours"), [](const StudioPalette &p) { return studioSans(600, p.inkSoft, 11.5); }, editor));
    column->addSpacing(5);
    m_textColour = new StudioColourButton(QStringLiteral("Text"), [edit](quint32 c) { edit([c](const StudioTextLayer &l) { return l.copyWith({.colour = c}); }); });
    m_badgeColour = new StudioColourButton(QStringLiteral("Badge"), [edit](quint32 c) { edit([c](const StudioTextLayer &l) { return l.copyWith({.badgeColour = c}); }); });
    // Edits the layer's accent, which serves as the panel's colour when the backdrop is a panel;
    // refresh then renames the button.
    m_shadeColour = new StudioColourButton(QStringLiteral("Shade"), [edit](quint32 c) { edit([c](const StudioTextLayer &l) { return l.copyWith({.accent = c}); }); });
    m_textColour->setObjectName(QStringLiteral("studio-colour-text"));
    auto *colours = controlRow();
    colours->setSpacing(8);
    colours->addWidget(m_textColour, 1);
    colours->addWidget(m_badgeColour, 1);
    colours->addWidget(m_shadeColour, 1);
    column->addLayout(colours);

    QList<StudioMenu::Entry> backdrops;
    for (const StudioTextBackdrop backdrop : allStudioTextBackdrops())
        backdrops << StudioMenu::Entry{QVariant(int(backdrop)), label(backdrop)};
    m_backdrop = new StudioMenu(backdrops, [edit](const QVariant &value) {
        const auto backdrop = StudioTextBackdrop(value.toInt());
        edit([backdrop](const StudioTextLayer &l) { return l.copyWith({.backdrop = backdrop}); });
    });
    m_panel = new StudioSlider(0.3, 1.0, 7, [edit](double o) { edit([o](const StudioTextLayer &l) { return l.copyWith({.panelOpacity = o}); }); });
    m_panelBox = labelled(QString(), m_panel, &m_panelLabel);
    column->addSpacing(12);
    auto *fifth = controlRow();
    fifth->addWidget(labelled(QStringLiteral("Backdrop"), m_backdrop), 1, Qt::AlignBottom);
    // The slot stays visible and holds its half of the row while refresh shows or hides the box
    // inside it.
    auto *panelSlot = new QWidget;
    auto *slotLayout = new QVBoxLayout(panelSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    slotLayout->addWidget(m_panelBox);
    QSizePolicy keep = panelSlot->sizePolicy();
    // Qt layouts normally give a hidden widget no room, so the row could change height as the
    // slider comes and goes. The flag must be set before setSizePolicy below, which copies the
    // policy.
    keep.setRetainSizeWhenHidden(true);
    m_panelBox->setSizePolicy(keep);
    fifth->addWidget(panelSlot, 1, Qt::AlignBottom);
    column->addLayout(fifth);

    QList<StudioMenu::Entry> ctas;
    // The label is both the value and the text of an entry, so the composer stores the wording
    // itself.
    for (const QString &cta : ctaLabels())
        ctas << StudioMenu::Entry{cta, cta};
    m_cta = new StudioMenu(ctas, [this](const QVariant &value) {
        const QString cta = value.toString();
        m_controller.update([cta](StudioComposerController &c) { c.cta = cta; });
    });
    column->addSpacing(12);
    column->addWidget(labelled(QStringLiteral("Platform button"), m_cta));
    column->addSpacing(6);
    column->addWidget(studioText(QStringLiteral("The platform draws this button under the ad, so it isn’t burned in. Drag the text on the stage; "
                                                "each ratio keeps its own spot, clear of Stories and Reels overlays."),
                                 [](const StudioPalette &p) { return studioSans(500, p.muted, 11.5, {.height = 1.45}); }, editor, 5));
    return editor;
}

// Copies the composer's state into the controls; it runs at construction, on every change of the
// composer and on a theme change.
void StudioTextOverlayPanel::refresh()
{
    const bool on = m_controller.copyOn;
    m_switch->setValue(on);
    m_hint->setVisible(!on);
    m_editor->setVisible(on);
    // While the overlay is off the hidden controls keep their old values; the refresh that finds
    // it on again brings them up to date.
    if (!on)
        return;
    const StudioTextLayer &layer = m_controller.layer();
    const auto keep = [](QLineEdit *field, const QString &text) {
        // Leaves the field being typed in alone: setText would move the cursor to the end and
        // clear the undo history, even for equal text.
        if (field->text() == text)
            return;
        // Without this, setText would emit textChanged and send the text back into editText in the
        // middle of a refresh.
        const QSignalBlocker block(field);
        field->setText(text);
        field->deselect();
    };
    keep(m_headline, layer.headline);
    keep(m_sub, layer.sub);
    keep(m_badge, layer.badge);
    // An empty value matches none of the int entries, so the menu acts as a command and doesn't
    // claim that the layer still has the layout last picked.
    m_layout->setValue(QVariant());
    m_align->setValue(int(layer.align));
    m_font->setValue(int(layer.font));
    m_weight->setValue(layer.weight);
    // The weight is still shown for a font with a single one, but it can't be changed; the layer's
    // value is left as it is.
    m_weight->setMenuEnabled(!isSingleWeight(layer.font));
    // Rounded, not truncated: as a double, 1.15 * 100 falls just below 115 and would otherwise
    // read 114%.
    const int percent = int(std::lround(layer.size * 100));
    m_sizeLabel->setText(QStringLiteral("Size · %1%").arg(percent));
    m_size->setValue(layer.size);
    m_case->setValue(layer.uppercase);
    // Worked out once per refresh and shared by the three colour buttons.
    const QList<quint32> brand = studio_colours::brandSwatches(m_controller.brandKit().colours);
    const bool panel = layer.backdrop == StudioTextBackdrop::panel;
    m_textColour->setState(QStringLiteral("Text"), layer.colour, brand);
    // Shows the fill the painter reports for this layer instead of reading badgeColour directly,
    // so the button agrees with the painter.
    m_badgeColour->setState(QStringLiteral("Badge"), StudioTextPainter::badgeFillOf(layer), brand);
    m_shadeColour->setState(panel ? QStringLiteral("Panel") : QStringLiteral("Shade"), layer.accent, brand);
    m_backdrop->setValue(int(layer.backdrop));
    // Only a panel backdrop has an opacity to set. Caption and slider below are updated even while
    // hidden, so they are right as soon as the box appears.
    m_panelBox->setVisible(panel);
    m_panelLabel->setText(QStringLiteral("Panel · %1%").arg(std::lround(layer.panelOpacity * 100)));
    m_panel->setValue(layer.panelOpacity);
    // A stored value outside the list is shown as the first label, but only in the menu: the
    // composer keeps its own value until the user picks an entry.
    m_cta->setValue(ctaLabels().contains(m_controller.cta) ? m_controller.cta : QStringLiteral("Shop now"));
}

// Returns what refresh last wrote, so the caption is still blank if the overlay has never been on.
QString StudioTextOverlayPanel::sizeLabel() const
{
    return m_sizeLabel->text();
}
