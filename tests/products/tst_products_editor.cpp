/*
 * Drives the product editor dialog and its helper functions without a real back end. A test
 * registers the answers it wants on the fake server, opens the dialog for a given product or for
 * none, fills in widgets found by object name, awaits save() and then checks the requests the
 * server recorded. Those request counts are exact, so they hold only when the log is empty as a
 * test starts. The unit-row, image-preparation and barcode tests call the helpers directly, and
 * the screenshot test mainly writes pictures for a person to look at.
 */
#include "core/network/api_client.h"
#include "core/theme/theme_controller.h"
#include "features/admin/products/editor/product_barcode_card.h"
#include "features/admin/products/editor/product_editor_dialog.h"
#include "features/admin/products/editor/product_image_preparation.h"
#include "features/admin/products/editor/product_units.h"
#include "platform/preferences_store.h"
#include "platform/secret_store.h"
#include "products/products_test_support.h"
#include "support/fake_server.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include "shared/ui/tillora_button.h"

#include <QBuffer>
#include <QComboBox>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace mirvanto;
using mirvanto::test::FakeReply;
using mirvanto::test::FakeServer;
using mirvanto::test::waitForTask;

namespace {

// Lets the tests write JSON with single quotes instead of escaped double ones. Every apostrophe is
// replaced, so no value may contain one, and text that does not parse comes back as an empty
// object without any failure.
QJsonObject j(const char *text)
{
    QByteArray raw(text);
    raw.replace('\'', '"');
    return QJsonDocument::fromJson(raw).object();
}

// Encodes in memory: the buffer writes straight into out, so no temporary file is needed and the
// caller gets plain bytes to hand to the code under test.
QByteArray jpegOf(const QImage &image, int quality = 90)
{
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    QImageWriter w(&b, "jpeg");
    w.setQuality(quality);
    w.write(image);
    return out;
}

// A JPEG with an EXIF APP1 segment that says "rotate 90° clockwise to view" (orientation 6).
QByteArray jpegWithOrientation6(const QImage &image)
{
    QByteArray jpeg = jpegOf(image);
    // The length is passed explicitly here and below because the data holds zero bytes; the
    // constructor without a length would stop at the first one.
    QByteArray exif("Exif\0\0", 6);
    exif += QByteArray("MM\0\x2a\0\0\0\x08", 8);                  // big-endian TIFF, IFD at 8
    exif += QByteArray("\0\x01", 2);                              // one entry
    exif += QByteArray("\x01\x12\0\x03\0\0\0\x01\0\x06\0\0", 12); // Orientation SHORT 6
    exif += QByteArray("\0\0\0\0", 4);                            // no next IFD
    QByteArray segment("\xff\xe1", 2);
    // A JPEG segment's length counts its own two bytes but not the marker. The EXIF data is 6 + 8
    // + 2 + 12 + 4 = 32 bytes, so len is 34 and is written high byte first as 0 and 34.
    const int len = exif.size() + 2;
    segment.append(char(len >> 8)).append(char(len & 0xff)).append(exif);
    // The first two bytes of a JPEG are its start marker, which has to stay in front; the new
    // segment goes directly after it and the rest of the file follows untouched.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// Random pixels compress very badly, which is how the tests get a large JPEG from modest
// dimensions. The content differs from run to run, so no test may depend on a particular pixel of
// it.
QImage noise(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    auto *rng = QRandomGenerator::global();
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        // Format_RGB32 stores one QRgb per pixel and expects the top byte to be 0xff, hence the OR
        // over the random value.
        for (int x = 0; x < w; ++x)
            line[x] = rng->generate() | 0xff000000u;
    }
    return img;
}

QString shotDir()
{
    return mirvanto::test::screenshotFolder();
}

} // namespace

// The product editor: the unit rows and their payload, the create and update bodies, field
// messages, the single-flight save, the image preparation and the barcode card.
class TestProductsEditor : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    // Shared by all tests of the class and started once in initTestCase(). Routes and recorded
    // requests live in it, so a test has to register its routes before it calls save().
    FakeServer m_server;
    QTemporaryDir m_secrets;

    // The caller owns the returned dialog, and the tests here put it in a unique_ptr at once. With
    // images set, the dialog is built with its image part enabled, which the upload test needs.
    ProductEditorDialog *makeDialog(const std::optional<Product> &product, bool images = false)
    {
        ProductEditorDialog::Options o;
        Category tea;
        tea.id = 7;
        tea.name = QStringLiteral("Tea");
        o.categories = {tea};
        o.imagesEnabled = images;
        // The 7 matches the id of the only category, so a new product starts with a category
        // chosen: the create test expects 'category':7 without ever touching the combo box.
        auto *d = new ProductEditorDialog(ProductEditorValues::fromProduct(product, 7), o);
        // A successful save closes the dialog. If closing also deleted it, the unique_ptr of the
        // test would delete it a second time, and checks made after the save would read freed
        // memory.
        d->setAttribute(Qt::WA_DeleteOnClose, false);
        return d;
    }
    // Replaces the whole text of a field. setText() emits textChanged but not textEdited, so a
    // slot connected only to the latter would not notice. When the field is missing, QVERIFY2
    // records the failure and leaves this helper only; the calling test carries on.
    static void type(ProductEditorDialog *d, const QString &name, const QString &text)
    {
        auto *e = d->findChild<QLineEdit *>(name);
        QVERIFY2(e, qPrintable(name));
        e->setText(text);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_server.start()); }

protected:
    // Kept out of the slot sections on purpose: Qt Test runs private slots as tests, and this is
    // preparation, not a test.
    void setUp() override { mirvanto::test::signInAgainst(m_server, m_secrets); }

private Q_SLOTS:
    // Shows which unit the Add button proposes: the first code of the family not yet in the list,
    // and box again once all have been used.
    void addUnitWalksTheFamilyThenRepeatsBox()
    {
        QList<ProductUnitDraft> drafts;
        ProductUnits::resetBaseUnit(drafts, QStringLiteral("pcs"));
        QStringList codes, factors;
        // Each proposal is appended before the next is asked for, because nextUnit() decides from
        // the rows already present. Without the append it would see the same list five times.
        for (int i = 0; i < 5; ++i) {
            drafts.append(
                ProductUnits::nextUnit(drafts, QStringLiteral("count"), QStringLiteral("pcs")));
            codes << drafts.last().code;
            factors << drafts.last().factor;
        }
        QCOMPARE(codes.join(','), QStringLiteral("box,pack,carton,dozen,box"));
        QCOMPARE(factors.join(','), QStringLiteral("1,1,1,12,1"));
        // The list now has six rows, the pcs base and the five added ones, with box among them
        // twice. A code may go out only once, so five entries remain.
        const QJsonArray payload = ProductUnits::unitPayload(drafts, QStringLiteral("pcs"), true);
        QCOMPARE(payload.size(), 5); // the second box is dropped
    }

    // Qt Test runs this first to fill the table, then runs unitPayloadNormalisesCodes() once for
    // each row. The columns are the product's base unit, the code of its single unit row and the
    // codes expected in the payload.
    void unitPayloadNormalisesCodes_data()
    {
        QTest::addColumn<QString>("baseUnit");
        QTest::addColumn<QString>("rowCode");
        QTest::addColumn<QString>("codes");
        // Both sides are trimmed and lower-cased before they are compared: "PCS" and " Pcs " both
        // become "pcs", so the row counts as the base and no second one is added.
        QTest::newRow("capitalised base with its row: sent once") << "PCS"
                                                                  << " Pcs "
                                                                  << "pcs";
        // The row is flagged as base in the test body, yet its code is g while the product's base
        // is kg. The code decides, not the flag, so a kg entry is put in front.
        QTest::newRow("base without a row is added first") << "kg"
                                                           << "g"
                                                           << "kg,g";
        QTest::newRow("server capitals lower-cased") << "pcs"
                                                     << "PCS"
                                                     << "pcs";
    }
    void unitPayloadNormalisesCodes()
    {
        QFETCH(QString, baseUnit);
        QFETCH(QString, rowCode);
        QFETCH(QString, codes);
        ProductUnitDraft row;
        row.code = rowCode;
        row.factor = QStringLiteral("1.0");
        row.isBase = true;
        const QJsonArray payload = ProductUnits::unitPayload({row}, baseUnit, false);
        QStringList got;
        for (const auto &v : payload) {
            got << v.toObject().value("unit_code").toString();
            // With the last argument false the cost key must be absent altogether, not present
            // with a null value.
            QVERIFY(!v.toObject().contains("cost_price"));
        }
        QCOMPARE(got.join(','), codes);
    }

    // Compares the complete body instead of single fields, so a key that is added, dropped or
    // renamed fails the test. Key order does not matter in a QJsonObject, but the order of the
    // units array does.
    void createSendsTheExactBody()
    {
        m_server.on("POST", "products/products/",
                    FakeReply::json(201, j("{'id':41,'name':'Green tea'}")));
        std::unique_ptr<ProductEditorDialog> d(makeDialog(std::nullopt));
        type(d.get(), "editorName", "  Green tea ");
        type(d.get(), "editorPrice", "12.5");
        // An empty amount is sent as null and not as 0: the expected body has
        // 'last_purchase_cost':null.
        type(d.get(), "editorCost", "");
        type(d.get(), "editorMinLevel", "2");
        // Row 0 is the pcs base that a new product starts with, so the two clicks create row 1
        // (box) and row 2 (pack). Field names such as unitFactor_1 end in that row index.
        d->findChild<TilloraButton *>("editorAddUnit")->click();
        d->findChild<TilloraButton *>("editorAddUnit")->click();
        // The fields of the new rows may appear only after the event loop has run, so the test
        // waits for the last of them before typing.
        QTRY_VERIFY(d->findChild<QLineEdit *>("unitFactor_2"));
        type(d.get(), "unitFactor_1", "24");
        type(d.get(), "unitSale_1", "250");
        // A scan fills the barcode of the product itself; the barcodes of the three units stay
        // null in the body below.
        d->applyScannedBarcode("4006381333931");
        waitForTask(d->save());
        const auto reqs = m_server.requestsTo("POST", "products/products/");
        QCOMPARE(reqs.size(), 1);
        // Row 1 carries the typed factor 24 and price 250, while the untouched pack row goes out
        // with factor 1 and a null price. Fields left empty are present as null, and only the base
        // unit is the default for sale and purchase.
        const QJsonObject expected = j(
            "{'category':7,'name':'Green tea','sku':null,'barcode':'4006381333931','uom':'pcs',"
            "'unit_family':'count','base_unit':'pcs','units':["
            "{'unit_code':'pcs','unit_name':'PCS','factor_to_base':1,'is_base':true,"
            "'is_default_sale':true,'is_default_purchase':true,'barcode':null,'selling_price':null,"
            "'cost_price':null,'is_active':true},"
            "{'unit_code':'box','unit_name':'Box','factor_to_base':24,'is_base':false,"
            "'is_default_sale':false,'is_default_purchase':false,'barcode':null,'selling_price':"
            "250,"
            "'cost_price':null,'is_active':true},"
            "{'unit_code':'pack','unit_name':'Pack','factor_to_base':1,'is_base':false,"
            "'is_default_sale':false,'is_default_purchase':false,'barcode':null,'selling_price':"
            "null,"
            "'cost_price':null,'is_active':true}],"
            "'selling_price':12.5,'last_purchase_cost':null,'min_level':2,'reorder_point':null,"
            "'description':null,'is_active':true}");
        QCOMPARE(reqs.first().jsonObject(), expected);
    }

    // Opens an existing product and saves it without any change. The answer is registered for both
    // PATCH and PUT and the two logs are added up, so either method passes as long as exactly one
    // request is sent.
    void editSendsAnUpdateWithTheLoadedUnits()
    {
        m_server.on("PATCH", "products/products/5/",
                    FakeReply::json(200, j("{'id':5,'name':'Tea'}")));
        m_server.on("PUT", "products/products/5/",
                    FakeReply::json(200, j("{'id':5,'name':'Tea'}")));
        // The unit code is in capitals here, as a server might return it; the body checked at the
        // end must carry it in lower case.
        Product p = Product::fromJson(
            j("{'id':5,'name':'Tea','category':7,'selling_price':12,'base_unit':'pcs','sku':'T1',"
              "'units':[{'unit_code':'PCS','unit_name':'PCS','factor_to_base':1,'is_base':true,"
              "'is_default_sale':true,'is_default_purchase':true}]}"));
        std::unique_ptr<ProductEditorDialog> d(makeDialog(p));
        // A whole number from the server is shown with one decimal, so 12 reads "12.0".
        QCOMPARE(d->findChild<QLineEdit *>("editorPrice")->text(), QStringLiteral("12.0"));
        waitForTask(d->save());
        auto reqs = m_server.requestsTo("PATCH", "products/products/5/");
        reqs += m_server.requestsTo("PUT", "products/products/5/");
        QCOMPARE(reqs.size(), 1);
        const QJsonObject body = reqs.first().jsonObject();
        // Nobody typed the SKU in this test. It is in the body because an update sends the loaded
        // values too, not just the edited ones.
        QCOMPARE(body.value("sku").toString(), QStringLiteral("T1"));
        QCOMPARE(body.value("selling_price").toDouble(), 12.0);
        const QJsonArray units = body.value("units").toArray();
        QCOMPARE(units.size(), 1);
        QCOMPARE(units[0].toObject().value("unit_code").toString(), QStringLiteral("pcs"));
        QCOMPARE(units[0].toObject().value("factor_to_base").toDouble(), 1.0);
    }

    // A price the server kept with binary noise (0.1 + 0.2) is shown and sent back as the
    // amount it stands for, and a typed amount with every cent reaches the server as typed.
    void pricesStayExact()
    {
        m_server.on("PATCH", "products/products/5/",
                    FakeReply::json(200, j("{'id':5,'name':'Tea'}")));
        // As a double this sum is 0.30000000000000004, not 0.3. The same value goes into the
        // product's price and cost and into those of its box unit.
        const double noisy = 0.1 + 0.2;
        QJsonObject unit = j("{'unit_code':'box','unit_name':'Box','factor_to_base':24}");
        unit.insert("selling_price", noisy);
        unit.insert("cost_price", noisy);
        QJsonObject json = j("{'id':5,'name':'Tea','category':7,'base_unit':'pcs'}");
        json.insert("selling_price", noisy);
        json.insert("last_purchase_cost", noisy);
        json.insert("units", QJsonArray{unit});
        std::unique_ptr<ProductEditorDialog> d(makeDialog(Product::fromJson(json)));
        QCOMPARE(d->findChild<QLineEdit *>("editorPrice")->text(), QStringLiteral("0.3"));
        QCOMPARE(d->findChild<QLineEdit *>("editorCost")->text(), QStringLiteral("0.3"));
        // Ten significant digits: a conversion limited to the usual six would send 1.23457e+07 in
        // place of the amount typed.
        type(d.get(), "editorMinLevel", "12345678.91");
        waitForTask(d->save());
        const auto reqs = m_server.requestsTo("PATCH", "products/products/5/");
        QCOMPARE(reqs.size(), 1);
        // The raw bytes are searched because parsing them would turn the amounts back into doubles
        // and hide how they were written.
        const QByteArray sent = reqs.first().body;
        // The comma is part of the search text so that the number must end there:
        // 0.30000000000000004 begins with 0.3 as well but does not match.
        QVERIFY2(sent.contains("\"selling_price\":0.3,"), sent.constData());
        QVERIFY2(sent.contains("\"last_purchase_cost\":0.3,"), sent.constData());
        QVERIFY2(sent.contains("\"min_level\":12345678.91,"), sent.constData());
        // Looks through the whole body, so it covers the price and cost of the box unit, which
        // have no check of their own.
        QVERIFY2(!sent.contains("0.30000000000000004"), sent.constData());
    }

    void invalidInputShowsMessagesAndSendsNothing()
    {
        // Registered although nothing should arrive: if a create were sent by mistake it would be
        // answered normally and show up in the count at the end.
        m_server.on("POST", "products/products/", FakeReply::json(201, j("{'id':1}")));
        std::unique_ptr<ProductEditorDialog> d(makeDialog(std::nullopt));
        // Trimmed, this leaves one letter, which is too short to be accepted as a name.
        type(d.get(), "editorName", " T ");
        d->findChild<TilloraButton *>("editorAddUnit")->click();
        QTRY_VERIFY(d->findChild<QLineEdit *>("unitFactor_1"));
        type(d.get(), "unitFactor_1", "0");
        // Index -1 clears the selection, which undoes the category the dialog starts with.
        d->findChild<QComboBox *>("editorCategory")->setCurrentIndex(-1);
        waitForTask(d->save());
        // One save reports all three problems together instead of stopping at the first. Errors of
        // a unit row are keyed by field and row index, as in "factor:1".
        QCOMPARE(d->fieldError("name"), QStringLiteral("Enter a valid name"));
        QCOMPARE(d->fieldError("category"), QStringLiteral("Select a category"));
        QCOMPARE(d->fieldError("factor:1"), QStringLiteral("Invalid"));
        QVERIFY(m_server.requests().isEmpty());
    }

    // The save has two steps, the product and then its image. When the second fails, the product
    // already exists, so the dialog has to remember id 77 and turn the next save into an update;
    // creating again would leave a duplicate.
    void failedImageStepThenRetryUpdatesTheCreatedProduct()
    {
        m_server.on("POST", "products/products/",
                    FakeReply::json(201, j("{'id':77,'name':'Tea'}")));
        m_server.on("POST", "products/products/77/image/",
                    FakeReply::json(500, j("{'detail':'x'}")));
        m_server.on("PATCH", "products/products/77/",
                    FakeReply::json(200, j("{'id':77,'name':'Tea'}")));
        m_server.on("PUT", "products/products/77/",
                    FakeReply::json(200, j("{'id':77,'name':'Tea'}")));
        std::unique_ptr<ProductEditorDialog> d(makeDialog(std::nullopt, true));
        type(d.get(), "editorName", "Tea");
        d->setPickedImage(jpegOf(noise(8, 8)), "p.jpg");
        waitForTask(d->save());
        QCOMPARE(d->editingProductId(), std::optional<qint64>(77));
        QVERIFY(!d->isSaving());
        // From here on the upload route answers with success, so the retry can run to its end.
        m_server.on("POST", "products/products/77/image/",
                    FakeReply::json(200, j("{'id':77,'name':'Tea'}")));
        // Created after the failed attempt, so the single signal counted below belongs to the
        // retry.
        QSignalSpy saved(d.get(), &ProductEditorDialog::saved);
        waitForTask(d->save());
        QCOMPARE(saved.size(), 1);
        QVERIFY(saved.first().first().toBool()); // still the creation: the list goes to page 1
        // Counted over both saves: one create from the first attempt, and exactly one update from
        // the second, whichever of the two methods it uses.
        QCOMPARE(m_server.requestsTo("POST", "products/products/").size(), 1);
        QCOMPARE(m_server.requestsTo("PATCH", "products/products/77/").size() +
                     m_server.requestsTo("PUT", "products/products/77/").size(),
                 1);
        const auto uploads = m_server.requestsTo("POST", "products/products/77/image/");
        // One upload from each attempt: the picked image is kept after the failure and the user
        // need not choose it again.
        QCOMPARE(uploads.size(), 2);
        QVERIFY(uploads.first().part("image"));
    }

    // Two quick presses of Save while the create is in flight send one request; Close and the
    // close icon do nothing meanwhile.
    void saveIsSingleFlight()
    {
        // The delay of 300 ms keeps the create in flight while the test presses Save again and
        // tries to close the dialog.
        m_server.on("POST", "products/products/",
                    FakeReply::json(201, j("{'id':78,'name':'Tea'}")).delayed(300));
        std::unique_ptr<ProductEditorDialog> d(makeDialog(std::nullopt));
        type(d.get(), "editorName", "Tea");
        d->show();
        // Deliberately not awaited, so the lines below run in the middle of the save. The dialog
        // must already count as saving when save() returns, or a second press could slip through.
        auto first = d->save();
        QVERIFY(d->isSaving());
        d->findChild<TilloraButton *>("editorSave")->click();
        // This is also what QDialog runs for the Escape key. The function is virtual, so a call
        // through the base class still reaches an override in the editor.
        static_cast<QDialog *>(d.get())->reject();
        QVERIFY(d->isVisible());
        waitForTask(std::move(first));
        QCOMPARE(m_server.requestsTo("POST", "products/products/").size(), 1);
        QVERIFY(!d->isVisible()); // the successful save closed it
    }

    // The extension is what follows the last dot, in lower case. The upload name replaces that
    // part with .jpg and keeps the case of the rest, so Photo.HEIC becomes Photo.jpg and a.b.png
    // becomes a.b.jpg.
    void imageNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("jpg");
        QTest::newRow("heic") << "Photo.HEIC"
                              << "heic"
                              << "Photo.jpg";
        QTest::newRow("two dots") << "a.b.png"
                                  << "png"
                                  << "a.b.jpg";
        // There is nothing before the dot, so cutting the extension off would leave an empty stem;
        // the whole name is kept and .jpg is added to it.
        QTest::newRow("dot only") << ".png"
                                  << "png"
                                  << ".png.jpg";
        QTest::newRow("trailing dot") << "x."
                                      << ""
                                      << "x.jpg";
        QTest::newRow("none") << "scan"
                              << ""
                              << "scan.jpg";
    }
    void imageNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, ext);
        QFETCH(QString, jpg);
        QCOMPARE(ProductImagePreparation::extensionOf(name), ext);
        QCOMPARE(ProductImagePreparation::jpgNameFor(name), jpg);
    }

    // A small file of an accepted type is handed on byte for byte, without another lossy encoding.
    // The bytes are a JPEG and the name says PNG: neither is altered, and the capitals of the
    // extension do no harm.
    void smallAcceptedFilesPassUnchanged()
    {
        const QByteArray bytes = jpegOf(noise(20, 20));
        const auto r = ProductImagePreparation::prepare({bytes, "Logo.PNG"});
        QCOMPARE(r.bytes, bytes);
        QCOMPARE(r.name, QStringLiteral("Logo.PNG"));
        QVERIFY(!r.optimized);
        // A name of spaces is no name, so the default one is used.
        const auto blank = ProductImagePreparation::prepare({bytes, "   "});
        QCOMPARE(blank.name, QStringLiteral("product.jpg"));
    }

    void exifRotatedPhotoComesOutUpright()
    {
        // Stored landscape 40 × 20, left half red; orientation 6 means it is viewed portrait.
        QImage stored(40, 20, QImage::Format_RGB32);
        stored.fill(Qt::blue);
        // The painter is a temporary that ends with this statement, so painting is finished before
        // the image is encoded on the next line.
        QPainter(&stored).fillRect(0, 0, 20, 20, Qt::red);
        const QByteArray bytes = jpegWithOrientation6(stored);
        // The .heic ending sends this small file through conversion, where one named .PNG of
        // similar size would pass unchanged. Decoding goes by the content, which is a JPEG with a
        // rotation tag.
        const auto r = waitForTask(ProductImagePreparation::prepareAsync({bytes, "photo.heic"}));
        QCOMPARE(r.name, QStringLiteral("photo.jpg"));
        QVERIFY(r.optimized);
        QImage out = QImage::fromData(r.bytes);
        // QBuffer needs a pointer to a modifiable array and r is const, hence the copy. The format
        // is then read from the bytes themselves and not taken from the new name.
        QByteArray copy = r.bytes;
        QBuffer b(&copy);
        QCOMPARE(QImageReader(&b).format(), QByteArray("jpeg"));
        // Turning the picture by a quarter swaps its sides: 40 × 20 stored becomes 20 × 40. The
        // rotation has to be applied to the pixels, since the re-encoded file is judged by its
        // size and colours.
        QCOMPARE(out.size(), QSize(20, 40));
        // Rotated clockwise, the red half is on top.
        QVERIFY(qRed(out.pixel(10, 5)) > 200 && qBlue(out.pixel(10, 5)) < 80);
        // The samples at y = 5 and y = 35 lie well away from the colour edge at y = 20. They are
        // compared with thresholds because JPEG is lossy and does not return the exact colours.
        QVERIFY(qBlue(out.pixel(10, 35)) > 200);
    }

    void largeImageShrinksUnderTheLimit()
    {
        const QByteArray bytes = jpegOf(noise(2600, 1300), 95);
        // Guards the test itself: if the source were already under the limit, nothing would have
        // to shrink and the checks below would prove little.
        QVERIFY(bytes.size() > ProductImagePreparation::kSizeLimit);
        const auto r = waitForTask(ProductImagePreparation::prepareAsync({bytes, "big.jpg"}));
        QVERIFY(r.bytes.size() <= ProductImagePreparation::kSizeLimit);
        QCOMPARE(r.name, QStringLiteral("big.jpg"));
        QVERIFY(r.optimized);
        const QImage out = QImage::fromData(r.bytes, "JPEG");
        QVERIFY(!out.isNull());
        // The longer side is capped as well as the byte size; a 2600 × 1300 source scaled evenly
        // may be 1280 × 640 at most.
        QVERIFY(std::max(out.width(), out.height()) <= 1280);
    }

    void undecodableLargeFileFails()
    {
        // One byte over the limit is the smallest file that must be reduced. As it cannot be
        // decoded it cannot be reduced, and prepare() throws instead of passing on a file that is
        // too big.
        const QByteArray junk(ProductImagePreparation::kSizeLimit + 1, 'x');
        QVERIFY_THROWS_EXCEPTION(std::exception, ProductImagePreparation::prepare({junk, "a.bin"}));
        // The same kind of junk below the limit is returned as it came, so being undecodable is an
        // error only when the file has to shrink.
        const QByteArray small(100, 'x');
        QCOMPARE(ProductImagePreparation::prepare({small, "a.bin"}).bytes, small);
    }

    void barcodeCardDrawsAScannableSymbol()
    {
        const QImage symbol = ProductBarcodeBars::render("4006381333931");
        QVERIFY(!symbol.isNull());
        QVERIFY(symbol.width() > 60);
        QVERIFY(ProductBarcodeBars::render("").isNull());
        ProductBarcodeCard card;
        card.resize(320, 220);
        // The card has not been shown yet, so isVisible() would be false for any child.
        // isVisibleTo() asks whether the label would be seen once the card is.
        QVERIFY(card.findChild<QLabel *>("emptyBarcodePreview")->isVisibleTo(&card));
        card.setBarcode("4006381333931");
        QVERIFY(!card.findChild<QLabel *>("emptyBarcodePreview")->isVisibleTo(&card));
        card.show();
        const QImage shot = card.grab().toImage();
        shot.save(shotDir() + "/products_barcode_card.png");
        ProductBarcodeBars tiny;
        tiny.setText("ABCD");
        tiny.resize(0, 0);
        tiny.grab(); // no area: draws nothing, does not fail
    }

    // Writes pictures of the editor wide, narrow and dark. Apart from one check of the narrow
    // layout nothing is asserted, so a visual change is noticed only by looking at the images.
    void editorScreenshots()
    {
        Product p = Product::fromJson(
            j("{'id':5,'name':'Green tea','category':7,'selling_price':12,'last_purchase_cost':4,"
              "'base_unit':'pcs','sku':'GT-1','barcode':'4006381333931','min_level':5,"
              "'reorder_point':10,'units':[{'unit_code':'pcs','unit_name':'PCS','factor_to_base':1,"
              "'is_base':true,'is_default_sale':true,'is_default_purchase':true},"
              "{'unit_code':'box','unit_name':'Box','factor_to_base':24,'selling_price':270}]}"));
        std::unique_ptr<ProductEditorDialog> d(makeDialog(p, true));
        d->resize(1040, 820);
        d->show();
        // Gives pending layout and paint events time to run, so that the picture shows the settled
        // dialog.
        QTest::qWait(50);
        d->grab().save(shotDir() + "/products_editor.png");
        // The button's parent widget is grabbed to get a picture of the units section alone.
        d->findChild<QWidget *>("editorAddUnit")
            ->parentWidget()
            ->grab()
            .save(shotDir() + "/products_units_editor.png");

        // The one-column form of a narrow window, and the wide one in dark.
        ProductEditorDialog::Options narrowOptions;
        Category tea;
        tea.id = 7;
        tea.name = QStringLiteral("Tea");
        narrowOptions.categories = {tea};
        narrowOptions.imagesEnabled = true;
        QWidget window;
        window.resize(700, 900);
        // Built by hand because makeDialog() passes no parent, and the layout depends on the
        // parent window: 700 px is below the 760 px at which it changes.
        auto *narrow =
            new ProductEditorDialog(ProductEditorValues::fromProduct(p, 7), narrowOptions, &window);
        QVERIFY(!narrow->isWide());
        narrow->show();
        QTest::qWait(50);
        narrow->grab().save(shotDir() + "/products_editor_narrow.png");
        narrow->findChild<QWidget *>("editorContent")
            ->grab()
            .save(shotDir() + "/products_editor_narrow_content.png");
        delete narrow;
        // The appearance is switched before the dark dialog is built, so the dialog is dark from
        // the start.
        waitForTask(ThemeController::instance()->setAppearanceMode(TilloraAppearanceMode::dark));
        std::unique_ptr<ProductEditorDialog> dark(makeDialog(p, true));
        dark->resize(1040, 820);
        dark->show();
        QTest::qWait(50);
        dark->grab().save(shotDir() + "/products_editor_dark.png");
        // The controller is a single shared instance, so without this the tests that run later
        // would be in dark appearance.
        waitForTask(ThemeController::instance()->setAppearanceMode(TilloraAppearanceMode::light));
    }

    // The editor follows the window across 760 px, rebuilding its layout, and what was typed
    // (fields and unit rows) survives the switch both ways and reaches the body.
    void layoutSwitchKeepsWhatWasTyped()
    {
        QWidget window;
        window.resize(1200, 900);
        window.show();
        auto *d =
            new ProductEditorDialog(ProductEditorValues::fromProduct(std::nullopt, 7), {}, &window);
        // Declared after window, so it is destroyed first: the dialog then leaves its parent's
        // list of children before the window goes. In the opposite order the window would delete
        // the dialog and the unique_ptr would delete it again.
        std::unique_ptr<ProductEditorDialog> owner(d);
        QVERIFY(d->isWide());
        QVERIFY(d->findChild<QWidget *>("editorUnitsTable"));
        type(d, "editorName", "Green tea");
        type(d, "editorPrice", "3");
        d->findChild<TilloraButton *>("editorAddUnit")->click();
        QTRY_VERIFY(d->findChild<QLineEdit *>("unitFactor_1"));
        type(d, "unitFactor_1", "24");

        window.resize(700, 900);
        QTRY_VERIFY(!d->isWide());
        QVERIFY(d->findChild<QWidget *>("editorUnitCards"));
        // The wide table must be gone, not merely hidden, because both layouts use the same field
        // names and a lookup by name could otherwise find a stale field.
        QVERIFY(!d->findChild<QWidget *>("editorUnitsTable"));
        QCOMPARE(d->findChild<QLineEdit *>("editorName")->text(), QStringLiteral("Green tea"));
        QCOMPARE(d->findChild<QLineEdit *>("unitFactor_1")->text(), QStringLiteral("24"));
        QVERIFY(d->maximumWidth() <= 820);
        // Typed in the narrow layout, as is the switch clicked next, so the way back to the wide
        // layout has edits of its own to carry over.
        type(d, "unitSale_1", "60");
        QTest::mouseClick(d->findChild<QAbstractButton *>("editorActive"), Qt::LeftButton);

        d->setWide(true);
        // Exactly one field may bear this name directly after the switch; a leftover from the
        // narrow cards would make it two.
        QCOMPARE(d->findChildren<QLineEdit *>("unitSale_1").size(), 1);
        // Builds the body straight from the dialog's values, so this test needs no route and sends
        // no request.
        const QJsonObject body = d->values().body(true);
        QCOMPARE(body.value("name").toString(), QStringLiteral("Green tea"));
        QCOMPARE(body.value("selling_price").toDouble(), 3.0);
        QCOMPARE(body.value("is_active"), QJsonValue(false));
        const QJsonArray units = body.value("units").toArray();
        QCOMPARE(units.size(), 2);
        QCOMPARE(units.at(1).toObject().value("factor_to_base").toDouble(), 24.0);
        QCOMPARE(units.at(1).toObject().value("selling_price").toDouble(), 60.0);
    }
};

// The .moc include below is required because the Q_OBJECT class is declared in a .cpp file: the
// generated code has to be compiled where the class is visible.
MIRVANTO_TEST_MAIN(TestProductsEditor)
#include "tst_products_editor.moc"
