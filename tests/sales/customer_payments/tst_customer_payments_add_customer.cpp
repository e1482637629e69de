/*
 * Drives AddNewCostumerDialog against a scripted server, from loading the categories through the
 * form to the create request and the photo upload that may follow it. setUp() resets the client
 * and provides the category route and a parent window; a test adds the customer routes it needs
 * before saving. openDialog() hands over a dialog whose categories have loaded, and the tests then
 * fill fields by object name, wait for save() and compare the request log with the dialog's own
 * state. The rules for names, e-mails, the default category and photo size are checked through
 * static methods, without a dialog.
 */
#include "core/network/api_client.h"
#include "core/theme/operations_theme_colors.h"
#include "features/admin/sales/customer_payments/add_new_costumer_dialog.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_text_field.h"
#include "support/appearance.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QTest>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Encodes a one-colour image in memory, so the photo tests can choose exact dimensions and need no
// image file.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Sets the text directly, without key events. A field that is not found is skipped, so only the
// later checks on the form or the request would show it.
void type(QWidget *dialog, const QString &field, const QString &text)
{
    if (auto *f = findByName<TilloraTextField>(dialog, field)) f->setText(text);
}

} // namespace

class TestCustomerPaymentsAddCustomer : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Handed to the dialogs as their parent; tearDown() destroys it before the server stops.
    std::unique_ptr<QWidget> m_window;

    // Returns nullptr if the categories are still loading when the wait runs out. The caller
    // deletes the dialog. The 3 is the business id, which savesTheCustomer() expects back as
    // "business" in the request body.
    AddNewCostumerDialog *openDialog()
    {
        auto *dialog = new AddNewCostumerDialog(m_window.get(), 3);
        dialog->show();
        if (!waitFor([dialog] { return !dialog->isLoadingCategories(); })) return nullptr;
        return dialog;
    }

protected:
    void setUp() override
    {
        QVERIFY(m_server.start());
        ApiClient::resetForTests();
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        // The ids come in both shapes, the number 4 and the text "5", and the REGULAR row is
        // second. A preselected 5 therefore shows that a text id is read as a number and that the
        // code counts for more than the row order.
        m_server.on("GET", "customer-categories/",
                    FakeReply::json(
                        200, QJsonObject{{"results",
                                          QJsonArray{QJsonObject{{"id", 4}, {"name", "Wholesale"}},
                                                     QJsonObject{{"id", "5"},
                                                                 {"name", "Regular"},
                                                                 {"code", "REGULAR"}}}}}));
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 700);
        m_window->show();
    }
    void tearDown() override
    {
        // Cleared first, so that a handler set by one test does not answer the dialogs of the
        // next.
        DialogResponder::clear();
        m_window.reset();
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
    }

private Q_SLOTS:
    void fits_data() { addFitRows(FitRows::widthsInOne); }
    void fits()
    {
        QFETCH(bool, dark);
        // Set before the dialog is built, so that it opens in the row's appearance, and held until
        // the test ends.
        const InAppearance appearance(dark);
        AddNewCostumerDialog *dialog = openDialog();
        QVERIFY(dialog);
        checkFitsAtEveryWidth(dialog, QStringLiteral("fit_customer_payment_add_customer"), 800,
                              dark);
        delete dialog;
    }

    // Opened in light, the dialog follows a switch to dark and back; the empty photo's circle
    // takes the dark table header's colour while dark.
    void followsThemeSwitch()
    {
        AddNewCostumerDialog *dialog = openDialog();
        QVERIFY(dialog);
        // Samples one pixel of the preview's pixmap, as the circle is drawn into the image. The
        // label is looked up on every call; if it is missing, the invalid colour returned makes
        // the comparison fail.
        const auto circle = [dialog] {
            auto *preview = findByName<QLabel>(dialog, "addCustomerPhotoPreview");
            return preview ? preview->pixmap().toImage().pixelColor(28, 50) : QColor();
        };
        QCOMPARE(circle(), OperationsThemeColors::operationsTableHeader());
        if (checkFollowsTheme(dialog, QStringLiteral("customer_payments_add_customer"))) {
            useAppearance(true);
            // Both sides are evaluated again on each try, so a preview that is redrawn shortly
            // after the switch still passes.
            QTRY_COMPARE(circle(), OperationsThemeColors::operationsTableHeader());
            // Back to light, so that dark is not left on for the tests that follow.
            useAppearance(false);
        }
        delete dialog;
    }

    // An empty expected error stands for no value from the validator, which validation() turns
    // into empty text. The two rows about names leave the e-mail empty and expect no error for it,
    // so an e-mail is optional.
    void validation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("nameError");
        QTest::addColumn<QString>("emailError");
        QTest::newRow("blank name") << "   "
                                    << ""
                                    << "Full name is required"
                                    << "";
        // The spaces do not count: " A " is three characters but one letter, and its message
        // differs from the one for a blank name.
        QTest::newRow("one letter") << " A "
                                    << ""
                                    << "Please enter a valid name"
                                    << "";
        QTest::newRow("no at") << "Ali"
                               << "ali.example.com"
                               << ""
                               << "Invalid email";
        QTest::newRow("starts with at") << "Ali"
                                        << "@example.com"
                                        << ""
                                        << "Invalid email";
        QTest::newRow("ends with at") << "Ali"
                                      << "ali@"
                                      << ""
                                      << "Invalid email";
        QTest::newRow("fine") << "Ali"
                              << "ali@example.com"
                              << ""
                              << "";
    }
    void validation()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, nameError);
        QFETCH(QString, emailError);
        QCOMPARE(AddNewCostumerDialog::validateName(name).value_or(QString()), nameError);
        QCOMPARE(AddNewCostumerDialog::validateEmail(email).value_or(QString()), emailError);
    }

    // An expected 0 stands for no default, as with the empty list. The code or a true flag wins
    // over the order, giving 2 and 3 although id 1 comes first; when neither is found, the first
    // row's id, 1, is taken.
    void defaultCategory_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("id");
        QTest::newRow("REGULAR code") << R"([{"id": 1}, {"id": 2, "code": "REGULAR"}])" << 2;
        QTest::newRow("default flag") << R"([{"id": 1}, {"id": 3, "is_default": true}])" << 3;
        QTest::newRow("flag as text does not count")
            << R"([{"id": 1}, {"id": 3, "is_default": "true"}])" << 1;
        QTest::newRow("empty") << "[]" << 0;
    }
    void defaultCategory()
    {
        QFETCH(QString, json);
        QFETCH(int, id);
        const auto rows =
            AddNewCostumerDialog::categoryRows(QJsonDocument::fromJson(json.toUtf8()).array());
        QCOMPARE(AddNewCostumerDialog::defaultCategoryId(rows).value_or(0), id);
    }

    // The REGULAR category is preselected; blanks are not sent; a 404 on the first address
    // moves on to the next, and the second reply is the result.
    void savesTheCustomer()
    {
        m_server.on("POST", "customers/",
                    FakeReply::json(404, QJsonObject{{"detail", "Not found."}}));
        m_server.on("POST", "customers/customers/",
                    FakeReply::json(201, QJsonObject{{"id", 61}, {"full_name", "Ali Noor"}}));
        AddNewCostumerDialog *dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->selectedCategoryId().value_or(0), 5);
        QCOMPARE(findByName<QComboBox>(dialog, "addCustomerCategory")->currentText(),
                 QStringLiteral("Regular"));
        type(dialog, "addCustomerName", QStringLiteral("  Ali Noor "));
        // Three spaces count as blank: the checks below expect no "phone" key at all, rather than
        // an empty text. The address is not filled in and must be absent in the same way.
        type(dialog, "addCustomerPhone", QStringLiteral("   "));
        type(dialog, "addCustomerEmail", QStringLiteral("ali@example.com"));
        saveScreenshot(dialog, QStringLiteral("customer_payments_add_customer"));
        waitForTask(dialog->save());
        // Reads the body sent to the second address; first() relies on the save having moved on to
        // it.
        const QJsonObject body =
            m_server.requestsTo("POST", "customers/customers/").first().jsonObject();
        QCOMPARE(body.value("full_name").toString(), QStringLiteral("Ali Noor"));
        QCOMPARE(body.value("business").toInt(), 3);
        QCOMPARE(body.value("category").toInt(), 5);
        QVERIFY(!body.contains("phone") && !body.contains("address"));
        QCOMPARE(body.value("email").toString(), QStringLiteral("ali@example.com"));
        QCOMPARE(dialog->result()->value("id").toInt(), 61);
        // Polled rather than checked once, because the dialog may close a little after the save
        // task has finished.
        QTRY_VERIFY(!dialog->isVisible());
        delete dialog;
    }

    // Any failure other than 404 or 405 ends the save: the create may have been applied.
    void noSecondCreateAfterOtherFailures()
    {
        m_server.on("POST", "customers/",
                    FakeReply::json(500, QJsonObject{{"detail", "Server error"}}));
        // This address would accept the customer, so a wrongly repeated create would succeed and
        // show up in the log check below.
        m_server.on("POST", "customers/customers/", FakeReply::json(201, QJsonObject{{"id", 62}}));
        AddNewCostumerDialog *dialog = openDialog();
        QVERIFY(dialog);
        type(dialog, "addCustomerName", QStringLiteral("Ali Noor"));
        waitForTask(dialog->save());
        QCOMPARE(m_server.requestsTo("POST", "customers/").size(), 1);
        QVERIFY(m_server.requestsTo("POST", "customers/customers/").isEmpty());
        QCOMPARE(dialog->errorText(), QStringLiteral("Error: Server error"));
        // A failed create leaves the form open, with no result for the caller to take.
        QVERIFY(dialog->isVisible() && !dialog->result());
        delete dialog;
    }

    // The photo fails after the customer exists: saving again retries the photo only, and
    // leaving the dialog hands back the customer that was created.
    void failingPhotoStep()
    {
        m_server.on("POST", "customers/",
                    FakeReply::json(201, QJsonObject{{"id", 70}, {"full_name", "Ali Noor"}}));
        m_server.on("PATCH", "customers/70/",
                    FakeReply::json(413, QJsonObject{{"detail", "File too large"}}));
        AddNewCostumerDialog *dialog = openDialog();
        QVERIFY(dialog);
        type(dialog, "addCustomerName", QStringLiteral("Ali Noor"));
        dialog->setPickedPhoto(png(2000, 2000));
        // The photo is shrunk as soon as it is picked, before anything is sent: 2000 x 2000
        // becomes 512 x 512.
        QCOMPARE(QImage::fromData(dialog->photoBytes()).size(), QSize(512, 512));
        waitForTask(dialog->save());
        QVERIFY(dialog->errorText().contains(QStringLiteral("File too large")));
        QVERIFY(dialog->isVisible());

        // Registering the same method and path again replaces the 413, so the second save meets a
        // 200.
        m_server.on(
            "PATCH", "customers/70/",
            FakeReply::json(200, QJsonObject{{"id", 70}, {"profile_image", "/media/c/70.jpg"}}));
        waitForTask(dialog->save());
        // Two saves make one create and two uploads: the second save goes straight to customer 70,
        // which the first one created.
        QCOMPARE(m_server.requestsTo("POST", "customers/").size(), 1);
        const auto patches = m_server.requestsTo("PATCH", "customers/70/");
        QCOMPARE(patches.size(), 2);
        // The upload is multipart, with the image in a part named profile_image. The file name
        // sent is customer_profile.jpg although the picked bytes were a PNG.
        const FakePart *photo = patches.last().part(QStringLiteral("profile_image"));
        QVERIFY(photo);
        QCOMPARE(photo->fileName, QStringLiteral("customer_profile.jpg"));
        // The create's reply had no profile_image, so this value can only come from the reply to
        // the second upload.
        QCOMPARE(dialog->result()->value("profile_image").toString(),
                 QStringLiteral("/media/c/70.jpg"));
        delete dialog;
    }

    // showAddNewCostumerDialog() opens the dialog itself, so the responder has to fill it in,
    // save, and reject it once the upload has failed. Rejecting would normally mean no customer,
    // but the server already has number 71, and the caller must get it so as not to create it
    // twice.
    void closingAfterAFailedPhotoKeepsTheCustomer()
    {
        m_server.on("POST", "customers/", FakeReply::json(201, QJsonObject{{"id", 71}}));
        m_server.on("PATCH", "customers/71/", FakeReply::json(500, QJsonObject{}));
        DialogResponder::set([](QDialog *d) {
            auto *dialog = qobject_cast<AddNewCostumerDialog *>(d);
            if (!dialog) return;
            type(dialog, "addCustomerName", QStringLiteral("Ali Noor"));
            dialog->setPickedPhoto(png(400, 300));
            // The dialog is passed as a parameter because parameters are copied into the
            // coroutine's frame, whereas captures would be gone with the temporary lambda after
            // the first suspension. The QPointer turns null if the dialog is deleted during the
            // save, hence the check before reject().
            [](QPointer<AddNewCostumerDialog> dlg) -> QCoro::Task<> {
                co_await dlg->save();
                if (dlg) dlg->reject();
            }(dialog);
        });
        const auto created = waitForTask(showAddNewCostumerDialog(m_window.get(), 3));
        QVERIFY(created);
        QCOMPARE(created->value("id").toInt(), 71);
        QCOMPARE(m_server.requestsTo("POST", "customers/").size(), 1);
    }

    // The longer side is brought down to 512 with the proportions kept: for 600 x 1200 the width
    // becomes 600 * 512 / 1200 = 256. A 400 x 300 photo is already small enough and is not
    // enlarged. Bytes that are not an image come back unchanged.
    void photoCompaction()
    {
        QCOMPARE(QImage::fromData(AddNewCostumerDialog::compactPhoto(png(400, 300))).size(),
                 QSize(400, 300));
        QCOMPARE(QImage::fromData(AddNewCostumerDialog::compactPhoto(png(600, 1200))).size(),
                 QSize(256, 512));
        QCOMPARE(AddNewCostumerDialog::compactPhoto("not an image"), QByteArray("not an image"));
    }
};

MIRVANTO_TEST_MAIN(TestCustomerPaymentsAddCustomer)
#include "tst_customer_payments_add_customer.moc"
