/*
 * Builds the form for one ad creative and writes the user's edits straight into the draft that
 * draft() returns. rebuild() discards the whole body and makes it again from the draft and a few
 * members, so whatever must outlive a rebuild is kept in one of those and not in a widget. Text
 * fields update only themselves while typing; a change of format, file or destination mode
 * rebuilds and then reports through changed(). File picking and destination loading are
 * coroutines, which look again at the composer and the draft after each wait, as either may be
 * gone by then. The rules on limits, labels and allowed formats are plain functions that need no
 * widget.
 */
#include "src/features/campaigns/screens/creative_composer.h"

#include "cloud/value_limits.h"
#include "src/widgets/ds/text_limits.h"

#include "src/core/async/decode_pool.h"
#include "src/core/net/safe_url.h"
#include "src/design/brisko_button.h"
#include "src/design/brisko_type.h"
#include "src/design/theme/app_theme.h"
#include "src/features/campaigns/models/campaign_vocab.h"
#include "src/features/campaigns/models/creative_specs.h"
#include "src/features/campaigns/services/creative_service.h"
#include "src/widgets/ds/brisko_select.h"
#include "src/widgets/ds/brisko_text_field.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/focus_handover.h"
#include "src/widgets/shell/busy_spinner.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent/QtConcurrentRun>
#include <QVBoxLayout>

namespace {

// A field whose value goes to the ad platform, stopping at its limit.
BriskoTextField *limited(BriskoTextField *field, qsizetype maxLength)
{
    // Returns the same field it was given, so the call can wrap a constructor inside addWidget().
    text_limits::limit(field->editor(), maxLength);
    return field;
}

// Separates whole facts. Its two spaces on each side set it apart from the tighter dot between the
// ratios in specFacts().
const QString kFactJoin = QStringLiteral("  ·  ");
// Handed to the decoder as its cap on picture size. A 6000 × 4000 photo has 24,000,000 pixels and
// stays under it.
constexpr qint64 kPreviewMaxPixels = 40'000'000;
constexpr int kPreviewSide = 96; // twice the thumbnail's side
// The upper ends of the two Google text lists. They switch off the add buttons in buildCopy(); the
// lower ends, 3 and 2, come from ensureRsaControllers().
constexpr int kMaxHeadlines = 15;
constexpr int kMaxDescriptions = 4;

// Chooses a banner's colour and, when no icon is named, its icon: a triangle for error and
// warning, an info sign for info.
enum class Tone { error, warning, info };

// A rounded box tinted with the tone's colour, its icon and the text in that colour.
class ToneBanner : public QWidget {
public:
    ToneBanner(Tone tone, const QString &text, QWidget *parent, QString icon = {})
        : QWidget(parent)
        , m_tone(tone)
        , m_icon(icon.isEmpty() ? (tone == Tone::info ? QStringLiteral("info") : QStringLiteral("triangle-alert")) : icon)
    {
        auto *row = new QHBoxLayout(this);
        // The left margin of 36 keeps the text clear of the icon, which paintEvent() draws by hand
        // from x = 10 to x = 28. Change the two together.
        row->setContentsMargins(36, 9, 12, 9);
        // The style is a function of the theme and not a fixed colour, so the text takes its
        // colour from the same color() as the fill and the icon.
        m_text = new DsText(text, [this](const Theme &t) { return t.text.bodySmall.withColor(color(t)); }, this);
        m_text->setMaxLines(12);
        row->addWidget(m_text);
        ds::repaintOnThemeChange(this);
    }
    QString text() const { return m_text->text(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &t = ds::theme(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = color(t);
        // The fill is the text's own colour at 8 percent opacity, which keeps the text readable on
        // top of it.
        fill.setAlphaF(0.08);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        // The icon's box starts at y = 9, the same as the layout's top margin, so it stays beside
        // the first line when the text wraps.
        ds::drawIcon(p, QRectF(10, 9, 18, 18), m_icon, 15, color(t));
    }

private:
    QColor color(const Theme &t) const
    {
        switch (m_tone) {
        case Tone::error: return t.scheme.error;
        // A theme may leave the tertiary colour unset; the secondary one then stands in, so that a
        // warning is not painted with an invalid colour.
        case Tone::warning: return t.scheme.tertiary.isValid() ? t.scheme.tertiary : t.scheme.secondary;
        case Tone::info: return t.scheme.primary;
        }
        // Reached only by a value outside the enum, as the three tones return above. It gives the
        // function a result on that path too.
        return t.scheme.primary;
    }
    Tone m_tone;
    QString m_icon;
    DsText *m_text;
};

// A box with a 1 px border and rounded corners.
class FramedBox : public QWidget {
public:
    explicit FramedBox(QWidget *parent) : QWidget(parent) { ds::repaintOnThemeChange(this); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &t = ds::theme(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.colors.hairline, 1));
        p.setBrush(Qt::NoBrush);
        // A 1 px pen is centred on its path, so the rectangle is drawn in by half a pixel on each
        // side. In a box 100 px wide the path runs from 0.5 to 99.5 and the stroke covers 0 to
        // 100; without the inset its outer half would be cut off.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

// A small picture of the picked file: the image drawn from memory, else a glyph tile.
class Thumbnail : public QWidget {
public:
    Thumbnail(const QString &glyph, QWidget *parent) : QWidget(parent), m_glyph(glyph)
    {
        // kPreviewSide is set to twice this side, so a change of size here needs one there.
        setFixedSize(48, 48);
        ds::repaintOnThemeChange(this);
    }
    // A null image is allowed and leaves the glyph tile in place, which is how a picture that
    // could not be decoded is shown.
    void setImage(const QImage &image)
    {
        m_image = image;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &t = ds::theme(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        if (!m_image.isNull()) {
            p.setClipPath(clip);
            // Fills the square and crops what stands out, evenly on both sides. A 144 × 96 preview
            // scales to 72 × 48 in the 48 px square, so x is (48 - 72) / 2 = -12 and 12 px are
            // lost on the left and on the right. The clip path set above rounds the corners.
            const QSize scaled = m_image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRect(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled), m_image);
            return;
        }
        p.fillPath(clip, t.colors.softFill);
        ds::drawIcon(p, QRectF(rect()), m_glyph, 20, t.colors.mutedText);
    }

private:
    QString m_glyph;
    QImage m_image;
};

// A preview of a picked image, decoded on a worker thread under the pixel cap. A large picture is
// decoded straight at about twice the preview's size (a JPEG decoder scales while it decodes): a
// 24-megapixel photo decoded in full would take about 100 MB and most of a second.
QCoro::Task<QImage> decodePreview(QByteArray bytes)
{
    // The bytes are moved into the job, so the worker owns what it reads and does not depend on
    // the composer or the draft, both of which may change while it runs.
    QFuture<QImage> future = QtConcurrent::run(&decodePool(), [bytes = std::move(bytes)] {
        // Asks for 192 × 192, twice the 96 px result, so that the smooth scaling below still has
        // detail to work with. A failed decode ends as a null image, not as an exception.
        const safe_url::ImageFetchResult decoded =
            safe_url::decodeImage(bytes, kPreviewMaxPixels, QSize(2 * kPreviewSide, 2 * kPreviewSide));
        if (!decoded.ok())
            return QImage();
        // Palette and one-bit images are drawn from a true-colour copy.
        return decoded.image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
            .scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    });
    // Waits for the worker without blocking the interface; the caller resumes with the finished
    // image.
    co_return co_await future;
}

// The format is looked up in lower case. One that the spec does not know is shown as it is
// written, so a label is never missing for want of an entry.
QString formatLabel(const PlatformCreativeSpec &spec, const QString &format)
{
    const CreativeFormatSpec *f = spec.format(format.toLower());
    return f ? f->label : format;
}

// Returns a pointer into the spec's own list, valid only as long as that list is. Null means that
// the platform has no such text, and buildCopy() then leaves the field out.
const TextLimit *limitOf(const PlatformCreativeSpec &spec, const QString &key)
{
    for (const TextLimit &limit : spec.textLimits) {
        if (limit.key == key)
            return &limit;
    }
    return nullptr;
}

// One of these four fields is enough to give the form its destination section; a spec with none of
// them gets no section at all.
bool needsDestination(const PlatformCreativeSpec &spec)
{
    for (const QString &field : spec.destinationFields) {
        if (field == QLatin1String("pageId") || field == QLatin1String("boardId") || field == QLatin1String("organizationUrn")
            || field == QLatin1String("identityId"))
            return true;
    }
    return false;
}

QString manualHint(AdPlatform platform)
{
    switch (platform) {
    case AdPlatform::meta: return QStringLiteral("Facebook Page ID — Page → Settings → About → Page ID");
    case AdPlatform::pinterest: return QStringLiteral("Board ID — open the board; it is the number in the URL");
    case AdPlatform::linkedin: return QStringLiteral("urn:li:organization:… — from your Company Page admin URL");
    case AdPlatform::tiktok: return QStringLiteral("Identity ID — TikTok Ads Manager → Assets → Identities");
    default: return QStringLiteral("ID");
    }
}

// Text of spaces alone counts as nothing: "  123 " gives "123", while "   " gives no value. The
// draft can thus tell an ID that was not entered from one that was.
std::optional<QString> trimmedOrNone(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

// The layout is installed on the box by its constructor, and the box owns it from then on; callers
// only add to it.
QVBoxLayout *column(QWidget *box, int spacing = 8)
{
    auto *c = new QVBoxLayout(box);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(spacing);
    return c;
}

BriskoButton *textButton(const QString &text, QWidget *parent)
{
    return new BriskoButton(parent, text, ButtonVariant::Ghost);
}

} // namespace

// ---- rules ---------------------------------------------------------------------------------------

LimitedFieldText LimitedFieldText::of(const QString &text, const TextLimit &limit)
{
    LimitedFieldText result;
    result.counter = QString::number(text.size()) + QStringLiteral(" / ") + QString::number(limit.max);
    // The minimum is checked first, and not for an empty field, which has simply not been filled
    // in yet. With a minimum of 5, a recommended 30 and a maximum of 90, 3 characters give the
    // minimum message, 31 give the truncation note with "31 / 90", and none give "0 / 90" without
    // a message. Passing the maximum has no message here, because the fields cut the text there.
    if (limit.min && !text.isEmpty() && text.size() < *limit.min)
        result.error = limit.label + QStringLiteral(" must be at least ") + QString::number(*limit.min) + QStringLiteral(" characters.");
    else if (text.size() > limit.recommended)
        result.error = QStringLiteral("Truncated in-feed past ") + QString::number(limit.recommended) + QStringLiteral(" characters.");
    return result;
}

// Names the destination until a load has brought the service's own label, and whenever a load has
// failed.
QString defaultDestinationLabel(AdPlatform platform)
{
    switch (platform) {
    case AdPlatform::meta: return QStringLiteral("Facebook Page");
    case AdPlatform::pinterest: return QStringLiteral("Board");
    case AdPlatform::linkedin: return QStringLiteral("Company Page");
    case AdPlatform::tiktok: return QStringLiteral("Identity");
    default: return QStringLiteral("Destination");
    }
}

QString emptyDestinationsSentence(AdPlatform platform, const CreativeDestinations &destinations, const QString &label)
{
    // The cases run from the most exact cause to the vaguest, and the first that fits wins.
    // TikTok's refusal to list accounts therefore comes before the missing scopes, and the general
    // sentence at the end is left for replies that give no cause.
    if (platform == AdPlatform::tiktok && destinations.listNotPermitted())
        return QStringLiteral(
            "TikTok ads must now be posted by a real TikTok account — custom identities are retired. TikTok didn’t let Brisko "
            "read this ad account’s TikTok accounts. If permissions changed recently, disconnect and reconnect TikTok under "
            "Integrations — TikTok only applies them to a new connection. Or enter the account’s identity ID (TikTok Ads "
            "Manager → Assets → Identities).");
    // The parameter label hides the function of that name, hence the :: in front of the call. The
    // scopes are joined with commas, and the sentence says "it" for one and "them" for more.
    if (!destinations.missingScopes.isEmpty())
        return QStringLiteral("This ") + ::label(platform) + QStringLiteral(" connection is missing ")
            + destinations.missingScopes.join(QStringLiteral(", ")) + QStringLiteral(". Disconnect and reconnect it under Integrations to grant ")
            + (destinations.missingScopes.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"))
            + QStringLiteral(", or paste the ID below.");
    if (destinations.reason == QStringLiteral("none_available"))
        return QStringLiteral("This ") + ::label(platform) + QStringLiteral(" account administers no ") + label
            + QStringLiteral(". Create one, or paste an ID below.");
    return QStringLiteral("No ") + label + QStringLiteral(" was returned for this connection — usually a missing permission. Reconnect ")
        + ::label(platform) + QStringLiteral(" under Integrations, or paste the ID below.");
}

// Adds a fact only where the format has a value for it, so a format with none gives an empty text.
// With just the ratios 1:1 and 4:5 and the extensions jpg and png, the result is "Ratios 1:1 · 4:5
// ·  .jpg .png".
QString specFacts(const CreativeFormatSpec &format)
{
    QStringList facts;
    if (format.rendition)
        facts << QStringLiteral("Best: ") + format.rendition->label();
    if (!format.ratios.isEmpty())
        facts << QStringLiteral("Ratios ") + format.ratios.join(QStringLiteral(" · "));
    if (format.maxBytes)
        facts << QStringLiteral("Max ") + CreativeSpecs::humanBytes(*format.maxBytes);
    // A range needs both ends; with just one of them known, the duration is left out.
    if (format.minDurationMs && format.maxDurationMs)
        facts << CreativeSpecs::humanDuration(*format.minDurationMs) + QStringLiteral("–") + CreativeSpecs::humanDuration(*format.maxDurationMs);
    QStringList extensions;
    for (const QString &extension : format.extensions())
        extensions << u'.' + extension;
    if (!extensions.isEmpty())
        facts << extensions.join(u' ');
    return facts.join(kFactJoin);
}

bool CreativeComposer::ensureFormatIsAllowed(AdCreativeDraft &draft, const std::optional<QString> &objective)
{
    // With no known list for the platform and objective there is nothing to hold the format
    // against, so the draft stays as it is. If image and video are allowed and the draft says
    // text, it becomes image, the first in the list, and the result is true. The caller must then
    // rebuild, as this function touches no widget.
    const QStringList allowed = CreativeSpecs::allowedFormats(draft.platform, objective.value_or(QString())).value_or(QStringList());
    if (allowed.isEmpty() || allowed.contains(draft.format))
        return false;
    draft.format = allowed.first();
    // The media goes with the format it was chosen for, and so does where it came from.
    draft.dropFile();
    return true;
}

// ---- the composer --------------------------------------------------------------------------------

CreativeComposer::CreativeComposer(CreativeComposerOptions options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    m_column = column(this, 0);
    if (AdCreativeDraft *d = draft()) {
        // The platform is kept apart from the draft, so that rebuild() can still name it when
        // draft() returns null.
        m_platform = d->platform;
        m_headlineTexts = d->headlines;
        m_descriptionTexts = d->descriptions;
        // The lists must be copied from the draft before this call, which pads them with empty
        // rows up to the number the form shows.
        ensureRsaControllers();
        // This comes before the first build, because the build looks up the media section by the
        // draft's format.
        ensureFormatIsAllowed(*d, m_options.objective);
    }
    rebuild();
    loadDestinations();
}

CreativeComposer::~CreativeComposer() = default;

void CreativeComposer::setArguments(const std::optional<QString> &objective, const std::optional<QString> &accountId)
{
    // Both comparisons must be made before the options are overwritten below; afterwards they
    // would find no difference. Destinations are asked for by account and not by objective, so a
    // new account is what starts another load.
    const bool accountChanged = accountId != m_options.accountId;
    const bool objectiveChanged = objective != m_options.objective;
    m_options.objective = objective;
    m_options.accountId = accountId;
    if (accountChanged) {
        if (AdCreativeDraft *d = draft())
            ensureFormatIsAllowed(*d, objective);
        loadDestinations();
    }
    if (accountChanged || objectiveChanged)
        rebuild();
}

// An empty list stands both for no draft and for no known formats. buildFormats() then shows no
// format section.
QStringList CreativeComposer::formatChoices() const
{
    const AdCreativeDraft *d = draft();
    return d ? CreativeSpecs::allowedFormats(d->platform, m_options.objective.value_or(QString())).value_or(QStringList()) : QStringList();
}

// Tells the owner that the draft has changed. Call it after the draft has been written, because
// the callback carries no data and the owner has to read the draft for itself.
void CreativeComposer::changed()
{
    if (m_options.onChanged)
        m_options.onChanged();
}

void CreativeComposer::chooseFormat(const QString &format)
{
    AdCreativeDraft *d = draft();
    // A click on the chip already chosen must end here, or it would drop the file for nothing.
    if (!d || d->format == format)
        return;
    d->format = format;
    // A file of the old format cannot stand for the new one, nor can where it came from.
    d->dropFile();
    // The message was about a file of the old format, which has just been dropped.
    m_mediaError.reset();
    rebuild();
    changed();
}

void CreativeComposer::removeFile()
{
    AdCreativeDraft *d = draft();
    if (!d)
        return;
    d->dropFile();
    rebuild();
    changed();
}

void CreativeComposer::pickFile()
{
    // A plain slot for the clicked signal. The returned task is let go, and the coroutine runs on
    // to its end by itself.
    runPickFile();
}

void CreativeComposer::pickFromLibrary()
{
    runPickFromLibrary();
}

QCoro::Task<> CreativeComposer::runPickFile()
{
    // The composer may be deleted while the picker is open. The guarded pointer lives in the
    // coroutine's own frame, so it can be asked after the wait without touching this.
    QPointer self(this);
    AdCreativeDraft *d = draft();
    if (!d || !m_options.service)
        co_return;
    // Clears the last message before the picker opens, so it does not stand beside a new attempt.
    // It stays cleared if the user picks nothing.
    m_mediaError.reset();
    rebuild();
    std::optional<PickedCreative> picked;
    // A failure is kept as text and dealt with after the try block, because the check that the
    // composer still exists has to come before any member is written.
    std::optional<QString> failure;
    try {
        auto call = m_options.service->pick(d->format, m_options.objective.value_or(QString()), d->platform);
        picked = co_await std::move(call);
    } catch (const CreativeException &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    // Fetched again, since the pointer from before the wait may no longer be the current draft.
    d = draft();
    if (!d)
        co_return;
    // A failed pick shows its message and leaves the draft's present file alone.
    if (failure) {
        m_mediaError = failure;
        rebuild();
        co_return;
    }
    // Nothing was picked, which is no error: the draft keeps the file it had, and the owner is not
    // told of a change.
    if (!picked)
        co_return;
    d->replaceFile(std::move(*picked));
    // This file does not come from the library, so a source left from an earlier library pick must
    // not stay attached to it.
    d->studioSource.reset();
    rebuild();
    changed();
}

QCoro::Task<> CreativeComposer::runPickFromLibrary()
{
    QPointer self(this);
    CreativeLibrary *library = creativeLibraryOf(m_options.library);
    AdCreativeDraft *d = draft();
    if (!library || !d)
        co_return;
    m_mediaError.reset();
    rebuild();
    auto call = library->pick(this, d->format, d->platform, m_options.projectId);
    const std::optional<CreativeLibrary::Picked> picked = co_await std::move(call);
    if (!self || !picked)
        co_return;
    d = draft();
    if (!d)
        co_return;
    // The check does not hold the file back. It goes into the draft even with errors, and those
    // are shown below it as one banner, a line for each. The warnings are worked out again in
    // buildMedia().
    const CreativeValidation validation = picked->file.validate(d->platform, m_options.objective.value_or(QString()));
    d->replaceFile(picked->file);
    d->studioSource = picked->source;
    // The library's headline only fills a gap. Anything the user has written stays, while a
    // headline of nothing but spaces counts as empty.
    if (d->headline.trimmed().isEmpty() && !picked->source.headline.trimmed().isEmpty())
        d->headline = picked->source.headline;
    if (!validation.errors.isEmpty())
        m_mediaError = validation.errors.join(u'\n');
    rebuild();
    changed();
}

void CreativeComposer::enterDestinationManually()
{
    // Stays set through later rebuilds, so the ID field does not turn back into the list.
    // retryDestinations() clears it.
    m_manualDestination = true;
    rebuild();
}

void CreativeComposer::retryDestinations()
{
    // Cleared before the load, so that a list that arrives is shown as a list. If the load fails,
    // loadDestinations() sets it again.
    m_manualDestination = false;
    loadDestinations();
}

QCoro::Task<> CreativeComposer::loadDestinations()
{
    QPointer self(this);
    // Numbers the loads so that only the newest may write its result. If load 1 is waiting when
    // the account changes, load 2 raises the counter to 2; the reply to load 1 then finds 1
    // against 2 and is dropped. The count goes up before the early return below, so that path also
    // retires a load still under way.
    const int request = ++m_loadSeq;
    // Google ads here have no publishing destination, and without a service there is no one to
    // ask. The result is an empty list, not an error.
    if (m_platform == AdPlatform::google || !m_options.service) {
        m_destinations = {};
        m_loadingDestinations = false;
        rebuild();
        co_return;
    }
    m_loadingDestinations = true;
    m_destinationError.reset();
    // Shows the spinner before the wait begins; buildDestination() reads the flag set above.
    rebuild();
    CreativeDestinations loaded;
    std::optional<QString> failure;
    try {
        auto call = m_options.service->destinations(m_options.accountId, m_platform, m_options.projectId);
        loaded = co_await std::move(call);
    } catch (const CreativeException &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self || request != m_loadSeq)
        co_return; // gone, or the account changed and a newer load runs
    m_loadingDestinations = false;
    // With no list to choose from, the form falls back to typing the ID, and the message stands
    // above that field.
    if (failure) {
        m_destinationError = failure;
        m_manualDestination = true;
    } else {
        m_destinations = loaded;
        AdCreativeDraft *d = draft();
        // A single destination leaves nothing to choose, so its ID is filled in. An ID already in
        // the draft is kept, even if it differs.
        if (d && !d->destinationId && loaded.destinations.size() == 1)
            d->destinationId = loaded.destinations.first().id;
    }
    rebuild();
}

void CreativeComposer::ensureRsaControllers()
{
    // Pads with empty rows up to the 3 headlines and 2 descriptions that Google asks for, and
    // never shortens a list. One headline gains two empty rows, while five stay five.
    while (m_headlineTexts.size() < 3)
        m_headlineTexts << QString();
    while (m_descriptionTexts.size() < 2)
        m_descriptionTexts << QString();
}

void CreativeComposer::rebuild()
{
    // The keyboard in what is made again here goes on to its like in the new build.
    focus_handover::Handover handover(this);
    // Rebuilt on a change of format, media, destinations or mode; typing only updates its field.
    if (m_body) {
        // The old body is not deleted at once, because rebuild() is often called from a signal or
        // callback of a widget inside it, which is still running. It is hidden straight away so
        // that it does not show next to the new one until the event loop removes it.
        m_body->hide();
        m_body->deleteLater();
    }
    auto *body = new QWidget(this);
    // Set before the sections are built, because the build functions take m_body as the parent of
    // what they make.
    m_body = body;
    QVBoxLayout *c = column(body, 12);
    const AdCreativeDraft *d = draft();
    const PlatformCreativeSpec *spec = d ? CreativeSpecs::of(d->platform) : nullptr;
    // Covers both a missing draft and a platform without a spec. The build functions called below
    // use the draft and the spec without a check, so they must not be called before this test has
    // passed.
    if (!spec) {
        c->addWidget(new ToneBanner(Tone::info, QStringLiteral("Brisko cannot build ") + label(m_platform) + QStringLiteral(" creative."),
                                    body));
        m_column->addWidget(body);
        return;
    }
    if (QWidget *formats = buildFormats())
        c->addWidget(formats);
    if (QWidget *media = buildMedia())
        c->addWidget(media);
    if (needsDestination(*spec))
        c->addWidget(buildDestination());
    c->addWidget(buildCopy());
    m_column->addWidget(body);
}

QWidget *CreativeComposer::buildFormats()
{
    const AdCreativeDraft *d = draft();
    const PlatformCreativeSpec *spec = CreativeSpecs::of(d->platform);
    const QStringList allowed = formatChoices();
    if (allowed.isEmpty())
        return nullptr;
    // A choice of one is told in a sentence and not shown as a chip. If the format carries a
    // reason the sentence ends in "only."; otherwise the objective is named as the cause.
    if (allowed.size() == 1) {
        const CreativeFormatSpec *only = spec->format(allowed.first().toLower());
        const bool blocked = only && only->reason;
        return new ToneBanner(Tone::info, spec->label + QStringLiteral(" accepts ") + formatLabel(*spec, allowed.first()).toLower()
                                              + (blocked ? QStringLiteral(" only.") : QStringLiteral(" only for this objective.")),
                              m_body);
    }
    auto *row = new QWidget(m_body);
    auto *chips = new QHBoxLayout(row);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(6);
    for (const QString &format : allowed) {
        auto *chip = new BriskoButton(row, formatLabel(*spec, format),
                                      format == d->format ? ButtonVariant::Primary : ButtonVariant::Secondary);
        // The format is captured by value, since the click comes long after the loop variable is
        // gone. The click rebuilds the form, which is what moves the highlight to the new chip.
        connect(chip, &QAbstractButton::clicked, this, [this, format] { chooseFormat(format); });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    return row;
}

QWidget *CreativeComposer::buildMedia()
{
    const AdCreativeDraft *d = draft();
    const PlatformCreativeSpec *spec = CreativeSpecs::of(d->platform);
    const CreativeFormatSpec *format = spec->format(d->format.toLower());
    // The draft's format is not in the spec, so nothing can be said about its media; rebuild()
    // skips a null section. The rest of the function has three cases: a file to upload, a YouTube
    // reference, or no media.
    if (!format)
        return nullptr;
    auto *box = new QWidget(m_body);
    QVBoxLayout *c = column(box, 10);
    const QString formatName = formatLabel(*spec, d->format);
    if (format->uploadable) {
        // The spec card: what the platform takes in this format.
        auto *card = new QWidget(box);
        QVBoxLayout *cc = column(card, 3);
        cc->addWidget(new DsText(spec->label + u' ' + formatName.toLower(),
                                 [](const Theme &t) { return BriskoType::sans(700, 13, {.color = t.colors.ink}); }, card));
        auto *facts = new DsText(specFacts(*format), [](const Theme &t) { return t.text.bodySmall.withColor(t.colors.mutedText); }, card);
        facts->setMaxLines(3);
        cc->addWidget(facts);
        if (format->note) {
            auto *note = new DsText(*format->note, [](const Theme &t) { return t.text.bodySmall.withColor(t.colors.mutedText); }, card);
            note->setMaxLines(3);
            cc->addWidget(note);
        }
        c->addWidget(card);
        if (!d->file) {
            auto *buttons = new QHBoxLayout;
            buttons->setSpacing(8);
            auto *choose = new BriskoButton(box, QStringLiteral("Choose ") + formatName.toLower() + QStringLiteral("…"),
                                            ButtonVariant::Secondary);
            choose->setIconName(d->format == QLatin1String("video") ? QStringLiteral("video") : QStringLiteral("image"));
            choose->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            connect(choose, &QAbstractButton::clicked, this, &CreativeComposer::pickFile);
            buttons->addWidget(choose, 1);
            // The second button appears only if the options hold a usable library; otherwise the
            // first takes the full width.
            if (creativeLibraryOf(m_options.library)) {
                auto *studio = new BriskoButton(box, QStringLiteral("From Studio"), ButtonVariant::Secondary);
                studio->setIconName(QStringLiteral("sparkles"));
                studio->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
                connect(studio, &QAbstractButton::clicked, this, &CreativeComposer::pickFromLibrary);
                buttons->addWidget(studio, 1);
            }
            c->addLayout(buttons);
        } else {
            const PickedCreative &file = *d->file;
            auto *preview = new FramedBox(box);
            preview->setObjectName(QStringLiteral("creative-file-preview"));
            auto *row = new QHBoxLayout(preview);
            row->setContentsMargins(10, 10, 6, 10);
            row->setSpacing(12);
            auto *thumb = new Thumbnail(file.isVideo() ? QStringLiteral("video") : QStringLiteral("image"), preview);
            row->addWidget(thumb);
            if (file.isImage()) {
                // A rebuild may delete the thumbnail before its picture is decoded, so the
                // coroutine holds a guarded pointer and drops the image if the widget is gone.
                QPointer<Thumbnail> target(thumb);
                // The pointer and the bytes are passed as parameters and not captured. Parameters
                // are copied into the coroutine's frame and last until it ends, while captures
                // would die with this temporary lambda at the end of the statement, before the
                // wait is over.
                [](QPointer<Thumbnail> target, QByteArray bytes) -> QCoro::Task<> {
                    const QImage image = co_await decodePreview(bytes);
                    if (target)
                        target->setImage(image);
                }(target, file.bytes);
            }
            auto *text = new QVBoxLayout;
            text->setSpacing(2);
            text->addWidget(new DsText(file.fileName.isEmpty() ? QStringLiteral("Uploaded creative") : file.fileName,
                                       [](const Theme &t) { return BriskoType::sans(600, 13, {.color = t.colors.ink}); }, preview));
            const std::optional<QString> dimensions = file.dimensionLabel();
            text->addWidget(new DsText(dimensions ? file.sizeLabel() + kFactJoin + *dimensions : file.sizeLabel(),
                                       [](const Theme &t) { return t.text.bodySmall.withColor(t.colors.mutedText); }, preview));
            row->addLayout(text, 1);
            auto *replace = new DsIconButton(QStringLiteral("replace"), 15, QStringLiteral("Replace"), preview);
            connect(replace, &QAbstractButton::clicked, this, &CreativeComposer::pickFile);
            row->addWidget(replace);
            auto *remove = new DsIconButton(QStringLiteral("x"), 15, QStringLiteral("Remove"), preview);
            connect(remove, &QAbstractButton::clicked, this, &CreativeComposer::removeFile);
            row->addWidget(remove);
            c->addWidget(preview);
            // Checked again on each build, because the outcome depends on the objective, which can
            // change while the file stays.
            const CreativeValidation validation = file.validate(d->platform, m_options.objective.value_or(QString()));
            for (const QString &warning : validation.warnings)
                c->addWidget(new ToneBanner(Tone::warning, warning, box));
        }
        if (m_mediaError)
            c->addWidget(new ToneBanner(Tone::error, *m_mediaError, box));
        return box;
    }
    // This format uploads no file: the video is named by its ID or URL. The text goes into the
    // draft trimmed but otherwise as typed, so a URL is not reduced to its ID here.
    if (format->uploadField == QStringLiteral("youtubeVideoId")) {
        c->addWidget(new ToneBanner(Tone::info, format->reason.value_or(QString()), box));
        QPointer self(this);
        c->addWidget(limited(new BriskoTextField({.label = QStringLiteral("YouTube video ID or URL"),
                                          .hint = QStringLiteral("dQw4w9WgXcQ  ·  youtu.be/dQw4w9WgXcQ"),
                                          .initialValue = d->youtubeVideoId,
                                          .onChanged = [self](const QString &text) {
                                              AdCreativeDraft *draft = self ? self->draft() : nullptr;
                                              if (!draft)
                                                  return;
                                              draft->youtubeVideoId = text.trimmed();
                                              self->changed();
                                          }},
                                         box), cloud::limits::kMaxUrl));
        return box;
    }
    // What is left are formats without media. The spec's own note explains that where there is
    // one, else a sentence made from the format's name.
    c->addWidget(new ToneBanner(Tone::info, format->note.value_or(formatName + QStringLiteral(" carries no media.")), box));
    return box;
}

QWidget *CreativeComposer::buildDestination()
{
    const AdCreativeDraft *d = draft();
    auto *box = new QWidget(m_body);
    QVBoxLayout *c = column(box, 8);
    // The service's word for the destination wins over the built-in one. This local also hides the
    // label() function for the rest of the method.
    const QString label = m_destinations.label.value_or(defaultDestinationLabel(m_platform));
    if (m_loadingDestinations) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new BusySpinner(14, box));
        row->addWidget(new DsText(QStringLiteral("Loading publishing destinations…"),
                                  [](const Theme &t) { return t.text.bodySmall.withColor(t.colors.mutedText); }, box), 1);
        c->addLayout(row);
        return box;
    }
    // A retry is offered after an error or an empty reply. With a filled list there is nothing to
    // load again.
    const bool showRetry = m_destinationError || m_destinations.isEmpty();
    if (m_destinationError) {
        c->addWidget(new ToneBanner(Tone::warning, *m_destinationError, box));
        c->addWidget(manualDestinationField(defaultDestinationLabel(m_platform)));
    } else if (!m_manualDestination && !m_destinations.isEmpty()) {
        auto *select = new BriskoSelect(box);
        select->setBoxHeight(34);
        QList<BriskoSelectItem> items;
        // Records whether the draft's ID is among the items. If it is not, for instance because it
        // was typed by hand, no value is set and the box shows its placeholder.
        bool listed = false;
        for (const CreativeDestination &destination : m_destinations.destinations) {
            items << BriskoSelectItem{destination.id, destination.name, {}, {}};
            listed = listed || (d->destinationId && destination.id == *d->destinationId);
        }
        select->setItems(items);
        select->setPlaceholder(QStringLiteral("Choose a ") + label);
        if (listed)
            select->setValue(*d->destinationId);
        QPointer self(this);
        select->setOnChanged([self, select](const QVariant &value) {
            AdCreativeDraft *draft = self ? self->draft() : nullptr;
            if (!draft)
                return;
            // The box gives back just an ID, so the full entry is looked up for its type and
            // Business Center. The three are written together, because an ID left with the type of
            // another destination would describe no real account.
            for (const CreativeDestination &destination : self->m_destinations.destinations) {
                if (destination.id != value.toString())
                    continue;
                draft->destinationId = destination.id;
                draft->identityType = destination.type;
                draft->identityAuthorizedBcId = destination.authorizedBcId;
            }
            // This path does not rebuild, so the box is given its new value here.
            select->setValue(value);
            self->changed();
        });
        c->addWidget(new BriskoField(label, select, true, box));
        auto *manual = textButton(QStringLiteral("Enter a ") + label + QStringLiteral(" ID instead"), box);
        connect(manual, &QAbstractButton::clicked, this, &CreativeComposer::enterDestinationManually);
        c->addWidget(manual, 0, Qt::AlignLeft);
    } else {
        // Two ways lead here: the list is empty, or the user asked to type the ID. The explanation
        // belongs to the first alone.
        if (m_destinations.isEmpty())
            c->addWidget(new ToneBanner(Tone::warning, emptyDestinationsSentence(m_platform, m_destinations, label), box));
        c->addWidget(manualDestinationField(label));
    }
    if (showRetry) {
        auto *retry = textButton(QStringLiteral("Try loading ") + label.toLower() + QStringLiteral("s again"), box);
        retry->setIconName(QStringLiteral("refresh-cw"));
        connect(retry, &QAbstractButton::clicked, this, &CreativeComposer::retryDestinations);
        c->addWidget(retry, 0, Qt::AlignLeft);
    }
    return box;
}

QWidget *CreativeComposer::manualDestinationField(const QString &label)
{
    const AdCreativeDraft *d = draft();
    auto *box = new QWidget(m_body);
    QVBoxLayout *c = column(box, 10);
    QPointer self(this);
    // The field starts from m_manualDestinationText and not from the draft's ID, so the text comes
    // back after a rebuild exactly as typed, and an ID chosen from the list does not turn up here.
    c->addWidget(limited(new BriskoTextField({.label = label + QStringLiteral(" ID"),
                                      .hint = manualHint(m_platform),
                                      .initialValue = m_manualDestinationText,
                                      .onChanged = [self](const QString &text) {
                                          AdCreativeDraft *draft = self ? self->draft() : nullptr;
                                          if (!draft)
                                              return;
                                          self->m_manualDestinationText = text;
                                          // The draft gets the trimmed form, and no value at all
                                          // once the field is emptied, while the member above
                                          // keeps the raw text for the field.
                                          draft->destinationId = trimmedOrNone(text);
                                          self->changed();
                                      }},
                                     box), cloud::limits::kMaxPlatformId));
    if (m_platform != AdPlatform::tiktok)
        return box;
    // Anything other than the two types named here, an unset one included, is shown as TT_USER.
    const QString type = d->identityType == QStringLiteral("BC_AUTH_TT") || d->identityType == QStringLiteral("AUTH_CODE")
        ? *d->identityType
        : QStringLiteral("TT_USER");
    auto *types = new BriskoSelect(box);
    types->setBoxHeight(34);
    types->setItems({{QStringLiteral("TT_USER"), QStringLiteral("TikTok account linked to the ad account"), {}, {}},
                     {QStringLiteral("BC_AUTH_TT"), QStringLiteral("TikTok account via Business Center"), {}, {}},
                     {QStringLiteral("AUTH_CODE"), QStringLiteral("TikTok account via authorization link"), {}, {}}});
    types->setValue(type);
    types->setOnChanged([self](const QVariant &value) {
        AdCreativeDraft *draft = self ? self->draft() : nullptr;
        if (!draft)
            return;
        draft->identityType = value.toString();
        // Needed because the Business Center part below exists only for BC_AUTH_TT, so a change of
        // type can add or remove a field. The rebuild also makes this box anew with the chosen
        // type.
        self->rebuild();
        self->changed();
    });
    c->addWidget(new BriskoField(QStringLiteral("Identity type"), types, true, box));
    auto *help = new DsText(QStringLiteral("TikTok ads must be posted by an authorized TikTok account."),
                            [](const Theme &t) { return t.text.bodySmall.withColor(t.colors.mutedText); }, box);
    c->addWidget(help);
    if (type != QLatin1String("BC_AUTH_TT"))
        return box;
    // Offers the Business Centers that came with the destinations; if none did, the ID is typed by
    // hand instead.
    if (!m_destinations.businessCenters.isEmpty()) {
        auto *centres = new BriskoSelect(box);
        centres->setBoxHeight(34);
        QList<BriskoSelectItem> items;
        bool listed = false;
        for (const BusinessCenter &centre : m_destinations.businessCenters) {
            items << BriskoSelectItem{centre.id, centre.name, {}, {}};
            listed = listed || (d->identityAuthorizedBcId && *d->identityAuthorizedBcId == centre.id);
        }
        centres->setItems(items);
        if (listed)
            centres->setValue(*d->identityAuthorizedBcId);
        centres->setOnChanged([self, centres](const QVariant &value) {
            AdCreativeDraft *draft = self ? self->draft() : nullptr;
            if (!draft)
                return;
            draft->identityAuthorizedBcId = value.toString();
            centres->setValue(value);
            self->changed();
        });
        c->addWidget(new BriskoField(QStringLiteral("Business Center"), centres, true, box));
    } else {
        c->addWidget(limited(new BriskoTextField({.label = QStringLiteral("Business Center ID"),
                                          .hint = QStringLiteral("Business Center → Settings → Business Center ID"),
                                          .initialValue = d->identityAuthorizedBcId.value_or(QString()),
                                          .onChanged = [self](const QString &text) {
                                              AdCreativeDraft *draft = self ? self->draft() : nullptr;
                                              if (!draft)
                                                  return;
                                              draft->identityAuthorizedBcId = trimmedOrNone(text);
                                              self->changed();
                                          }},
                                         box), cloud::limits::kMaxPlatformId));
    }
    return box;
}

QWidget *CreativeComposer::buildCopy()
{
    AdCreativeDraft *d = draft();
    const PlatformCreativeSpec *spec = CreativeSpecs::of(d->platform);
    auto *box = new QWidget(m_body);
    QVBoxLayout *c = column(box, 12);
    QPointer self(this);
    // This is the limited() from the top of the file. The lambda of the same name further down
    // hides it from there on and builds a different kind of field.
    c->addWidget(limited(new BriskoTextField({.label = d->platform == AdPlatform::google ? QStringLiteral("Final URL") : QStringLiteral("Destination URL"),
                                      .hint = QStringLiteral("https://…"),
                                      .initialValue = d->link,
                                      .onChanged = [self](const QString &text) {
                                          AdCreativeDraft *draft = self ? self->draft() : nullptr;
                                          if (!draft)
                                              return;
                                          draft->link = text.trimmed();
                                          self->changed();
                                      }},
                                     box), cloud::limits::kMaxUrl));
    const QList<CreativeCta> &ctas = CreativeCta::forPlatform(d->platform);
    if (!ctas.isEmpty()) {
        // The default goes into the draft while building, so that the choice on view is also the
        // one the draft holds. A choice already made is kept.
        if (!d->callToAction)
            d->callToAction = CreativeCta::defaultKey(d->platform);
        auto *select = new BriskoSelect(box);
        select->setBoxHeight(34);
        QList<BriskoSelectItem> items;
        for (const CreativeCta &cta : ctas)
            items << BriskoSelectItem{cta.key, cta.label, {}, {}};
        select->setItems(items);
        select->setValue(d->callToAction.value_or(QString()));
        select->setOnChanged([self, select](const QVariant &value) {
            AdCreativeDraft *draft = self ? self->draft() : nullptr;
            if (!draft)
                return;
            draft->callToAction = value.toString();
            select->setValue(value);
            self->changed();
        });
        c->addWidget(new BriskoField(QStringLiteral("Call to action"), select, true, box));
    }

    // A field cut at the limit's maximum, with its counter and its note.
    const auto limited = [&](const QString &label, const TextLimit &limit, const QString &value, int lines,
                             std::function<void(AdCreativeDraft &, const QString &)> store) {
        // A copy with its own label, so that messages speak of "Headline 2" and not of headlines
        // in general. The handler below keeps this copy by value, because it runs long after the
        // caller's limit is gone.
        TextLimit shown = limit;
        shown.label = label;
        const LimitedFieldText state = LimitedFieldText::of(value, shown);
        auto *field = new BriskoTextField({.label = label,
                                           .helperText = QStringLiteral("First ") + QString::number(limit.recommended)
                                               + QStringLiteral(" characters show in full."),
                                           .errorText = state.error,
                                           .initialValue = value.left(limit.max),
                                           .maxLines = lines,
                                           .minLines = lines,
                                           .maxLength = limit.max,
                                           .counterText = state.counter},
                                          box);
        QPointer<BriskoTextField> guard(field);
        connect(field, &BriskoTextField::textChanged, this, [self, guard, shown, store](const QString &text) {
            AdCreativeDraft *draft = self ? self->draft() : nullptr;
            if (!draft || !guard)
                return;
            // The counter, the message and the draft all work from the same cut text, so they
            // agree. With a maximum of 30, a text of 34 characters is stored as its first 30 and
            // counted as "30 / 30". Only this field is updated; a rebuild on each key press would
            // replace the editor under the user's hands.
            const QString cut = text.left(shown.max);
            const LimitedFieldText now = LimitedFieldText::of(cut, shown);
            guard->setCounterText(now.counter);
            guard->setErrorText(now.error);
            store(*draft, cut);
            self->changed();
        });
        c->addWidget(field);
    };

    // Google text ads have lists of headlines and descriptions in place of single fields. This
    // branch returns at its end, so the single fields further down are not built for them.
    if (d->platform == AdPlatform::google && d->format == QLatin1String("text")) {
        ensureRsaControllers();
        auto *note = new DsText(QStringLiteral("Google needs at least 3 headlines and 2 descriptions — it assembles them into "
                                               "combinations at auction time."),
                                [](const Theme &t) { return t.text.bodySmall.withColor(t.colors.mutedText); }, box);
        note->setMaxLines(3);
        c->addWidget(note);
        const TextLimit *headline = limitOf(*spec, QStringLiteral("headline"));
        const TextLimit *description = limitOf(*spec, QStringLiteral("description"));
        for (int i = 0; headline && i < m_headlineTexts.size(); ++i) {
            TextLimit limit = *headline;
            // Drops the minimum length for the single rows, so a short or unfinished row shows no
            // message about it. What Google requires here is a number of rows, and the note above
            // says so.
            limit.min.reset();
            limited(QStringLiteral("Headline ") + QString::number(i + 1), limit, m_headlineTexts.at(i), 1,
                    [self, i](AdCreativeDraft &draft, const QString &text) {
                        // The index stays valid because rows are only ever added to this list.
                        self->m_headlineTexts[i] = text;
                        // The draft's list is written anew from all the rows, empty ones included,
                        // so positions match the form. Typing "Shoes" into the third of three
                        // empty rows gives two empty texts and "Shoes". The rows keep their spaces
                        // for editing; the draft gets them trimmed.
                        draft.headlines.clear();
                        for (const QString &h : std::as_const(self->m_headlineTexts))
                            draft.headlines << h.trimmed();
                    });
        }
        auto *addHeadline = textButton(QStringLiteral("Add headline"), box);
        addHeadline->setIconName(QStringLiteral("plus"));
        addHeadline->setEnabled(m_headlineTexts.size() < kMaxHeadlines);
        connect(addHeadline, &QAbstractButton::clicked, this, [this] {
            // The button is already disabled at the limit; the handler checks again so that the
            // list cannot pass 15 whatever way the click arrives. The new row exists in the member
            // alone until a headline is next edited.
            if (m_headlineTexts.size() < kMaxHeadlines) {
                m_headlineTexts << QString();
                rebuild();
            }
        });
        c->addWidget(addHeadline, 0, Qt::AlignLeft);
        // Works like the headlines above, with two-line fields and a cap of 4 rows.
        for (int i = 0; description && i < m_descriptionTexts.size(); ++i) {
            TextLimit limit = *description;
            limit.min.reset();
            limited(QStringLiteral("Description ") + QString::number(i + 1), limit, m_descriptionTexts.at(i), 2,
                    [self, i](AdCreativeDraft &draft, const QString &text) {
                        self->m_descriptionTexts[i] = text;
                        draft.descriptions.clear();
                        for (const QString &h : std::as_const(self->m_descriptionTexts))
                            draft.descriptions << h.trimmed();
                    });
        }
        auto *addDescription = textButton(QStringLiteral("Add description"), box);
        addDescription->setIconName(QStringLiteral("plus"));
        addDescription->setEnabled(m_descriptionTexts.size() < kMaxDescriptions);
        connect(addDescription, &QAbstractButton::clicked, this, [this] {
            if (m_descriptionTexts.size() < kMaxDescriptions) {
                m_descriptionTexts << QString();
                rebuild();
            }
        });
        c->addWidget(addDescription, 0, Qt::AlignLeft);
        return box;
    }
    // For the other formats the spec decides which fields exist: one whose limit is missing is
    // left out. These texts are stored cut to their maximum but not trimmed.
    if (const TextLimit *limit = limitOf(*spec, QStringLiteral("headline")))
        limited(limit->label, *limit, d->headline, 1, [](AdCreativeDraft &draft, const QString &text) { draft.headline = text; });
    if (const TextLimit *limit = limitOf(*spec, QStringLiteral("message")))
        limited(limit->label, *limit, d->message, 3, [](AdCreativeDraft &draft, const QString &text) { draft.message = text; });
    if (const TextLimit *limit = limitOf(*spec, QStringLiteral("description")))
        limited(limit->label, *limit, d->description, 1, [](AdCreativeDraft &draft, const QString &text) { draft.description = text; });
    // The business name is asked for in Google image ads alone, even if another spec should have a
    // limit for it.
    if (d->platform == AdPlatform::google && d->format == QLatin1String("image")) {
        if (const TextLimit *limit = limitOf(*spec, QStringLiteral("businessName")))
            limited(limit->label, *limit, d->businessName, 1,
                    [](AdCreativeDraft &draft, const QString &text) { draft.businessName = text; });
    }
    return box;
}
