/*
 * Drives the creative composer screen, its text helpers and the TikTok identity dialog against a
 * faked backend, and checks texts, state and painted pixels. A subclass of the service overrides
 * its remote call, so a test sets the reply or failure first and then builds the composer, which
 * starts loading destinations by itself. The draft belongs to the test and the composer reaches it
 * through a callback, so results are read from that draft, while a counter in the change callback
 * shows whether the host was told. Results that arrive later are awaited by polling up to a time
 * limit.
 */
#include "src/features/campaigns/screens/creative_composer.h"
#include "src/features/campaigns/screens/tiktok_identity_dialog.h"
#include "src/core/firebase/server_function_error.h"
#include "src/design/brisko_button.h"
#include "src/features/campaigns/models/creative_specs.h"
#include "src/features/campaigns/services/creative_service.h"
#include "src/widgets/ds/brisko_select.h"
#include "src/widgets/ds/brisko_text_field.h"

#include "tests/features/campaigns/campaign_workspace.h"

#include <QBuffer>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using Map = QVariantMap;

namespace {
// Upper limit in milliseconds for polled conditions, not a fixed delay: the QTRY macros go on as
// soon as the condition holds, so only a failing run waits the full 15 seconds.
constexpr int kComposerWait = 15000;

// Answers "getCreativeDestinations" with a set reply (or failure) and counts the calls.
class FakeCreatives : public CreativeService {
public:
    using CreativeService::CreativeService;
    // Must be set before the composer starts a load, because it is copied into the answer when the
    // call runs.
    Map reply;
    // While this holds a value, each call throws it and the reply is ignored; reset() brings the
    // reply back.
    std::optional<ServerFunctionError> failure;
    // Counts failed calls too, since it is raised before the failure is looked at.
    int calls = 0;

protected:
    // The co_return makes this a coroutine, so the thrown failure is kept in the task and comes
    // out where the task is awaited, as a real server error would. The function name and data are
    // ignored: whatever is called gets the same answer.
    QCoro::Task<QVariant> callFunction(QString, QVariantMap, std::chrono::milliseconds) override
    {
        ++calls;
        if (failure)
            throw *failure;
        co_return reply;
    }
};

// The bytes are no decodable image. That is enough where a test only asks whether the draft still
// has a file; the preview test encodes a real picture instead.
PickedCreative picked(const QString &format = QStringLiteral("image"))
{
    return PickedCreative{QByteArray("bytes"), QStringLiteral("a.png"), QStringLiteral("image/png"), format, 1080, 1080, {}};
}

// An image of one colour in that format.
QByteArray encoded(QSize size, const QColor &colour, const char *format)
{
    // RGB32 has no transparency, so the JPEG and the PNG made from it show the same opaque colour.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // At quality 90 a JPEG still shifts colours slightly, which is why the preview test compares
    // with thresholds and not with the exact colour.
    image.save(&buffer, format, 90);
    return bytes;
}

// The colour at the centre of the picked file's thumbnail, as it is painted.
QColor thumbnailCentre(QWidget &composer)
{
    QWidget *preview = composer.findChild<QWidget *>(QStringLiteral("creative-file-preview"));
    // An invalid QColor reports red as 0, so a caller polling for a strong red simply tries again.
    if (!preview)
        return {};
    // The tile is recognised by its fixed size of 48 by 48 among the direct children. If the
    // composer's thumbnail changes size, no child matches and the preview test runs into its time
    // limit.
    for (QWidget *child : preview->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->minimumSize() == QSize(48, 48) && child->maximumSize() == QSize(48, 48))
            return child->grab().toImage().pixelColor(24, 24);
    }
    return {};
}

// Builds one entry of the reply's "destinations" list, in the shape the service parses.
Map destination(const QString &id, const QString &name)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once for each row.
class TestCreativeComposer : public QObject {
    Q_OBJECT
private slots:
    void limitedField_data();
    void limitedField();
    void emptyDestinations_data();
    void emptyDestinations();
    void specCards();
    void formatChangesDropMediaAndItsSource();
    void identityDialogClosesOnAClickBeside();
    void previewOfThePickedImage_data();
    void previewOfThePickedImage();
    void destinations();
    void identityDialog_data();
    void identityDialog();
};

void TestCreativeComposer::limitedField_data()
{
    // As the rows below show, 80 is the length past which the feed cuts the text, 100 is the limit
    // shown in the counter and 12 is the minimum.
    const TextLimit adText{QStringLiteral("message"), QStringLiteral("Ad text"), 80, 100, 12};
    // Both limits are 30 and there is no minimum, so a full field sits exactly on the cut.
    const TextLimit googleHeadline{QStringLiteral("headline"), QStringLiteral("Headline"), 30, 30, {}};
    QTest::addColumn<TextLimit>("limit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<std::optional<QString>>("error");
    // An empty field gives no error although the minimum is 12; the minimum applies once something
    // is typed, as the next row shows with 5 characters.
    QTest::newRow("empty") << adText << "" << "0 / 100" << std::optional<QString>();
    QTest::newRow("short") << adText << "Hello" << "5 / 100" << std::optional<QString>(QStringLiteral("Ad text must be at least 12 characters."));
    // 90 lies between the cut at 80 and the limit of 100: the text still fits, yet the warning
    // arrives through the same error field.
    QTest::newRow("long") << adText << QString(90, u'a') << "90 / 100" << std::optional<QString>(QStringLiteral("Truncated in-feed past 80 characters."));
    // The cut is inclusive: 30 characters against 30 give no warning.
    QTest::newRow("at the cut") << googleHeadline << QString(30, u'a') << "30 / 30" << std::optional<QString>();
}

void TestCreativeComposer::limitedField()
{
    QFETCH(TextLimit, limit);
    QFETCH(QString, text);
    QFETCH(QString, counter);
    QFETCH(std::optional<QString>, error);
    // The state is computed from the text and the limit alone, so no widget is needed here.
    const LimitedFieldText state = LimitedFieldText::of(text, limit);
    QCOMPARE(state.counter, counter);
    QCOMPARE(state.error, error);
}

void TestCreativeComposer::emptyDestinations_data()
{
    QTest::addColumn<AdPlatform>("platform");
    QTest::addColumn<Map>("reply");
    QTest::addColumn<QString>("start");
    // This reply has both a reason and a missing scope, which pins down that the reason is looked
    // at first.
    QTest::newRow("tiktok not permitted beats scopes")
        << AdPlatform::tiktok << Map{{QStringLiteral("reason"), QStringLiteral("list_not_permitted")}, {QStringLiteral("missingScopes"), QVariantList{QStringLiteral("a")}}}
        << "TikTok ads must now be posted by a real TikTok account";
    // One missing scope reads "grant it"; the next row has two, which are joined with a comma and
    // read "grant them".
    QTest::newRow("one scope") << AdPlatform::meta << Map{{QStringLiteral("missingScopes"), QVariantList{QStringLiteral("pages_show_list")}}}
                               << "This Meta Ads connection is missing pages_show_list. Disconnect and reconnect it under Integrations to grant it, or paste the ID below.";
    QTest::newRow("two scopes") << AdPlatform::meta << Map{{QStringLiteral("missingScopes"), QVariantList{QStringLiteral("a"), QStringLiteral("b")}}}
                                << "This Meta Ads connection is missing a, b. Disconnect and reconnect it under Integrations to grant them, or paste the ID below.";
    QTest::newRow("none available") << AdPlatform::pinterest << Map{{QStringLiteral("reason"), QStringLiteral("none_available")}}
                                    << "This Pinterest Ads account administers no Board. Create one, or paste an ID below.";
    // An empty reply has neither reason nor scopes and falls through to the general sentence,
    // which uses the platform's own word for a destination, here "Company Page".
    QTest::newRow("other") << AdPlatform::linkedin << Map{}
                           << "No Company Page was returned for this connection — usually a missing permission. Reconnect LinkedIn Ads under Integrations, or paste the ID below.";
}

void TestCreativeComposer::emptyDestinations()
{
    QFETCH(AdPlatform, platform);
    QFETCH(Map, reply);
    QFETCH(QString, start);
    const QString sentence = emptyDestinationsSentence(platform, CreativeDestinations::fromReply(reply), defaultDestinationLabel(platform));
    // Only the beginning is compared, so the end of a sentence may change freely; on failure the
    // whole sentence is printed.
    QVERIFY2(sentence.startsWith(start), qPrintable(sentence));
}

void TestCreativeComposer::specCards()
{
    // A video's facts include a span of durations, "5s–1m", while the image below has none and the
    // part is left out with its separator.
    QCOMPARE(specFacts(*CreativeSpecs::of(AdPlatform::tiktok)->format(QStringLiteral("video"))),
             QStringLiteral("Best: 1080×1920 (9:16)  ·  Ratios 9:16 · 1:1 · 16:9  ·  Max 500 MB  ·  5s–1m  ·  .mp4 .mov .mpeg .mpg .3gp .avi"));
    QCOMPARE(specFacts(*CreativeSpecs::of(AdPlatform::meta)->format(QStringLiteral("image"))),
             QStringLiteral("Best: 1080×1080 (1:1)  ·  Ratios 1.91:1 · 1:1 · 4:5 · 9:16  ·  Max 30 MB  ·  .jpg .jpeg .png"));
}

void TestCreativeComposer::formatChangesDropMediaAndItsSource()
{
    // A correction at start: a format the objective does not allow goes, with its media and its studio source.
    AdCreativeDraft tiktok;
    tiktok.platform = AdPlatform::tiktok;
    tiktok.format = QStringLiteral("image");
    tiktok.file = picked();
    tiktok.studioSource = StudioSource{QStringLiteral("job"), 0, QStringLiteral("1:1"), false, {}};
    // Works on the draft in place without a composer, and returns true because it had to correct
    // something.
    QVERIFY(CreativeComposer::ensureFormatIsAllowed(tiktok, QStringLiteral("traffic")));
    QCOMPARE(tiktok.format, QStringLiteral("video"));
    QVERIFY(!tiktok.file);
    QVERIFY(!tiktok.studioSource);

    // A switch by the user does the same; the selected chip changes nothing.
    CampaignWorkspace ws;
    FakeCreatives service(*ws.fb);
    AdCreativeDraft google;
    google.platform = AdPlatform::google;
    google.format = QStringLiteral("image");
    google.file = picked();
    google.studioSource = StudioSource{QStringLiteral("job"), 0, QStringLiteral("1:1"), false, {}};
    int changes = 0;
    // The callback hands out a pointer to the test's own draft. Draft, service and counter are
    // declared before the composer, so they outlive it.
    CreativeComposer composer({.draft = [&google] { return &google; }, .service = &service, .projectId = QStringLiteral("p1"),
                               .objective = QStringLiteral("traffic"), .onChanged = [&changes] { ++changes; }});
    QCOMPARE(service.calls, 0); // Google has no destinations to load
    // With a single choice there would be nothing to switch to, and the checks below would mean
    // little.
    QVERIFY(composer.formatChoices().size() > 1);
    composer.chooseFormat(QStringLiteral("image"));
    QCOMPARE(changes, 0);
    QVERIFY(google.file);
    composer.chooseFormat(QStringLiteral("text"));
    // Format, file and studio source change together, yet the host is told once.
    QCOMPARE(changes, 1);
    QVERIFY(!google.file);
    QVERIFY(!google.studioSource);
}

void TestCreativeComposer::destinations()
{
    CampaignWorkspace ws;
    FakeCreatives service(*ws.fb);
    // Has to be in place before the composer is built, since the first load starts without any
    // further call from the test.
    service.reply = {{QStringLiteral("destinations"), QVariantList{destination(QStringLiteral("page-1"), QStringLiteral("Acme"))}}};
    AdCreativeDraft draft;
    draft.platform = AdPlatform::meta;
    int changes = 0;
    auto *composer = new CreativeComposer({.draft = [&draft] { return &draft; }, .service = &service, .projectId = QStringLiteral("p1"),
                                           .objective = QStringLiteral("traffic"), .accountId = QStringLiteral("act_1"),
                                           .onChanged = [&changes] { ++changes; }});
    QTRY_VERIFY_WITH_TIMEOUT(!composer->isLoadingDestinations(), kComposerWait);
    // The only destination is chosen, without telling the host.
    QCOMPARE(draft.destinationId, std::optional<QString>(QStringLiteral("page-1")));
    // The draft began without a call to action; a default is filled in as quietly as the
    // destination.
    QCOMPARE(draft.callToAction, std::optional<QString>(QStringLiteral("learnMore")));
    QCOMPARE(changes, 0);
    composer->enterDestinationManually();
    QVERIFY(composer->isManualDestination());

    // A failed load opens manual entry; another account loads again.
    service.failure = ServerFunctionError(QStringLiteral("failed-precondition"), QStringLiteral("Needs the hosted service."));
    // The changed account alone triggers the load, so the failure must already be set at this
    // point.
    composer->setArguments(QStringLiteral("traffic"), QStringLiteral("act_2"));
    QTRY_VERIFY_WITH_TIMEOUT(composer->destinationError().has_value(), kComposerWait);
    // One call for the first account and one for the second: the change caused exactly one more.
    QCOMPARE(service.calls, 2);
    QVERIFY(composer->isManualDestination());
    // The server's own sentence reaches the user.
    QVERIFY(composer->destinationError()->contains(QStringLiteral("hosted")));

    // "Try loading … again" leaves manual entry and loads afresh.
    service.failure.reset();
    composer->retryDestinations();
    QTRY_VERIFY_WITH_TIMEOUT(!composer->isLoadingDestinations(), kComposerWait);
    QVERIFY(!composer->isManualDestination());
    // A third call shows that the retry asked the server again instead of reusing an earlier
    // answer.
    QCOMPARE(service.calls, 3);
    delete composer;
}

void TestCreativeComposer::identityDialog_data()
{
    // Number of Business Centers handed to the dialog. With none the id is typed, a single one is
    // preselected, and with two the user has to choose.
    QTest::addColumn<int>("centres");
    QTest::addColumn<QString>("identity");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("typedCentre");
    QTest::addColumn<QString>("chosenCentre");
    QTest::addColumn<QString>("error");
    QTest::addColumn<std::optional<QString>>("centreAnswered");
    // Three blanks count as no id, because the text is trimmed before it is checked.
    QTest::newRow("blank id") << 0 << "   " << "TT_USER" << "" << "" << "Enter the identity ID." << std::optional<QString>();
    QTest::newRow("centre missing") << 0 << "id-1" << "BC_AUTH_TT" << "  " << "" << "Choose the Business Center the account is authorized to."
                                    << std::optional<QString>();
    // Both ids are trimmed: " id-1 " is answered as "id-1" and " bc-9 " as "bc-9".
    QTest::newRow("typed centre") << 0 << " id-1 " << "BC_AUTH_TT" << " bc-9 " << "" << "" << std::optional<QString>(QStringLiteral("bc-9"));
    QTest::newRow("one centre preselected") << 1 << "id-1" << "BC_AUTH_TT" << "" << "" << "" << std::optional<QString>(QStringLiteral("bc-1"));
    QTest::newRow("two centres, none chosen") << 2 << "id-1" << "BC_AUTH_TT" << "" << ""
                                              << "Choose the Business Center the account is authorized to." << std::optional<QString>();
    QTest::newRow("two centres, second") << 2 << "id-1" << "BC_AUTH_TT" << "" << "bc-2" << "" << std::optional<QString>(QStringLiteral("bc-2"));
    // The test first passes through BC_AUTH_TT, where bc-1 is preselected. After the return to
    // TT_USER that centre must not slip into the answer.
    QTest::newRow("back to the ad account") << 1 << "id-1" << "TT_USER" << "" << "" << "" << std::optional<QString>();
}

void TestCreativeComposer::identityDialog()
{
    QFETCH(int, centres);
    QFETCH(QString, identity);
    QFETCH(QString, type);
    QFETCH(QString, typedCentre);
    QFETCH(QString, chosenCentre);
    QFETCH(QString, error);
    QFETCH(std::optional<QString>, centreAnswered);
    QWidget host;
    host.resize(900, 700);
    host.show();
    QList<BusinessCenter> list;
    for (int i = 1; i <= centres; ++i)
        list << BusinessCenter{QStringLiteral("bc-%1").arg(i), QStringLiteral("Centre %1").arg(i)};
    // A QPointer turns null if the dialog is deleted after closing, where a plain pointer would
    // dangle.
    QPointer<TikTokIdentityDialog> dialog = new TikTokIdentityDialog(&host, list);
    dialog->open();
    QCOMPARE(dialog->card()->width(), 440);
    // The card is as tall as its fields need, before and after a Business Center's field shows.
    const auto holdsItsFields = [&dialog] {
        const QWidget *card = dialog->card();
        // A card with wrapped text needs a height that depends on its width, so that is asked for
        // first; the size hint serves cards without such a rule.
        const int wanted = card->hasHeightForWidth() ? card->heightForWidth(card->width()) : card->sizeHint().height();
        return card->height() >= wanted;
    };
    QVERIFY(holdsItsFields());
    dialog->identityField()->setText(identity);
    // Each row goes through this type first, so that a centre can be entered; the row's own type
    // is set last, just before saving.
    dialog->setType(QStringLiteral("BC_AUTH_TT"));
    QVERIFY(holdsItsFields());
    // The field can be null, and then there is nothing to type into.
    if (dialog->businessCenterField())
        dialog->businessCenterField()->setText(typedCentre);
    if (!chosenCentre.isEmpty())
        dialog->chooseBusinessCenter(chosenCentre);
    dialog->setType(type);
    dialog->save();
    if (!error.isEmpty()) {
        QVERIFY(dialog->isOpen());
        QCOMPARE(dialog->errorText(), error);
        // Cancelling after a refused save must still leave no answer behind.
        dialog->cancel();
        QVERIFY(!dialog->result());
        return;
    }
    QVERIFY(!dialog->isOpen());
    // Copied out of the dialog, so the checks below no longer depend on it.
    const CreativeDestination answer = *dialog->result();
    QCOMPARE(answer.id, identity.trimmed());
    // A typed id comes without a name, so the id serves as the name too.
    QCOMPARE(answer.name, answer.id);
    QCOMPARE(answer.type, std::optional<QString>(type));
    QCOMPARE(answer.authorizedBcId, centreAnswered);
    QVERIFY(!answer.imageUrl);
}

// A click beside the dialog dismisses it with no answer; with something typed it asks first.
void TestCreativeComposer::identityDialogClosesOnAClickBeside()
{
    QWidget host;
    host.resize(900, 700);
    host.show();
    QPointer<TikTokIdentityDialog> dialog = new TikTokIdentityDialog(&host, {});
    QSignalSpy closed(dialog.data(), &ModalOverlay::closed);
    dialog->open();
    // The point is in the overlay's own coordinates, close to its corner and so beside the card.
    QTest::mouseClick(dialog.data(), Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_COMPARE(closed.size(), 1);
    // By now the dialog may have been deleted; gone, or present without a result, are both right.
    QVERIFY(!dialog || !dialog->result());

    QPointer<TikTokIdentityDialog> typed = new TikTokIdentityDialog(&host, {});
    typed->open();
    typed->identityField()->setText(QStringLiteral("7012345678901234567"));
    QTest::mouseClick(typed.data(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(typed->isOpen()); // the question is asked, nothing is thrown away yet
    // cancel() closes at once even though text has been typed.
    typed->cancel();
    QVERIFY(!typed->isOpen());
}

void TestCreativeComposer::previewOfThePickedImage_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QByteArray>("format");
    // Large ones are decoded at about the thumbnail's size; a small one as it is.
    QTest::newRow("large jpeg") << QSize(3000, 3000) << QByteArray("JPEG");
    // Four times as wide as it is high, which checks that the middle of the tile is also covered
    // for a picture that is not square.
    QTest::newRow("wide jpeg") << QSize(4000, 1000) << QByteArray("JPEG");
    QTest::newRow("large png") << QSize(1200, 1500) << QByteArray("PNG");
    QTest::newRow("small png") << QSize(120, 120) << QByteArray("PNG");
}

// The source colour has red 220 and green 30. Asking for red above 180 and green below 90 leaves
// room for JPEG loss and scaling, while any grey or white tile fails, as its red and green are
// equal. Polling is needed because the picture appears only after it has been decoded.
void TestCreativeComposer::previewOfThePickedImage()
{
    QFETCH(QSize, size);
    QFETCH(QByteArray, format);
    CampaignWorkspace ws;
    FakeCreatives service(*ws.fb);
    AdCreativeDraft draft;
    draft.platform = AdPlatform::google; // no destinations to load
    draft.format = QStringLiteral("image");
    // The name has no extension, so the kind is given by the MIME type; width and height match the
    // encoded picture.
    draft.file = PickedCreative{encoded(size, QColor(220, 30, 40), format.constData()), QStringLiteral("photo"),
                                format == "PNG" ? QStringLiteral("image/png") : QStringLiteral("image/jpeg"), QStringLiteral("image"),
                                size.width(), size.height(), {}};
    CreativeComposer composer({.draft = [&draft] { return &draft; }, .service = &service, .projectId = QStringLiteral("p1"),
                               .objective = QStringLiteral("traffic")});
    composer.resize(700, 900);
    composer.show();
    // The empty tile until the picture is decoded, then the picture's colour.
    QTRY_VERIFY_WITH_TIMEOUT(thumbnailCentre(composer).red() > 180 && thumbnailCentre(composer).green() < 90, kComposerWait);
}

// The widgets need a QApplication, which this macro creates. The class is declared in a .cpp file,
// so its generated moc code has to be included after it.
QTEST_MAIN(TestCreativeComposer)
#include "test_creative_composer.moc"
