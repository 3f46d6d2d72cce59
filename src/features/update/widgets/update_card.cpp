/*
 * Shows the state of the update controller as a card and sends the user's clicks back to it. The
 * controller's changed signal leads to refresh(), which rewrites the texts, the change list, the
 * progress bar and the buttons from the controller, then asks the parent to place the card again.
 * The parent gets the height from heightForCardWidth(), which leaves out the shadow that
 * paintEvent() draws inside the widget's own margin. A click on the main button starts a coroutine
 * that awaits the install and emits installerStarted() if the card still exists and the installer
 * started.
 */
#include "src/features/update/widgets/update_card.h"

#include "src/design/brisko_button.h"
#include "src/design/brisko_type.h"
#include "src/design/icon_font.h"
#include "src/features/update/controllers/update_controller.h"
#include "src/features/update/services/update_messages.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/rolling_number.h"

#include <QCoroTask>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

constexpr int kPadding = 24;
constexpr qreal kRadius = 16;
constexpr int kChangesMaxHeight = 180;

// A free function with parameters taken by value, because the coroutine goes on after install()
// has returned. The card may be deleted during the await, for instance when the controller no
// longer prompts; the QPointer is then null and nothing is emitted. A false result needs no
// handling here, since refresh() shows the controller's error text.
QCoro::Task<> runInstall(QPointer<UpdateCard> card, UpdateController *controller)
{
    const bool started = co_await controller->installUpdate();
    if (card && started)
        emit card->installerStarted();
}

// A thin rule between sections of the card.
class Divider : public QWidget {
public:
    explicit Divider(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), CampaignPalette::of(this).softDivider()); }
};

// One change line: a small icon, then the text.
class ChangeRow : public QWidget {
public:
    ChangeRow(const QString &text, QWidget *parent) : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        m_icon = new QLabel(IconFont::glyph(QStringLiteral("check")), this);
        m_icon->setFont(IconFont::font(13));
        m_icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        m_icon->setFixedWidth(14);
        m_icon->setContentsMargins(0, 2, 0, 0);
        row->addWidget(m_icon, 0, Qt::AlignTop);
        m_text = new DsText(text, [this](const Theme &) {
            return BriskoType::sans(400, 13, {.color = CampaignPalette::of(this).ink(), .height = 1.4});
        }, this);
        m_text->setMaxLines(6);
        row->addWidget(m_text, 1);
        restyle();
    }
    // The label draws its glyph in the palette's WindowText colour, so the accent has to be
    // written there again after a theme change. Only the label's palette is set, not the row's, so
    // changeEvent() is not triggered again by this.
    void restyle()
    {
        QPalette palette = m_icon->palette();
        palette.setColor(QPalette::WindowText, CampaignPalette::of(this).accent());
        m_icon->setPalette(palette);
    }

protected:
    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            restyle();
    }

private:
    QLabel *m_icon;
    DsText *m_text;
};

} // namespace

UpdateCard::UpdateCard(UpdateController &controller, bool required, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_required(required)
{
    setObjectName(QStringLiteral("update-card"));
    setAttribute(Qt::WA_TranslucentBackground);
    const int margin = shadowMargin() + kPadding;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(14);

    // ink and muted build style functions for the texts. Weight and size are captured by value
    // because the style function outlives the call that made it; the colour is looked up through
    // the card on each run, so it follows the current palette.
    const auto ink = [this](int weight, qreal size) {
        return [this, weight, size](const Theme &) { return BriskoType::sans(weight, size, {.color = CampaignPalette::of(this).ink(), .height = 1.35}); };
    };
    const auto muted = [this](qreal size) {
        return [this, size](const Theme &) { return BriskoType::sans(400, size, {.color = CampaignPalette::of(this).muted(), .height = 1.4}); };
    };

    // Header: the mark, the title, and the running and latest versions.
    auto *header = new QHBoxLayout;
    header->setSpacing(14);
    header->addWidget(new BrandMark(36, false, this), 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    m_title = new DsText(QString(), ink(700, 17), this);
    m_versions = new DsText(QString(), [this](const Theme &) {
        return BriskoType::mono(11, {.color = CampaignPalette::of(this).muted()});
    }, this);
    titles->addWidget(m_title);
    titles->addWidget(m_versions);
    header->addLayout(titles, 1);
    column->addLayout(header);

    m_blocked = new DsText(QString(), ink(400, 13.5), this);
    m_blocked->setMaxLines(6);
    column->addWidget(m_blocked);

    // The change lines, between two rules, scrolling beyond 180 pixels.
    m_changesBox = new QWidget(this);
    auto *changesColumn = new QVBoxLayout(m_changesBox);
    changesColumn->setContentsMargins(0, 0, 0, 0);
    changesColumn->setSpacing(10);
    changesColumn->addWidget(new Divider(m_changesBox));
    m_changesScroll = new QScrollArea(m_changesBox);
    m_changesScroll->setObjectName(QStringLiteral("update-changes"));
    m_changesScroll->setFrameShape(QFrame::NoFrame);
    m_changesScroll->setWidgetResizable(true);
    m_changesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_changesScroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    m_changesLayout = new QVBoxLayout(list);
    m_changesLayout->setContentsMargins(0, 0, 0, 0);
    m_changesLayout->setSpacing(10);
    m_changesScroll->setWidget(list);
    list->setAutoFillBackground(false); // after setWidget, which turns it on: the card shows through
    changesColumn->addWidget(m_changesScroll);
    changesColumn->addWidget(new Divider(m_changesBox));
    column->addWidget(m_changesBox);

    m_explanation = new DsText(QString(), muted(12.5), this);
    m_explanation->setMaxLines(4);
    column->addWidget(m_explanation);

    m_error = new DsText(QString(), [this](const Theme &) {
        return BriskoType::sans(500, 12.5, {.color = CampaignPalette::of(this).err(), .height = 1.4});
    }, this);
    m_error->setObjectName(QStringLiteral("update-error"));
    m_error->setMaxLines(6);
    column->addWidget(m_error);

    m_progress = new UpdateProgressBar(this);
    column->addWidget(m_progress);

    // Footer: the browser's road on the left, the stage's button on the right.
    auto *footer = new QHBoxLayout;
    footer->setSpacing(12);
    m_manual = new BriskoButton(this, QStringLiteral("Download manually"), ButtonVariant::Ghost);
    connect(m_manual, &QAbstractButton::clicked, this, [this] { m_controller.openDownloadPage(); });
    m_hint = new DsText(QStringLiteral("Or get it from ") + update_messages::websiteDomain() + QStringLiteral("/download"),
                        muted(12), this);
    // With no minimum width and an ignored size hint, the website line takes just the space the
    // buttons leave and cannot force the card wider.
    m_hint->setMinimumWidth(0);
    m_hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_primary = new BriskoButton(this, QString(), ButtonVariant::Primary);
    m_primary->setObjectName(QStringLiteral("update-install"));
    connect(m_primary, &QAbstractButton::clicked, this, &UpdateCard::install);
    footer->addWidget(m_manual);
    footer->addWidget(m_hint, 1, Qt::AlignVCenter);
    footer->addWidget(m_primary, 0, Qt::AlignRight);
    column->addLayout(footer);

    // This comes last because refresh() touches the widgets created above. The direct call fills
    // the card at once, without waiting for the first change of the controller.
    connect(&m_controller, &UpdateController::changed, this, &UpdateCard::refresh);
    refresh();
}

// Turns release notes into plain lines: each is trimmed first, so an indented bullet is also found
// at the start, then loses one bullet sign and the spaces after it. "  • Faster start\r\n\r\n-
// Fixes" gives "Faster start" and "Fixes"; blank lines and lines with only a bullet are dropped.
QStringList UpdateCard::changeLines(const QString &notes)
{
    static const QRegularExpression bullet(QStringLiteral("^[-•*·]\\s*"));
    QStringList lines;
    for (QString line : notes.split(QRegularExpression(QStringLiteral("\\r\\n|\\r|\\n")))) {
        line = line.trimmed().remove(bullet);
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

QString UpdateCard::buttonLabel(const UpdateController &controller)
{
    switch (controller.stage()) {
    case InstallStage::idle:
        return controller.canInstallInPlace() ? QStringLiteral("Install and restart") : QStringLiteral("Download the update");
    case InstallStage::downloading:
        if (!controller.progress())
            return QStringLiteral("Downloading…");
        // The fraction is rounded to the nearest whole percent: 0.426 shows as 43%.
        return QStringLiteral("Downloading %1%").arg(std::lround(*controller.progress() * 100));
    case InstallStage::verifying:
        return QStringLiteral("Verifying…");
    case InstallStage::launching:
        return QStringLiteral("Installing…");
    case InstallStage::failed:
        break;
    }
    return QStringLiteral("Try again");
}

void UpdateCard::setRequired(bool required)
{
    // The gate calls this on every refresh of its own, so an unchanged value returns early and
    // spares a second pass over the card.
    if (m_required == required)
        return;
    m_required = required;
    refresh();
}

int UpdateCard::shadowMargin() const
{
    // Rounded up to whole pixels so that the outer edge of the shadow is not cut off by the
    // widget's border.
    return int(std::ceil(shadowExtent(CampaignPalette::of(this).lift())));
}

// Converts between the visible box and the whole widget. With a shadow margin of 30, a box 400
// wide is measured as a widget 460 wide; if the layout then needs 360 in height, the box gets 300.
// The caller adds the margin back when it sets the geometry.
int UpdateCard::heightForCardWidth(int boxWidth) const
{
    // The layout's margins hold the shadow as well as the padding; the box is without the shadow.
    const int full = boxWidth + 2 * shadowMargin();
    return layout()->totalHeightForWidth(full) - 2 * shadowMargin();
}

QWidget *UpdateCard::changeList() const
{
    return m_changesScroll->widget();
}

void UpdateCard::refresh()
{
    const UpdateController &c = m_controller;
    const std::optional<AppRelease> &release = c.release();
    const QString latest = release ? release->latestVersion : QString();
    const QString running = c.appVersion().value_or(QString());

    m_title->setText(m_required ? QStringLiteral("Update required") : QStringLiteral("Update to ") + latest);
    m_versions->setVisible(!running.isEmpty() && !latest.isEmpty());
    m_versions->setText(running + QStringLiteral(" → ") + latest);
    m_blocked->setVisible(m_required);
    m_blocked->setText(QStringLiteral("Version ") + running
                       + QStringLiteral(" of Brisko is no longer supported. Install the update to keep working — your "
                                        "clients, campaigns and chats are all saved."));

    const QStringList lines = release && release->notes ? changeLines(*release->notes) : QStringList();
    // refresh() also runs as the download moves on. Comparing with the lines already shown keeps
    // the rows, and with them the list's scroll position, until the notes really differ.
    if (lines != m_shownChanges)
        rebuildChanges(lines);
    m_changesBox->setVisible(!lines.isEmpty());

    const bool inPlace = c.canInstallInPlace();
    m_explanation->setText(inPlace ? QStringLiteral("Brisko closes to install and reopens on its own.")
                                   : QStringLiteral("The download opens in your browser. Install it, then reopen Brisko."));
    m_error->setVisible(c.error().has_value());
    m_error->setText(c.error().value_or(QString()));

    m_progress->setVisible(c.stage() == InstallStage::downloading);
    m_progress->setFraction(c.progress());

    // The manual download is offered only after an in-place install has failed; at other times the
    // website hint takes its place in the footer. Without in-place install the main button itself
    // is labelled as the download.
    const bool manual = inPlace && c.stage() == InstallStage::failed;
    m_manual->setVisible(manual);
    m_hint->setVisible(!manual);
    m_primary->setText(buttonLabel(c));
    // Disabled while an install runs, so a second click cannot start another one.
    m_primary->setEnabled(!c.installing());
    updateGeometry();
    // The gate answers this event with relayout(). Posting matters: the first refresh() runs
    // inside the constructor, before the gate has stored its pointer to the card, and an event
    // sent at once would find no card to place.
    if (parentWidget())
        QCoreApplication::postEvent(parentWidget(), new QEvent(QEvent::LayoutRequest));
}

void UpdateCard::rebuildChanges(const QStringList &lines)
{
    m_shownChanges = lines;
    // takeAt() hands over the layout item but does not delete its widget, so both are deleted
    // here. The stretch at the end has no widget, and deleting its null pointer does nothing.
    while (QLayoutItem *item = m_changesLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString &line : lines)
        m_changesLayout->addWidget(new ChangeRow(line, m_changesLayout->parentWidget()));
    // The loop above removed the old stretch as well. It takes up spare height below the rows, so
    // they stay together at the top.
    m_changesLayout->addStretch(1);
    fitChanges();
}

// The list is as tall as its lines at the card's width, up to 180 pixels; beyond, it scrolls.
void UpdateCard::fitChanges()
{
    const int width = contentsRect().width();
    if (width <= 0)
        return;
    const int natural = m_changesLayout->totalHeightForWidth(width);
    const int height = std::min(natural, kChangesMaxHeight);
    // A natural height of 130 is used as it is, while 240 becomes 180 and scrolls. The minimum is
    // compared too, because the current height may match by chance before it has been fixed.
    // Skipping equal values avoids needless layout work, as this also runs on each resize.
    if (m_changesScroll->height() != height || m_changesScroll->minimumHeight() != height)
        m_changesScroll->setFixedHeight(height);
}

void UpdateCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width changes where the lines wrap, and so the height the list needs.
    fitChanges();
}

void UpdateCard::install()
{
    runInstall(QPointer<UpdateCard>(this), &m_controller);
}

void UpdateCard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void UpdateCard::restyle()
{
    // A repaint is enough for the card itself, because paintEvent() reads the palette afresh each
    // time.
    update();
}

void UpdateCard::paintEvent(QPaintEvent *)
{
    //  ┌ shadow margin ─────────────────────┐
    //  │  ╭ box: radius 16, 1 px border ╮   │
    //  │  │  24 px padding, content     │   │
    //  │  ╰─────────────────────────────╯   │
    //  └────────────────────────────────────┘
    const CampaignPalette palette = CampaignPalette::of(this);
    const int m = shadowMargin();
    const QRectF box = QRectF(rect()).adjusted(m, m, -m, -m);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The shadows go first so that the surface covers whatever part of them falls under the box.
    paintBoxShadows(p, box, kRadius, palette.lift());
    QPainterPath path;
    // The half-pixel inset centres the 1 px pen on the pixel row, so the border comes out sharp
    // and stays within the box.
    path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    p.fillPath(path, palette.surface());
    p.setPen(QPen(palette.hairline(), 1));
    p.drawPath(path);
}

UpdateProgressBar::UpdateProgressBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("update-progress"));
    setFixedHeight(4);
    m_run = new QVariantAnimation(this);
    m_run->setStartValue(0.0);
    m_run->setEndValue(1.0);
    m_run->setDuration(1200);
    // Loops without end while the download's size is unknown; setFraction() and hideEvent() are
    // what stop it.
    m_run->setLoopCount(-1);
    connect(m_run, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

// A known fraction is limited to 0 to 1, so 1.2 fills the bar exactly, and it stops the animation.
// An empty one starts the moving stripe, but only on a visible bar; for a hidden bar showEvent()
// starts it later.
void UpdateProgressBar::setFraction(std::optional<double> fraction)
{
    if (fraction)
        fraction = std::clamp(*fraction, 0.0, 1.0);
    m_fraction = fraction;
    if (m_fraction)
        m_run->stop();
    else if (isVisible() && m_run->state() != QAbstractAnimation::Running)
        m_run->start();
    update();
}

void UpdateProgressBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_fraction)
        m_run->start();
}

void UpdateProgressBar::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // An unseen bar needs no timer ticks. m_fraction is kept, so showEvent() can tell whether the
    // stripe has to run again.
    m_run->stop();
}

void UpdateProgressBar::paintEvent(QPaintEvent *)
{
    const CampaignPalette palette = CampaignPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = rect();
    const qreal r = track.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(palette.track());
    p.drawRoundedRect(track, r, r);
    QRectF fill = track;
    if (m_fraction) {
        fill.setWidth(track.width() * *m_fraction);
    } else {
        // A stripe of a third of the track running from left to right.
        const qreal t = m_run->currentValue().toReal();
        const qreal stripe = track.width() / 3;
        // The stripe starts just left of the track and ends just right of it, so the jump at each
        // loop is not seen. On a track 300 wide the stripe is 100: t = 0 puts it at -100, t = 0.5
        // at 100 and t = 1 at 300. Clipping to the track cuts what sticks out, so at t = 0.1 only
        // 0 to 40 is drawn.
        fill = QRectF(track.left() - stripe + t * (track.width() + stripe), track.top(), stripe, track.height())
                   .intersected(track);
    }
    p.setBrush(palette.accent());
    p.drawRoundedRect(fill, r, r);
}
