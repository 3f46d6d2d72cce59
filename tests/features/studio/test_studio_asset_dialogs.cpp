// The brand kit, the image upload and the library and Shopify pickers, against calls the test
// plays: the colour entry, the size cap, the busy label, failures of every kind, one import at
// a time and dialogs that go away while a call runs.
#include "tests/features/studio/studio_composer_fakes.h"
#include "tests/features/studio/studio_contrast.h"

#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"

#include "src/features/studio/models/studio_read.h"
#include "src/features/studio/widgets/studio_asset_dialogs.h"
#include "src/features/studio/widgets/studio_picker_grid.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/widgets/ds/ds_text.h"
#include "tests/features/studio/studio_test_metatypes.h"

#include <QAbstractItemModelTester>
#include <QCoroSignal>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

// Lets tileShape_data() carry a StudioPickerShape in a QTest column, because addColumn() and
// QFETCH go through Qt's meta-type system. The macro specialises a Qt template at global scope, so
// it has to stay outside the unnamed namespace below.
Q_DECLARE_METATYPE(StudioPickerShape)

namespace {

// Decodes UTF-8 explicitly because several expected sentences hold characters outside ASCII, such
// as the curly apostrophe in “Couldn’t” and the ellipsis in the busy label.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Calls that answer as the test says; the held ones wait for the gate.
struct Calls {
    // The gate keeps no memory of a signal: a call that starts waiting after opened() was emitted
    // goes on waiting. Tests therefore wait for a counter such as uploads to rise before they emit
    // it.
    StudioGate gate;
    // Holds uploads, imports and kit saves. The file choice, the catalogue and the asset stream do
    // not look at it.
    bool hold = false;
    // Null means success. It is read when a call is about to answer, not when make() runs, so a
    // test can open a picker with a working catalogue and set a failure afterwards for the import
    // alone.
    std::exception_ptr failure;
    // Counts passes through answer(), which imports share, so an import raises this as well as
    // imports.
    int uploads = 0;
    int imports = 0;
    int saves = 0;
    QStringList savedColours;
    // Empty until a save runs, and empty again after a save that passes no logo.
    std::optional<QString> savedLogo;
    // An empty optional plays a user who cancels the file dialog.
    std::optional<QString> chosenPath;
    QVariantMap shopifyReply;
    QStringList importedUrls;
    // Both handlers stay empty until the code under test calls watchAssets; tests check them
    // before calling, since invoking an empty std::function throws.
    StudioService::Handler<QList<StudioAsset>> assetsData;
    StudioService::ErrorHandler assetsError;

    // The lambdas hold a pointer to this object, so it must stay at one address for as long as a
    // dialog may call them. Every set made from it shares the same counters and switches, which is
    // how a test steers a dialog that is already open.
    StudioAssetCalls make()
    {
        StudioAssetCalls calls;
        calls.chooseFile = [this](QWidget *, QString) -> QCoro::Task<std::optional<QString>> { co_return chosenPath; };
        calls.upload = [this](QByteArray, QString fileName, QString kind) { return answer(fileName, kind); };
        // The count and the address are recorded before answer() can wait or throw, so a test can
        // see that an import began while it is still held. The label and kind passed in come back
        // on the asset.
        calls.import = [this](QString kind, QString label, QString, QString url) {
            ++imports;
            importedUrls << url;
            return answer(label, kind);
        };
        calls.saveKit = [this](QStringList colours, std::optional<QString> logo) { return saveKit(colours, logo); };
        calls.shopify = [this]() -> QCoro::Task<StudioShopifyCatalog> {
            if (failure)
                std::rethrow_exception(failure);
            co_return StudioShopifyCatalog::fromMap(shopifyReply);
        };
        calls.watchAssets = [this](StudioService::Handler<QList<StudioAsset>> onData, StudioService::ErrorHandler onError) {
            assetsData = std::move(onData);
            assetsError = std::move(onError);
            // The registration's function does nothing, so ending the subscription leaves the
            // captured handlers where they are until another watchAssets call replaces them.
            return cloud::ListenerRegistration([] {});
        };
        return calls;
    }

    // Parameters are taken by value so that the coroutine frame owns them: the caller's strings
    // may be gone by the time the gate opens and the label and kind are read.
    QCoro::Task<StudioAsset> answer(QString label, QString kind)
    {
        ++uploads;
        // The counter above rises before this wait, so uploads == 1 tells a test that the call has
        // begun but says nothing about its answer.
        if (hold)
            co_await qCoro(&gate, &StudioGate::opened);
        // The failure is looked at after the gate, so a held call can be seen as busy first and
        // then fail, as two rows of uploadLeavesNoBusyLabel() need.
        if (failure)
            std::rethrow_exception(failure);
        // The id comes from the shared counter: the first upload or import on a Calls is "a1", the
        // second "a2". brandKitSavesTypedColourAndLogo() relies on this when it expects "a1" as
        // the saved logo.
        StudioAsset asset{QStringLiteral("a%1").arg(uploads)};
        asset.label = label;
        asset.kind = kind;
        co_return asset;
    }

    // What was sent is recorded before the wait and before any throw, so savedColours and
    // savedLogo describe the latest attempt, not the latest success.
    QCoro::Task<StudioBrandKit> saveKit(QStringList colours, std::optional<QString> logo)
    {
        ++saves;
        savedColours = colours;
        savedLogo = logo;
        if (hold)
            co_await qCoro(&gate, &StudioGate::opened);
        if (failure)
            std::rethrow_exception(failure);
        // The reply echoes the colours and sets no logo; tests check the logo through savedLogo
        // instead.
        StudioBrandKit kit;
        kit.colours = colours;
        co_return kit;
    }
};

// The controller is built from backend and timers, so both must be declared before it. Members go
// in reverse order, so the window, with any dialogs still its children, is destroyed while the
// controller object still exists.
struct Rig {
    FakeStudioTimers timers;
    // Shared, so the test keeps its own hold on the backend and can play run deliveries through
    // runsHandler after the controller has been given it.
    std::shared_ptr<FakeStudioBackend> backend = std::make_shared<FakeStudioBackend>();
    StudioComposerController controller{backend, timers};
    QWidget window;
    QStringList notices;
    Calls calls;

    Rig()
    {
        // The window is really shown because several tests ask isVisible() or click inside a
        // dialog's grid, and a child of a hidden window is not visible.
        window.resize(1000, 800);
        window.show();
    }
    // Runs before any member is destroyed, so the controller is disposed of while its timers,
    // backend and window are all still there.
    ~Rig() { controller.dispose(); }
    // Keeps the texts in the order they were shown and drops the widget and the number. The
    // returned function points at this Rig, so it must not be called after the Rig is gone.
    StudioNoticeHost notice()
    {
        return [this](QWidget *, const QString &text, int) { notices << text; };
    }
};

// A null url or composite leaves that field untouched, which differs from passing an empty string.
// libraryCreatives() uses this for outputs that have no address.
StudioJobOutput output(qint64 index, const char *status, const char *url, const char *type = "image/png", const char *composite = nullptr)
{
    StudioJobOutput out;
    out.index = index;
    out.status = QString::fromUtf8(status);
    if (url)
        out.url = QString::fromUtf8(url);
    out.contentType = QString::fromUtf8(type);
    if (composite)
        out.compositeUrl = QString::fromUtf8(composite);
    return out;
}

// The run itself is marked succeeded whatever its outputs say, so a test that mixes in failed
// outputs checks the filtering of single outputs and not of whole runs.
StudioJob run(const QString &id, const QString &prompt, QList<StudioJobOutput> outputs)
{
    StudioJob job;
    job.id = id;
    job.status = QStringLiteral("succeeded");
    job.prompt = prompt;
    job.outputs = std::move(outputs);
    return job;
}

// Reads the rows in model order, so comparing the list checks the order of the tiles as well as
// which ones are there.
QStringList keysOf(const StudioPickerGrid &grid)
{
    QStringList keys;
    for (const StudioPickerTile &tile : grid.tileModel()->tiles())
        keys << tile.key;
    return keys;
}

// The fixed name matters: the busy label and the failure sentence expected by the upload tests
// contain "logo.png". The file goes away with its QTemporaryDir, so dir must live until the code
// under test has read it. If the file cannot be opened, the returned path is empty.
QString writeFile(QTemporaryDir &dir, qint64 size)
{
    const QString path = dir.filePath(QStringLiteral("logo.png"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // Sets the length without writing any content, so the tests that use the file depend on its
    // size and name and not on a picture that can be decoded.
    file.resize(size);
    return path;
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data fills the rows for
// the slot of the same name, which then runs once per row; the tests that need a Rig build a new
// one each time.
class TestStudioAssetDialogs : public QObject {
    Q_OBJECT
private slots:
    void kitColour_data();
    void kitColour();
    void readCapped_data();
    void readCapped();
    void brandKitColours();
    void brandKitCardGrowsWithItsChips();
    void brandKitSaveFailures_data();
    void brandKitSaveFailures();
    void brandKitSavesTypedColourAndLogo();
    void uploadLeavesNoBusyLabel_data();
    void uploadLeavesNoBusyLabel();
    void dialogClosedMidUpload();
    void tileShape_data();
    void tileShape();
    void gridFillsItsRows_data();
    void gridFillsItsRows();
    void storeChipsReadable_data();
    void storeChipsReadable();
    void shopifyPicker_data();
    void shopifyPicker();
    void oneImportAtATime();
    void pickerFailureSentences_data();
    void pickerFailureSentences();
    void libraryStreamFailure();
    void libraryCreatives();
    void libraryUploads();
    void libraryPaintsOnlyVisibleTiles();
    void gridByKeyboard();
};

void TestStudioAssetDialogs::kitColour_data()
{
    // An empty colour column stands for a refused entry, since kitColour() below turns "no value"
    // into an empty string before comparing.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("colour");
    QTest::newRow("plain") << u("2f4a3a") << u("#2F4A3A");
    QTest::newRow("hash, spaces") << u(" #2f4a3a ") << u("#2F4A3A");
    QTest::newRow("five digits") << u("2F4A3") << QString();
    QTest::newRow("seven digits") << u("2F4A3A0") << QString();
    QTest::newRow("not hex") << u("#GG0000") << QString();
    // Dropping one leading hash still leaves "#2F4A3A", seven characters with a hash among them,
    // so this row shows that hashes are not stripped repeatedly.
    QTest::newRow("two hashes") << u("##2F4A3A") << QString();
    // The entry is six characters long, so a length check alone would let it through, and a number
    // parser may accept the sign. It has to be refused because the sign is not a hex digit.
    QTest::newRow("sign") << u("-2F4A3") << QString();
}

void TestStudioAssetDialogs::kitColour()
{
    QFETCH(QString, entry);
    QFETCH(QString, colour);
    QCOMPARE(studio_assets::kitColour(entry).value_or(QString()), colour);
}

void TestStudioAssetDialogs::readCapped_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("read");
    // 7 × 1024 × 1024 = 7,340,032 bytes. The cap is inclusive: a file of exactly this size is read
    // and one byte more is refused.
    QTest::newRow("at the cap") << qint64(7'340'032) << true;
    QTest::newRow("one byte over") << qint64(7'340'033) << false;
}

void TestStudioAssetDialogs::readCapped()
{
    QFETCH(qint64, size);
    QFETCH(bool, read);
    QTemporaryDir dir;
    const QString path = writeFile(dir, size);
    const std::optional<QByteArray> bytes = studio_assets::readCapped(path);
    QCOMPARE(bool(bytes), read);
    // A file within the cap must come back whole, not cut short.
    if (bytes)
        QCOMPARE(bytes->size(), size);
}

void TestStudioAssetDialogs::brandKitColours()
{
    Rig rig;
    auto *dialog = studioEditBrandKit(&rig.window, rig.controller, rig.calls.make(), rig.notice());
    // Goes through the same field and method as the user's entry but replaces the whole text each
    // time, so anything left over from a refused entry does not mix with the next one.
    const auto add = [dialog](const QString &text) {
        dialog->hexField()->setText(text);
        dialog->addColour();
    };
    // The entry is lower case with no hash and is stored as "#2F4A3A". The duplicate check that
    // follows then works on this stored form, so it also catches a different spelling of the same
    // colour.
    add(u("2f4a3a"));
    QCOMPARE(dialog->colours(), QStringList{u("#2F4A3A")});
    QVERIFY(dialog->hexField()->text().isEmpty());
    add(u("#2F4A3A")); // a duplicate is dropped without a word
    QCOMPARE(dialog->colours().size(), 1);
    QVERIFY(!dialog->error());
    add(u("GG0000"));
    QCOMPARE(dialog->error().value_or(QString()), u("Enter a colour as a 6-digit hex code, like #2F4A3A."));
    QCOMPARE(dialog->hexField()->text(), u("GG0000"));
    // The sentence stays while the entry is still wrong and goes once it is corrected or emptied.
    const auto errorShown = [dialog] { return dialog->findChild<DsText *>(u("studio-kit-error"))->isVisibleTo(dialog); };
    QVERIFY(errorShown());
    // Five digits is still a wrong entry, so changing the text alone must not clear the sentence.
    dialog->hexField()->setText(u("2F4A3"));
    QVERIFY(dialog->error());
    // Correcting the entry clears the sentence without adding the colour; the list is checked
    // further down and still holds one. The leading space shows that the entry is judged by the
    // same trimming as when it is added.
    dialog->hexField()->setText(u(" 2f4a3b"));
    QVERIFY(!dialog->error());
    QVERIFY(!errorShown());
    add(u("#GG0000"));
    QVERIFY(dialog->error());
    // Select all and delete with real key presses. An empty field is not a valid colour, yet it
    // clears the sentence, because there is no longer an entry to complain about.
    QTest::keyClick(dialog->hexField(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(dialog->hexField(), Qt::Key_Backspace);
    QVERIFY(!dialog->error());
    QVERIFY(!errorShown());
    QCOMPARE(dialog->colours(), QStringList{u("#2F4A3A")});
    // One colour is already in the list, so these five bring it to the limit of six. At six, both
    // the field and the button are switched off.
    for (const char *c : {"111111", "222222", "333333", "444444", "555555"})
        add(u(c));
    QCOMPARE(dialog->colours().size(), 6);
    QVERIFY(!dialog->hexField()->isEnabled());
    QVERIFY(!dialog->addButton()->isActive());
    // Back to five colours, so there is room for another and the entry must come back to life
    // without the dialog being reopened.
    dialog->removeColour(u("#111111"));
    QVERIFY(dialog->hexField()->isEnabled());
    QVERIFY(dialog->addButton()->isActive());
    dialog->finish();
}

void TestStudioAssetDialogs::brandKitCardGrowsWithItsChips()
{
    // The first colour adds a row of chips after the card was placed: the card grows to hold
    // it, and the logo box keeps its height.
    Rig rig;
    auto *dialog = studioEditBrandKit(&rig.window, rig.controller, rig.calls.make(), rig.notice());
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    // Climbs two levels from the "no logo" text to the box drawn round it. This depends on how the
    // widgets are nested: a container added or removed between them makes it measure a different
    // widget.
    QWidget *logoFrame = dialog->findChild<DsText *>(u("studio-kit-no-logo"))->parentWidget()->parentWidget();
    QTRY_COMPARE(logoFrame->height(), 64);
    QTest::qWait(100); // the window has settled: nothing else places the card again
    const int before = dialog->card()->height();
    dialog->hexField()->setText(u("2F4A3A"));
    dialog->addColour();
    // Retried because the new row of chips is laid out by the event loop after addColour()
    // returns. The logo box is compared after that, when any squeezing would already have
    // happened.
    QTRY_VERIFY(dialog->card()->height() > before);
    QCOMPARE(logoFrame->height(), 64);
    dialog->finish();
}

void TestStudioAssetDialogs::brandKitSaveFailures_data()
{
    QTest::addColumn<bool>("studioFailure");
    QTest::addColumn<QString>("sentence");
    // A StudioServiceException carries a sentence meant for the user and is shown word for word.
    // The other row throws a runtime_error, whose "socket closed" must be replaced by the dialog's
    // own sentence.
    QTest::newRow("the studio's sentence") << true << u("This client is not yours.");
    QTest::newRow("any other failure") << false << u("Couldn’t save the brand kit. Try again.");
}

void TestStudioAssetDialogs::brandKitSaveFailures()
{
    QFETCH(bool, studioFailure);
    QFETCH(QString, sentence);
    Rig rig;
    rig.calls.failure = studioFailure ? std::make_exception_ptr(StudioServiceException(u("This client is not yours.")))
                                      : std::make_exception_ptr(std::runtime_error("socket closed"));
    auto *dialog = studioEditBrandKit(&rig.window, rig.controller, rig.calls.make(), rig.notice());
    // Turns null if the dialog is deleted, which is how the test tells that a failed save kept it
    // open.
    QPointer<StudioBrandKitDialog> open(dialog);
    dialog->save();
    QTRY_VERIFY(!dialog->saving());
    QVERIFY(open);
    QCOMPARE(dialog->error().value_or(QString()), sentence);
    QVERIFY(dialog->cancelButton()->isActive()); // back to editing: Cancel works
    dialog->hexField()->setText(u("2F4A3A")); // not the entry's sentence: typing keeps it
    QCOMPARE(dialog->error().value_or(QString()), sentence);
    // The controller's kit is still empty, so the colours were not adopted ahead of a reply that
    // failed.
    QVERIFY(rig.controller.brandKit().isEmpty());
    dialog->finish();
}

// Runs the whole path of a successful kit: choose a file, upload it, type a colour, save, close.
// Then it opens the dialog a second time to save without a logo.
void TestStudioAssetDialogs::brandKitSavesTypedColourAndLogo()
{
    Rig rig;
    QTemporaryDir dir;
    rig.calls.chosenPath = writeFile(dir, 1024);
    auto *dialog = studioEditBrandKit(&rig.window, rig.controller, rig.calls.make(), rig.notice());
    QPointer<StudioBrandKitDialog> open(dialog);
    dialog->uploadLogo();
    QTRY_VERIFY(dialog->logo());
    QVERIFY(!rig.controller.busy());
    dialog->hexField()->setText(u("2f4a3a"));
    // The colour was typed but not added with the button; save() must take it in from the field,
    // or the user would lose it.
    dialog->save();
    // A successful save closes and deletes the dialog, so from here on the test reads rig and not
    // dialog.
    QTRY_VERIFY(!open);
    QCOMPARE(rig.calls.savedColours, QStringList{u("#2F4A3A")});
    // "a1" is the id that answer() gave the first upload: the save refers to the logo by the
    // uploaded asset's id, not by its file or address.
    QCOMPARE(rig.calls.savedLogo, std::optional<QString>(u("a1")));
    QCOMPARE(rig.controller.brandKit().colours, QStringList{u("#2F4A3A")});
    QCOMPARE(rig.notices, QStringList{u("Brand kit saved.")});

    // A removed logo is saved without one.
    auto *again = studioEditBrandKit(&rig.window, rig.controller, rig.calls.make(), rig.notice());
    // The first save left "a1" in savedLogo, so finding it empty at the end shows that the second
    // save passed no logo. The dialog is not touched after save(), since success deletes it.
    again->removeLogoButton()->activate();
    again->save();
    QTRY_COMPARE(rig.calls.saves, 2);
    QVERIFY(!rig.calls.savedLogo);
}

void TestStudioAssetDialogs::uploadLeavesNoBusyLabel_data()
{
    QTest::addColumn<int>("outcome"); // 0 success, 1 studio failure, 2 other failure, 3 cancelled, 4 too big
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("asset");
    QTest::newRow("uploaded") << 0 << QString() << true;
    QTest::newRow("studio failure") << 1 << u("Uploads need a signed-in member.") << false;
    QTest::newRow("other failure") << 2 << u("Couldn’t upload logo.png.") << false;
    // Cancelling is the user's own choice, so it gives neither an asset nor a notice.
    QTest::newRow("cancelled") << 3 << QString() << false;
    QTest::newRow("too big") << 4 << u("Images up to 7 MB — export a smaller JPEG or PNG.") << false;
}

void TestStudioAssetDialogs::uploadLeavesNoBusyLabel()
{
    QFETCH(int, outcome);
    QFETCH(QString, notice);
    QFETCH(bool, asset);
    Rig rig;
    QTemporaryDir dir;
    rig.calls.chosenPath = outcome == 3 ? std::nullopt : std::optional<QString>(writeFile(dir, outcome == 4 ? 7'340'033 : 2048));
    if (outcome == 1)
        rig.calls.failure = std::make_exception_ptr(StudioServiceException(u("Uploads need a signed-in member.")));
    if (outcome == 2)
        rig.calls.failure = std::make_exception_ptr(std::runtime_error("connection reset"));
    // Without the hold, the upload could finish before the test had a chance to look at the busy
    // label.
    rig.calls.hold = true;
    QStringList busyLabels;
    // Collects each label that changed() reports while the controller is busy. This also catches a
    // label that comes and goes between two checks, which asking busy() at the end would miss.
    connect(&rig.controller, &StudioComposerController::changed, &rig.window, [&] {
        if (rig.controller.busy())
            busyLabels << *rig.controller.busy();
    });
    // Two levels on purpose: the outer optional says that the upload has ended, the inner one
    // whether it gave an asset. A cancelled or refused upload ends with the outer set and the
    // inner empty.
    std::optional<std::optional<StudioAsset>> result;
    storeResult(studioUploadImage(&rig.window, rig.controller, rig.calls.make(), rig.notice(), u("reference")), &result);
    // Outcomes 0 to 2 reach the upload call and wait at the gate. A cancelled choice and an
    // oversized file end before it, so waiting for uploads to rise there would time out.
    if (outcome <= 2) {
        QTRY_COMPARE(rig.calls.uploads, 1);
        QCOMPARE(rig.controller.busy().value_or(QString()), u("Uploading logo.png…"));
        emit rig.calls.gate.opened();
    }
    QTRY_VERIFY(result);
    QCOMPARE(bool(*result), asset);
    QVERIFY(!rig.controller.busy());
    // value(0) gives an empty string when nothing was shown, which matches the rows with an empty
    // notice.
    QCOMPARE(rig.notices.value(0), notice);
    // For a cancelled or oversized file the label must not have appeared even for a moment.
    QCOMPARE(busyLabels.isEmpty(), outcome > 2);
}

// The dialog is deleted while its logo upload waits at the gate. When the upload resumes it must
// still clear the controller's busy label, although the dialog that started it no longer exists.
void TestStudioAssetDialogs::dialogClosedMidUpload()
{
    Rig rig;
    QTemporaryDir dir;
    rig.calls.chosenPath = writeFile(dir, 100);
    rig.calls.hold = true;
    QPointer<StudioBrandKitDialog> dialog = studioEditBrandKit(&rig.window, rig.controller, rig.calls.make(), rig.notice());
    dialog->uploadLogo();
    QTRY_COMPARE(rig.calls.uploads, 1);
    // Plain delete and not finish(), so the dialog is gone at once and no closing step has a
    // chance to run between this and the gate.
    delete dialog.data();
    emit rig.calls.gate.opened();
    QTRY_VERIFY(!rig.controller.busy());
    QVERIFY(rig.controller.brandKit().isEmpty());
}

void TestStudioAssetDialogs::tileShape_data()
{
    QTest::addColumn<StudioPickerShape>("shape");
    QTest::addColumn<int>("rowWidth");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QSize>("tile");
    QTest::addColumn<int>("pictureHeight");
    const StudioPickerShape square = StudioPickerShape::square();
    const StudioPickerShape product = StudioPickerShape::product();
    // Narrower than one tile still gives one column, and the tile shrinks to what is left beside
    // the gap: 100 − 8 = 92.
    QTest::newRow("square, narrower than a tile") << square << 100 << 1 << QSize(92, 92) << 92;
    QTest::newRow("square, one tile exactly") << square << 148 << 1 << QSize(140, 140) << 140;
    // 295 / 148 gives one column, which takes the whole row: 295 − 8 = 287. One more pixel makes
    // two columns of 140, so tile sizes drop sharply at this edge.
    QTest::newRow("square, a pixel short of two") << square << 295 << 1 << QSize(287, 287) << 287;
    QTest::newRow("square, two exactly") << square << 296 << 2 << QSize(140, 140) << 140;
    // A tile and its gap take 148, and 662 / 148 gives 4 columns. Each column is 662 / 4 = 165
    // wide rounded down, less the gap of 8, which makes 157.
    QTest::newRow("square, the dialogs' grid") << square << 662 << 4 << QSize(157, 157) << 157;
    QTest::newRow("product, its own size") << product << 600 << 4 << QSize(140, 180) << 120;
    // With a gap of 10, four columns of 165 leave 155 for the tile. The picture keeps 120 to 140,
    // so 155 × 120 / 140 = 132.9, rounded to 133, and 60 more for the text makes 193.
    QTest::newRow("product, the dialog's grid") << product << 662 << 4 << QSize(155, 193) << 133;
    QTest::newRow("product, narrow") << product << 100 << 1 << QSize(90, 137) << 77;
}

// Tiles keep their size as the least and widen to fill the row; a product keeps its picture's
// proportions and the 60 pixels of text under it.
void TestStudioAssetDialogs::tileShape()
{
    QFETCH(StudioPickerShape, shape);
    QFETCH(int, rowWidth);
    QFETCH(int, columns);
    QFETCH(QSize, tile);
    QFETCH(int, pictureHeight);
    QCOMPARE(shape.columnsFor(rowWidth), columns);
    const StudioPickerShape fitted = shape.fitted(rowWidth);
    QCOMPARE(QSize(fitted.width, fitted.height), tile);
    QCOMPARE(fitted.pictureHeight, pictureHeight);
    QCOMPARE(fitted.gap, shape.gap);
    // A full row must not be wider than the room given, or the last column would wrap. The max()
    // covers a row narrower than its single tile.
    QVERIFY(columns * (fitted.width + fitted.gap) <= std::max(rowWidth, fitted.width + fitted.gap));
}

void TestStudioAssetDialogs::gridFillsItsRows_data()
{
    QTest::addColumn<QSize>("window");
    QTest::newRow("1280 x 820") << QSize(1280, 820);
    QTest::newRow("940 x 620") << QSize(940, 620);
}

// In the library picker the tiles fill each row up to the room kept for the scroll bar: no strip
// of a tile's width or more is left at the right.
void TestStudioAssetDialogs::gridFillsItsRows()
{
    QFETCH(QSize, window);
    Rig rig;
    rig.window.resize(window);
    auto *picker = new StudioLibraryPicker(&rig.window, rig.controller, rig.calls.make(), rig.notice(), u("reference"));
    picker->openOn();
    QList<StudioJob> runs;
    for (int r = 0; r < 10; ++r) {
        QList<StudioJobOutput> own;
        // The pointer from qPrintable() is valid until the end of this statement, which is enough
        // because output() copies the text into a QString.
        for (int i = 0; i < 4; ++i)
            own << output(i, "succeeded", qPrintable(QStringLiteral("file:///nowhere/%1-%2.png").arg(r).arg(i)));
        runs << run(QStringLiteral("r%1").arg(r), u("p"), own);
    }
    // The handler exists once the picker listens for runs, so openOn() has to come first. The ten
    // runs of four outputs make 40 tiles.
    rig.backend->runsHandler(runs);
    StudioPickerGrid *grid = picker->grid();
    QVERIFY(grid);
    QTRY_VERIFY(grid->isVisible() && grid->visualRect(grid->model()->index(0, 0)).isValid());
    // Showing the grid and fitting the tiles to it happen in the event loop, so the test waits for
    // a fitted width before it measures anything.
    QTRY_VERIFY(grid->shape().width >= StudioPickerShape::square().width);
    QSet<int> lefts;
    int right = 0;
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
        // visualRect() gives the cell and tileRect() the tile drawn in it, without the gap.
        // Measuring the cell would hide an uneven gap at the end of a row.
        const QRect tile = grid->tileRect(grid->visualRect(grid->model()->index(row, 0)));
        QCOMPARE(tile.size(), QSize(grid->shape().width, grid->shape().width));
        // Tiles in the same column share a left edge, so the number of distinct edges is the
        // number of columns actually laid out.
        lefts << tile.left();
        right = std::max(right, tile.right() + 1);
    }
    const int columns = int(lefts.size());
    QVERIFY(columns >= 3);
    // The largest viewport less the width of a scroll bar, whether or not the bar shows now.
    // Keeping that room free means the columns need not change when the bar appears.
    const int room = grid->maximumViewportSize().width() - grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid->verticalScrollBar());
    // Some pixels are left by rounding and by the last gap: in a row of 662, four tiles of 157
    // with gaps of 8 take 660. A quarter of a tile allows for that and still catches a missing
    // column.
    QVERIFY2(right <= room && room - right < grid->shape().width / 4,
             qPrintable(QStringLiteral("tiles end at %1 of %2 in %3 columns").arg(right).arg(room).arg(columns)));
    picker->finish();
}

// The selected store chip and the library's tab take the fill of the palette they show in.
void TestStudioAssetDialogs::storeChipsReadable_data()
{
    QTest::addColumn<Brightness>("brightness");
    QTest::addColumn<bool>("switchedWhileOpen");
    QTest::newRow("light") << Brightness::Light << false;
    QTest::newRow("dark") << Brightness::Dark << false;
    // The brightness column holds the palette expected at the end, so this row starts light and
    // names the dark one.
    QTest::newRow("light, then dark while open") << Brightness::Dark << true;
}

void TestStudioAssetDialogs::storeChipsReadable()
{
    QFETCH(Brightness, brightness);
    QFETCH(bool, switchedWhileOpen);
    Rig rig;
    // The first two rows pin the brightness on this window; the third leaves it unpinned, so that
    // it can follow the application's theme when that changes.
    if (!switchedWhileOpen)
        AppTheme::pinBrightness(&rig.window, brightness);
    const auto switchTheme = [&] {
        if (switchedWhileOpen)
            ActiveTheme::instance().setBrightness(brightness, false);
    };
    // ActiveTheme is shared by the whole program and a failed QVERIFY returns from the test at
    // once, so the guard puts the light theme back on that path too.
    const auto restoreTheme = qScopeGuard([] { ActiveTheme::instance().setBrightness(Brightness::Light, false); });
    const StudioPalette &palette = brightness == Brightness::Dark ? StudioPalette::darkSet() : StudioPalette::light();
    const auto product = [](const char *title, const char *shop) {
        return QVariantMap{{u("title"), u(title)}, {u("imageUrl"), u("file:///nowhere/%1.png").arg(u(title))}, {u("shop"), u(shop)}};
    };
    rig.calls.shopifyReply = {{u("products"), QVariantList{product("Jar", "a.myshopify.com"), product("Lid", "b.myshopify.com")}},
                              {u("stores"), QVariantList{QVariantMap{{u("shop"), u("a.myshopify.com")}, {u("count"), 1}},
                                                         QVariantMap{{u("shop"), u("b.myshopify.com")}, {u("count"), 1}}}}};
    auto *shopify = new StudioShopifyPicker(&rig.window, rig.controller, rig.calls.make(), rig.notice(), u("reference"));
    shopify->openOn();
    QTRY_COMPARE(shopify->state(), u("grid"));
    // Finds a chip by the start of its accessible name, because more text may follow the store's
    // name. It searches afresh on each call and gives null when nothing matches.
    const auto chipNamed = [&](const QString &prefix) -> StudioTap * {
        for (StudioTap *tap : shopify->findChildren<StudioTap *>()) {
            if (tap->accessibleName().startsWith(prefix))
                return tap;
        }
        return nullptr;
    };
    StudioTap *all = chipNamed(u("All stores"));
    QVERIFY(all);
    // Switched after the chip has been found, so the third row tests a chip that already exists
    // and not one built in the dark theme.
    switchTheme();
    QTRY_COMPARE(all->currentFill(), palette.selectedFill);
    shopify->setShop(u("b.myshopify.com"));
    QTRY_COMPARE(chipNamed(u("b ·"))->currentFill(), palette.selectedFill);
    QStringList unreadable = studioUnreadableTexts(shopify);
    QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(u(", "))));
    shopify->finish();
    // Back to light before the library opens, so that in the third row it too sees the change
    // while it is open. The guard above would act only at the end of the test.
    ActiveTheme::instance().setBrightness(Brightness::Light, false);

    auto *library = new StudioLibraryPicker(&rig.window, rig.controller, rig.calls.make(), rig.notice(), u("reference"));
    library->openOn();
    switchTheme();
    StudioTap *creatives = library->findChild<StudioTap *>(u("studio-library-creatives"));
    QVERIFY(creatives);
    QTRY_COMPARE(creatives->currentFill(), palette.selectedFill);
    unreadable = studioUnreadableTexts(library);
    QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(u(", "))));
    library->finish();
}

void TestStudioAssetDialogs::shopifyPicker_data()
{
    QTest::addColumn<QVariantMap>("reply");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("empty");
    QTest::addColumn<int>("tiles");
    const auto product = [](const char *title, const char *shop) {
        return QVariantMap{{u("title"), u(title)}, {u("imageUrl"), u("file:///nowhere/%1.png").arg(u(title))}, {u("shop"), u(shop)}};
    };
    // An empty reply means no store at all, and the picker says so instead of showing an empty
    // grid.
    QTest::newRow("no store") << QVariantMap{} << u("empty") << u("No Shopify store is connected to this project.") << 0;
    QTest::newRow("two stores") << QVariantMap{{u("products"), QVariantList{product("Jar", "a.myshopify.com"), product("Lid", "b.myshopify.com")}},
                                               {u("stores"), QVariantList{QVariantMap{{u("shop"), u("a.myshopify.com")}, {u("count"), 1}},
                                                                          QVariantMap{{u("shop"), u("b.myshopify.com")}, {u("count"), 1}}}}}
                                << u("grid") << QString() << 2;
}

void TestStudioAssetDialogs::shopifyPicker()
{
    QFETCH(QVariantMap, reply);
    QFETCH(QString, state);
    QFETCH(QString, empty);
    QFETCH(int, tiles);
    Rig rig;
    rig.calls.shopifyReply = reply;
    auto *picker = new StudioShopifyPicker(&rig.window, rig.controller, rig.calls.make(), rig.notice(), u("reference"));
    picker->openOn();
    QTRY_COMPARE(picker->state(), state);
    QCOMPARE(picker->emptyText(), empty);
    StudioPickerGrid *grid = picker->grid();
    // The empty state may have no grid, and that counts as no tiles.
    QCOMPARE(grid ? grid->model()->rowCount() : 0, tiles);
    if (tiles > 1) {
        // One grid for the catalogue: the store filter and the search change its rows.
        QAbstractItemModelTester tester(grid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(grid->model()->index(0, 0).data(StudioPickerModel::TitleRole).toString(), u("Jar"));
        QCOMPARE(grid->model()->index(0, 0).data(StudioPickerModel::CaptionRole).toString(), u("a.myshopify.com"));
        picker->setShop(u("b.myshopify.com"));
        // A tile's key in this picker is the product's picture address, which the test data builds
        // from the title.
        QCOMPARE(keysOf(*grid), QStringList{u("file:///nowhere/Lid.png")});
        // No shop means all stores again. Without this reset the search for Jar, sold by the other
        // store, would find nothing.
        picker->setShop(std::nullopt);
        // The spaces and capitals show that the search trims the entry and ignores case.
        picker->searchField()->setText(u("  JAR "));
        QCOMPARE(keysOf(*grid), QStringList{u("file:///nowhere/Jar.png")});
        picker->searchField()->setText(u("nothing"));
        QCOMPARE(grid->model()->rowCount(), 0);
        // Still the same grid after a search with no match: the rows go and the widget stays, so
        // pointers and connections to it remain good.
        QCOMPARE(picker->grid(), grid);
    }
    picker->finish();
}

void TestStudioAssetDialogs::oneImportAtATime()
{
    Rig rig;
    rig.calls.hold = true;
    // This reply names one shop at the top and has no "stores" list, unlike the two-store reply
    // above. The products carry no shop of their own, and the caption is expected to be empty.
    rig.calls.shopifyReply = {{u("shop"), u("a.myshopify.com")},
                              {u("products"), QVariantList{QVariantMap{{u("title"), u("Jar")}, {u("imageUrl"), u("file:///nowhere/j.png")}},
                                                           QVariantMap{{u("title"), u("Lid")}, {u("imageUrl"), u("file:///nowhere/l.png")}}}}};
    std::optional<std::optional<StudioAsset>> result;
    storeResult(studioPickShopifyProduct(&rig.window, rig.controller, rig.calls.make(), rig.notice(), u("source")), &result);
    StudioShopifyPicker *picker = nullptr;
    // Assigns and tests in one expression so that each retry looks the picker up again. The order
    // of the conditions matters: the picker and its grid must exist before the rows are counted.
    QTRY_VERIFY((picker = rig.window.findChild<StudioShopifyPicker *>()) && picker->grid() && picker->grid()->model()->rowCount() == 2);
    StudioPickerGrid *grid = picker->grid();
    // One store: no store line under the titles.
    QCOMPARE(grid->model()->index(1, 0).data(StudioPickerModel::CaptionRole).toString(), QString());
    // A real click on the first tile imports it; meanwhile no tile takes a tap.
    rig.window.resize(1000, 800);
    QTRY_VERIFY(grid->isVisible() && grid->visualRect(grid->model()->index(0, 0)).isValid());
    // The offset is taken from the cell's corner. At 150 down, it falls on the text under a
    // product's picture, 120 high at its own size and 133 in the dialog, so that part of the tile
    // must take clicks too.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).topLeft() + QPoint(60, 150));
    QTRY_COMPARE(rig.calls.imports, 1);
    QVERIFY(grid->tapsOff());
    QVERIFY(grid->model()->index(0, 0).data(StudioPickerModel::BusyRole).toBool());
    // Asks for the second tile directly, past the mouse handling, to show that a running import
    // blocks this way in as well.
    grid->activateRow(1);
    QCOMPARE(rig.calls.imports, 1);
    emit rig.calls.gate.opened();
    QTRY_VERIFY(result);
    QVERIFY(*result);
    QCOMPARE((*result)->label, u("Jar"));
    QCOMPARE(rig.calls.importedUrls, QStringList{u("file:///nowhere/j.png")});
}

void TestStudioAssetDialogs::pickerFailureSentences_data()
{
    QTest::addColumn<QString>("picker"); // "shopify" or "library"
    QTest::addColumn<QString>("step");   // "catalogue" or "import"
    QTest::addColumn<bool>("studioFailure");
    QTest::addColumn<QString>("shown");
    QTest::newRow("catalogue: the server's sentence") << u("shopify") << u("catalogue") << true << u("No store answered in time.");
    QTest::newRow("catalogue: any other failure") << u("shopify") << u("catalogue") << false
                                                  << u("Couldn’t load products: Studio is unavailable right now.");
    QTest::newRow("product import: the server's sentence") << u("shopify") << u("import") << true << u("No store answered in time.");
    QTest::newRow("product import: any other failure") << u("shopify") << u("import") << false << u("Couldn’t bring that product in. Try again.");
    QTest::newRow("library import: the server's sentence") << u("library") << u("import") << true << u("No store answered in time.");
    QTest::newRow("library import: any other failure") << u("library") << u("import") << false << u("Couldn’t bring that image in. Try again.");
}

// What a failure shows: the studio's own sentence as it came, any other failure as a sentence of
// the picker's with the detail in the log only. A failed import leaves the picker open and idle.
void TestStudioAssetDialogs::pickerFailureSentences()
{
    QFETCH(QString, picker);
    QFETCH(QString, step);
    QFETCH(bool, studioFailure);
    QFETCH(QString, shown);
    const QString detail = u("the product has no \"imageUrl\"");
    const std::exception_ptr failure = studioFailure ? std::make_exception_ptr(StudioServiceException(shown, u("unavailable")))
                                                     : std::make_exception_ptr(StudioReadError(detail.toStdString()));
    Rig rig;
    rig.calls.shopifyReply = {{u("shop"), u("a.myshopify.com")},
                              {u("products"), QVariantList{QVariantMap{{u("title"), u("Jar")}, {u("imageUrl"), u("file:///nowhere/j.png")}}}}};
    // The catalogue reads the failure as the picker opens, so it must be set by then. For the
    // import rows it is set later, or the catalogue would fail first and there would be no tile to
    // import.
    if (step == u("catalogue"))
        rig.calls.failure = failure;
    // Has to be registered before the warning is written. Qt Test also fails the test if the
    // expected message does not come, so this checks that the detail really reaches the log. It is
    // escaped so that it matches as plain text.
    if (!studioFailure)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(detail)));
    if (picker == u("shopify")) {
        auto *shopify = new StudioShopifyPicker(&rig.window, rig.controller, rig.calls.make(), rig.notice(), u("reference"));
        shopify->openOn();
        if (step == u("catalogue")) {
            QTRY_COMPARE(shopify->state(), u("empty"));
            QCOMPARE(shopify->emptyText(), shown);
            QCOMPARE(shopify->findChild<DsText *>(u("studio-dialog-empty"))->text(), shown);
            shopify->finish();
            return;
        }
        QTRY_VERIFY(shopify->grid() && shopify->grid()->model()->rowCount() == 1);
        rig.calls.failure = failure;
        shopify->grid()->activateRow(0);
        QTRY_COMPARE(rig.notices, QStringList{shown});
        // Waited for separately from the notice: the tiles must take taps again, so that the user
        // can retry in the same dialog.
        QTRY_VERIFY(!shopify->grid()->tapsOff());
        QVERIFY(shopify->isOpen());
        shopify->finish();
        return;
    }
    auto *library = new StudioLibraryPicker(&rig.window, rig.controller, rig.calls.make(), rig.notice(), u("source"));
    library->openOn();
    QVERIFY(rig.backend->runsHandler);
    rig.backend->runsHandler({run(u("r1"), u("Jar on linen"), {output(0, "succeeded", "file:///nowhere/0.png")})});
    // Compared without a wait: the picker moves to the grid within the delivery itself, not in a
    // later turn of the event loop.
    QCOMPARE(library->state(), u("grid"));
    rig.calls.failure = failure;
    library->grid()->activateRow(0);
    QTRY_COMPARE(rig.notices, QStringList{shown});
    QTRY_VERIFY(!library->importing());
    QVERIFY(!library->grid()->tapsOff());
    QVERIFY(library->isOpen());
    library->finish();
}

void TestStudioAssetDialogs::libraryStreamFailure()
{
    Rig rig;
    auto *picker = new StudioLibraryPicker(&rig.window, rig.controller, rig.calls.make(), rig.notice(), u("reference"));
    picker->openOn();
    QCOMPARE(picker->state(), u("spinner"));
    QVERIFY(rig.backend->runsError);
    rig.backend->runsError(cloud::Error(u("unavailable"), u("gone")));
    QCOMPARE(picker->state(), u("failed"));
    QCOMPARE(picker->findChild<DsText *>(u("studio-dialog-empty"))->text(), u("Couldn’t load the runs."));
    // Switches to the uploads, which come from a second stream with its own failure sentence. The
    // runs' failure must not stay on screen here.
    picker->showCreatives(false);
    QVERIFY(rig.calls.assetsError);
    rig.calls.assetsError(cloud::Error(u("unavailable"), u("gone")));
    QCOMPARE(picker->state(), u("failed"));
    QVERIFY(picker->findChild<DsText *>(u("studio-dialog-empty")));
    QCOMPARE(picker->findChild<DsText *>(u("studio-dialog-empty"))->text(), u("Couldn’t load the uploads."));
    picker->finish();
}

void TestStudioAssetDialogs::libraryCreatives()
{
    Rig rig;
    rig.calls.hold = true;
    std::optional<std::optional<StudioAsset>> result;
    storeResult(studioPickFromLibrary(&rig.window, rig.controller, rig.calls.make(), rig.notice(), u("source")), &result);
    StudioLibraryPicker *picker = nullptr;
    QTRY_VERIFY((picker = rig.window.findChild<StudioLibraryPicker *>()));
    QCOMPARE(picker->state(), u("spinner"));
    QVERIFY(rig.backend->runsHandler);
    // The picker asks for the latest runs in a limited number, and the backend records the limit
    // it was given.
    QCOMPARE(rig.backend->runsLimit, 60);
    // Only finished pictures: no video, no failure, no output without an address.
    rig.backend->runsHandler({run(u("r1"), u("Jar on linen"),
                                  {output(0, "succeeded", "file:///nowhere/0.png"), output(1, "succeeded", "file:///nowhere/1.mp4", "video/mp4"),
                                   output(2, "failed", nullptr), output(3, "succeeded", "file:///nowhere/3.png", "image/png", "file:///nowhere/3-text.png"),
                                   output(4, "succeeded", nullptr)}),
                              run(u("r2"), u("Clip"), {output(0, "succeeded", "file:///nowhere/v.mp4", "video/mp4")})});
    QCOMPARE(picker->state(), u("grid"));
    StudioPickerGrid *grid = picker->grid();
    QVERIFY(grid);
    QAbstractItemModelTester tester(grid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The key joins the run's id and the output's own index, so the fourth output is "r1-3"
    // although it is the second tile. The run "r2" holds just a video and adds no tile.
    QCOMPARE(keysOf(*grid), (QStringList{u("r1-0"), u("r1-3")}));
    QCOMPARE(grid->model()->index(1, 0).data(Qt::ToolTipRole).toString(), u("Jar on linen"));

    // A click on the second tile imports the composite's address; meanwhile no tile takes a tap.
    rig.window.resize(1000, 800);
    QTRY_VERIFY(grid->isVisible() && grid->visualRect(grid->model()->index(1, 0)).isValid());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 0)).topLeft() + QPoint(60, 60));
    QTRY_COMPARE(rig.calls.imports, 1);
    // Output 3 has both a plain picture and a composite, and the composite is the one brought in.
    QCOMPARE(rig.calls.importedUrls, QStringList{u("file:///nowhere/3-text.png")});
    QCOMPARE(picker->importing().value_or(QString()), u("r1-3"));
    QVERIFY(grid->tapsOff());
    QVERIFY(grid->model()->index(1, 0).data(StudioPickerModel::BusyRole).toBool());
    grid->activateRow(0);
    QCOMPARE(rig.calls.imports, 1);
    // The live stream's next delivery keeps the same grid and its busy tile.
    rig.backend->runsHandler({run(u("r1"), u("Jar on linen"),
                                  {output(0, "succeeded", "file:///nowhere/0.png"),
                                   output(3, "succeeded", "file:///nowhere/3.png", "image/png", "file:///nowhere/3-text.png")})});
    QCOMPARE(picker->grid(), grid);
    QVERIFY(grid->model()->index(1, 0).data(StudioPickerModel::BusyRole).toBool());
    emit rig.calls.gate.opened();
    QTRY_VERIFY(result);
    QVERIFY(*result);
    // The label is the run's prompt and the kind is the one the caller asked for, both handed
    // through the import call.
    QCOMPARE((*result)->label, u("Jar on linen"));
    QCOMPARE((*result)->kind, u("source"));
}

void TestStudioAssetDialogs::libraryUploads()
{
    Rig rig;
    std::optional<std::optional<StudioAsset>> result;
    storeResult(studioPickFromLibrary(&rig.window, rig.controller, rig.calls.make(), rig.notice(), u("reference")), &result);
    StudioLibraryPicker *picker = nullptr;
    QTRY_VERIFY((picker = rig.window.findChild<StudioLibraryPicker *>()));
    picker->showCreatives(false);
    QVERIFY(rig.calls.assetsData);
    // The kind "logo" is left out of the picker, so a delivery with this asset alone gives the
    // empty state.
    StudioAsset logo{u("logo1"), u("file:///nowhere/logo.png"), u("logo")};
    rig.calls.assetsData({logo});
    QCOMPARE(picker->state(), u("empty"));
    StudioAsset plain{u("a1"), u("file:///nowhere/a1.png"), u("reference"), QString(), u("upload")};
    StudioAsset named{u("a2"), u("file:///nowhere/a2.png"), u("reference"), u("Lid"), u("shopify")};
    rig.calls.assetsData({logo, plain, named});
    QCOMPARE(picker->state(), u("grid"));
    QCOMPARE(keysOf(*picker->grid()), (QStringList{u("a1"), u("a2")}));
    // The first asset has no label, so the tooltip falls back to its last field, "upload"; the
    // second has a label, which wins over "shopify".
    QCOMPARE(picker->grid()->model()->index(0, 0).data(Qt::ToolTipRole).toString(), u("upload"));
    QCOMPARE(picker->grid()->model()->index(1, 0).data(Qt::ToolTipRole).toString(), u("Lid"));
    // An upload comes back as it is, with no import.
    picker->grid()->activateRow(1);
    QTRY_VERIFY(result);
    QVERIFY(*result);
    QCOMPARE((*result)->id, u("a2"));
    QCOMPARE(rig.calls.imports, 0);
}

void TestStudioAssetDialogs::libraryPaintsOnlyVisibleTiles()
{
    // 200 tiles whose addresses are refused: a painted tile asks for its picture and marks it
    // failed at once, so the failed ones are exactly those that were painted.
    Rig rig;
    auto *picker = new StudioLibraryPicker(&rig.window, rig.controller, rig.calls.make(), rig.notice(), u("reference"));
    picker->openOn();
    QList<StudioJob> runs;
    for (int r = 0; r < 50; ++r) {
        QList<StudioJobOutput> own;
        for (int i = 0; i < 4; ++i)
            own << output(i, "succeeded", qPrintable(QStringLiteral("file:///nowhere/%1-%2.png").arg(r).arg(i)));
        runs << run(QStringLiteral("r%1").arg(r), u("p"), own);
    }
    rig.backend->runsHandler(runs);
    StudioPickerGrid *grid = picker->grid();
    QVERIFY(grid);
    QCOMPARE(grid->model()->rowCount(), 200);
    QTRY_VERIFY(grid->failed(u("file:///nowhere/0-0.png")));
    // The last of the 200 tiles is far below the visible part, so its picture must not have been
    // asked for yet. Without this check, a grid that loads everything at once would pass.
    QVERIFY(!grid->failed(u("file:///nowhere/49-3.png")));
    grid->scrollToBottom();
    QTRY_VERIFY(grid->failed(u("file:///nowhere/49-3.png")));
    picker->finish();
}

// The grid is a Tab stop whose tiles the arrows walk with the ring on the keyboard's tile; Return
// or Space asks for the tile as a click does, and a click leaves the keyboard where it was.
void TestStudioAssetDialogs::gridByKeyboard()
{
    // Uses the grid alone in a plain window, beside a text field that gives the keyboard somewhere
    // else to be.
    QWidget window;
    auto *field = new QLineEdit(&window);
    auto *grid = new StudioPickerGrid(StudioPickerShape::square(), &window);
    grid->setGeometry(0, 40, 460, 320);
    grid->tileModel()->setTiles({{u("a"), QString(), u("A")}, {u("b"), QString(), u("B")}, {u("c"), QString(), u("C")}});
    window.resize(460, 360);
    window.show();
    // Keyboard focus is given to widgets in the active window, so the focus checks below mean
    // nothing until this one is active.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Tab focus without click focus is what lets a tile be clicked while the field keeps the
    // keyboard.
    QCOMPARE(grid->focusPolicy(), Qt::TabFocus);
    QSignalSpy asked(grid, &StudioPickerGrid::tileActivated);

    field->setFocus();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(2, 0)).center());
    QCOMPARE(asked.size(), 1);
    QVERIFY(field->hasFocus());

    // The keyboard goes on from the tile last clicked.
    QTest::keyClick(field, Qt::Key_Tab);
    QTRY_VERIFY(grid->hasFocus());
    QCOMPARE(grid->currentIndex().row(), 2);
    QTest::keyClick(grid, Qt::Key_Left);
    QCOMPARE(grid->currentIndex().row(), 1);
    const QRect tile = grid->tileRect(grid->visualRect(grid->currentIndex()));
    const QColor ring = AppTheme::of(grid).scheme.primary;
    // Looks at one pixel, in the middle of the tile's top edge and one row down, where the ring is
    // drawn. The three channel differences together may reach 59, which allows for smoothing at
    // the edge. grab() paints the grid anew, so no wait is needed.
    const auto ringOn = [&](const QRect &t) {
        const QColor c = grid->viewport()->grab().toImage().pixelColor(t.center().x(), t.top() + 1);
        return qAbs(c.red() - ring.red()) + qAbs(c.green() - ring.green()) + qAbs(c.blue() - ring.blue()) < 60;
    };
    QVERIFY(ringOn(tile));
    QVERIFY(!ringOn(grid->tileRect(grid->visualRect(grid->model()->index(2, 0)))));
    QTest::keyClick(grid, Qt::Key_Return);
    QTest::keyClick(grid, Qt::Key_Space);
    // One request from the earlier click and one from each key. Entry 0 is the click on row 2, so
    // the keys are entries 1 and 2, both for row 1.
    QCOMPARE(asked.size(), 3);
    QCOMPARE(asked.at(1).at(0).toInt(), 1);
    QCOMPARE(asked.at(2).at(0).toInt(), 1);
    field->setFocus();
    // The tile is still the current one, but the ring shows where the keyboard is and must go when
    // the focus leaves the grid.
    QVERIFY(!ringOn(tile));
}

// Supplies main() with a QApplication, which the widgets need. The .moc include below is required
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestStudioAssetDialogs)
#include "test_studio_asset_dialogs.moc"
