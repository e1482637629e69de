/*
 * Tests the supplier form sheet from typed text to the request it sends and back to the reply it
 * shows. ApiClient is pointed at a local FakeServer, which answers from the routes a case sets up
 * and records each request for comparison. Some cases build the sheet with openSheet and drive its
 * fields directly; others await showSupplierFormSheet while a DialogResponder plays the user. The
 * server object outlives the single case, so its routes and requests are cleared after each one.
 */
#include "core/network/api_client.h"
#include "features/admin/suppliers/supplier_form_sheet.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_text_field.h"
#include "support/appearance.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Lets JSON be written without escaped quotes: {'id':40} becomes {"id":40}. Each apostrophe is
// replaced, so the text itself must not contain one.
QByteArray j(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

// The edit cases depend on these values: the id is part of the PATCH path, the phone and the 30
// days are compared, and the tax number is left unset on purpose for the check that it is not
// sent.
Supplier editedSupplier()
{
    Supplier s;
    s.id = 31;
    s.companyName = QStringLiteral("Berbera Port Traders");
    s.contactName = QStringLiteral("Hodan Omar");
    s.phone = QStringLiteral("063 4123456");
    s.email = QStringLiteral("orders@berbera.example");
    s.country = QStringLiteral("Somaliland");
    s.area = QStringLiteral("Berbera");
    s.code = QStringLiteral("S-031");
    s.note = QStringLiteral("Deliveries on Thursdays");
    s.payTermDays = 30;
    return s;
}

// QVERIFY returns from this helper only. A missing field is recorded as a failure without a null
// access, and the calling test goes on.
void setText(TilloraTextField *field, const QString &text)
{
    QVERIFY(field);
    field->setText(text);
}

} // namespace

// The supplier form sheet: validation, the bodies it sends for a new and an edited supplier
// (cleared fields included), and a save in flight (the sheet cannot be closed or sent twice;
// a failure keeps what was typed).
class TestSupplierForm : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Parent of the sheets, so resetting it also destroys a sheet that a case left open.
    std::unique_ptr<QWidget> m_host;

protected:
    void setUp() override
    {
        // The server has to run before its address is read for the client.
        QVERIFY(m_server.start());
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        m_host = std::make_unique<QWidget>();
        m_host->resize(900, 760);
        m_host->show();
    }
    void tearDown() override
    {
        // The order matters: first no responder can act on a dialog any more, then the sheets go
        // with their host, and only then does the server they talk to stop.
        DialogResponder::clear();
        m_host.reset();
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
    }

    // Without a supplier the sheet opens for a new one, with a supplier for editing it. show()
    // does not block, so the caller gets the sheet at once and may delete it earlier than the host
    // would.
    SupplierFormSheet *openSheet(std::optional<Supplier> supplier = {})
    {
        auto *sheet = new SupplierFormSheet(m_host.get(), std::move(supplier));
        sheet->show();
        return sheet;
    }

private Q_SLOTS:
    // The shared helper adds the rows, including the dark column that fits() fetches.
    void fits_data() { addFitRows(FitRows::widthsInOne); }
    void fits()
    {
        QFETCH(bool, dark);
        // A named object, so that it lasts until the function ends; an unnamed temporary would be
        // destroyed at the end of this line.
        const InAppearance appearance(dark);
        SupplierFormSheet *created = openSheet();
        bool fits = checkFitsAtEveryWidth(created, QStringLiteral("fit_supplier_new"), 800, dark);
        // A window with room for the whole form shows it whole: the sheet grows, nothing scrolls.
        if (fits && checkFits(created, QStringLiteral("fit_supplier_new"), 1400, 900, dark)) {
            // A scroll range of 0 means that the whole form is visible at 1400 by 900.
            fits = scrollRangeLeft(created, QStringLiteral("supplierSheetScroll")) == 0;
            QVERIFY2(fits, "the new supplier form scrolls in a window with room for it");
        }
        delete created;
        // A misfit of the new form ends the row here, after its sheet has been deleted, and the
        // edit form is not tried.
        if (!fits) return;
        SupplierFormSheet *edited = openSheet(editedSupplier());
        checkFitsAtEveryWidth(edited, QStringLiteral("fit_supplier_edit"), 800, dark);
        delete edited;
    }

    // Opened in light, the new and the edit sheet follow a switch to dark and back, their card
    // with them.
    void followsThemeSwitch_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::newRow("new") << false;
        QTest::newRow("edit") << true;
    }
    void followsThemeSwitch()
    {
        QFETCH(bool, edit);
        // The starting theme is set before the sheet is built, so what it draws first is light
        // whatever an earlier case left behind.
        useAppearance(false);
        SupplierFormSheet *sheet = edit ? openSheet(editedSupplier()) : openSheet();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        // The card is looked at only when the sheet as a whole has passed.
        if (checkFollowsTheme(sheet, edit ? QStringLiteral("supplier_form_edit")
                                          : QStringLiteral("supplier_form_new")))
            checkCardFollowsTheme(sheet);
        delete sheet;
    }

    void validators_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::newRow("name blanks") << "required"
                                     << "   "
                                     << "Required";
        QTest::newRow("name") << "required"
                              << " Acme "
                              << "";
        QTest::newRow("email empty") << "email"
                                     << ""
                                     << "";
        QTest::newRow("email with blanks around") << "email"
                                                  << "  a@b.co "
                                                  << "";
        QTest::newRow("email no point") << "email"
                                        << "a@b"
                                        << "Invalid email";
        QTest::newRow("email blank inside") << "email"
                                            << "a b@c.co"
                                            << "Invalid email";
        QTest::newRow("email two @") << "email"
                                     << "a@b@c.co"
                                     << "Invalid email";
        QTest::newRow("days empty") << "int"
                                    << ""
                                    << "";
        // A negative number of days is accepted; createsTrimmedSupplier sends the same -5 to the
        // server.
        QTest::newRow("days negative") << "int"
                                       << "-5"
                                       << "";
        QTest::newRow("days letters") << "int"
                                      << "30d"
                                      << "Enter a number";
        QTest::newRow("days decimal") << "int"
                                      << "1.5"
                                      << "Enter a number";
        // The largest signed 64-bit value, which must still be accepted.
        QTest::newRow("days at the limit") << "int"
                                           << "9223372036854775807"
                                           << "";
        // Only digits, but above the 64-bit limit, so the message asks for a smaller number and
        // does not say that this is no number.
        QTest::newRow("days twenty digits") << "int"
                                            << "12345678901234567890"
                                            << "Enter a smaller number";
        // Just as many digits as the row before, yet the value is 1. The value decides, not the
        // length of the text.
        QTest::newRow("days signed twenty digits") << "int"
                                                   << "+00000000000000000001"
                                                   << "";
    }
    void validators()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, message);
        // A validator gives no value for accepted text, which value_or turns into the empty
        // message of the data rows. A misspelt kind would leave this empty as well and look
        // accepted, so a new kind needs its own line below.
        std::optional<QString> result;
        if (kind == QStringLiteral("required")) result = SupplierFormSheet::required(text);
        if (kind == QStringLiteral("email")) result = SupplierFormSheet::emailOrNull(text);
        if (kind == QStringLiteral("int")) result = SupplierFormSheet::intOrNull(text);
        QCOMPARE(result.value_or(QString()), message);
    }

    void invalidFormSendsNothing()
    {
        SupplierFormSheet *sheet = openSheet();
        // Three fields break three different rules, and one press must mark all of them, not just
        // the first.
        setText(sheet->field("company_name"), QStringLiteral("   "));
        setText(sheet->field("email"), QStringLiteral("nobody@home"));
        setText(sheet->field("pay_term_days"), QStringLiteral("thirty"));
        click(sheet->submitButton());
        QCOMPARE(sheet->field("company_name")->errorText().value_or(QString()),
                 QStringLiteral("Required"));
        QCOMPARE(sheet->field("email")->errorText().value_or(QString()),
                 QStringLiteral("Invalid email"));
        QCOMPARE(sheet->field("pay_term_days")->errorText().value_or(QString()),
                 QStringLiteral("Enter a number"));
        // Gives a request sent by mistake time to arrive; without the wait the count could be 0
        // simply because it was read too early.
        QTest::qWait(50);
        QCOMPARE(m_server.requestCount(), 0);
        QVERIFY(sheet->isVisible());
        sheet->deleteLater();
    }

    void createsTrimmedSupplier()
    {
        m_server.on("POST", "suppliers/",
                    FakeReply::json(201, j("{'id':40,'company_name':'Acme','is_active':false}")));
        // The outer optional tells whether the await has finished, the inner one whether the sheet
        // gave a supplier. A sheet closed without saving therefore differs from one that never
        // returned.
        std::optional<std::optional<Supplier>> result;
        // The coroutine uses the captures stored in this lambda object, so the lambda is kept in a
        // variable that outlives the wait.
        auto task = [&]() -> QCoro::Task<> {
            auto opening = showSupplierFormSheet(m_host.get());
            result = co_await std::move(opening);
        };
        // Installed before the task starts, because the sheet opens and is answered inside
        // waitForTask.
        DialogResponder::Scope responder([](QDialog *dialog) {
            auto *sheet = static_cast<SupplierFormSheet *>(dialog);
            QCOMPARE(sheet->findChild<QLabel *>("supplierSheetTitle")->text(),
                     QStringLiteral("New Supplier"));
            // A new supplier starts out active. The switch is turned off below so that the body
            // shows a value other than the default.
            QVERIFY(sheet->activeSwitch()->isChecked());
            sheet->field("company_name")->setText(QStringLiteral("  Acme  "));
            sheet->field("email")->setText(QStringLiteral(" ops@acme.example "));
            sheet->field("pay_term_days")->setText(QStringLiteral("-5"));
            sheet->field("contact_name")->setText(QStringLiteral("   "));
            sheet->activeSwitch()->setChecked(false);
            saveScreenshot(sheet, QStringLiteral("suppliers_form_sheet_new"));
            click(sheet->submitButton());
        });
        waitForTask(task());
        QVERIFY(result && *result);
        // The id can only come from the reply, since the form has none to send.
        QCOMPARE((*result)->id, qint64(40));
        const QJsonObject body = m_server.lastRequest().jsonObject();
        // The whole object is compared, so an extra key fails too. Outer blanks are trimmed, the
        // days go as a number, and contact_name, which held only blanks, is left out and not sent
        // as an empty text.
        QCOMPARE(body, QJsonDocument::fromJson(j("{'company_name':'Acme','is_active':false,"
                                                 "'email':'ops@acme.example','pay_term_days':-5}"))
                           .object());
    }

    void editSendsClearedFields()
    {
        m_server.on("PATCH", "suppliers/31/",
                    FakeReply::json(200, j("{'id':31,'company_name':'Berbera Port Traders'}")));
        SupplierFormSheet *sheet = openSheet(editedSupplier());
        QCOMPARE(sheet->field("pay_term_days")->text(), QStringLiteral("30"));
        QCOMPARE(sheet->submitButton()->label(), QStringLiteral("Save Changes"));
        QTest::qWait(50);
        saveScreenshot(sheet, QStringLiteral("suppliers_form_sheet_edit"));
        // Three kinds of edit: a text emptied, a number replaced by blanks, and a text whose
        // trailing blanks must be trimmed.
        setText(sheet->field("note"), QString());
        setText(sheet->field("pay_term_days"), QStringLiteral("  "));
        setText(sheet->field("contact_name"), QStringLiteral("Hodan  "));
        click(sheet->submitButton());
        // The sheet is accepted only after the reply has come, so by then the request is recorded
        // and can be read.
        QTRY_COMPARE(sheet->result(), int(QDialog::Accepted));
        const FakeRequest req = m_server.lastRequest();
        QCOMPARE(req.path, QStringLiteral("/api/suppliers/31/"));
        const QJsonObject body = req.jsonObject();
        // A cleared text is sent as an empty string and a cleared number as null. Both keys must
        // be present, unlike for a new supplier, where a blank contact name is left out.
        QCOMPARE(body.value("note"), QJsonValue(QString()));
        QVERIFY(body.contains("pay_term_days") && body.value("pay_term_days").isNull());
        QCOMPARE(body.value("contact_name").toString(), QStringLiteral("Hodan"));
        // The phone was not touched and is sent all the same, so the body holds more than the
        // changed fields.
        QCOMPARE(body.value("phone").toString(), QStringLiteral("063 4123456"));
        QVERIFY(!body.contains("tax_number")); // blank before and after: not sent
        QVERIFY(!body.contains("id"));
        sheet->deleteLater();
    }

    void saveInFlightCannotBeDismissedAndFailureKeepsInput()
    {
        // The reply is held back for 400 ms, which keeps the save in flight while the locked state
        // is checked.
        m_server.on(
            "POST", "suppliers/",
            FakeReply::json(400, j("{'company_name':['Supplier already exists.']}")).delayed(400));
        SupplierFormSheet *sheet = openSheet();
        setText(sheet->field("company_name"), QStringLiteral("Acme"));
        setText(sheet->field("phone"), QStringLiteral("063 1111111"));
        click(sheet->submitButton());
        // Read right after the press, long before the reply: the sheet must lock itself when the
        // save starts.
        QVERIFY(sheet->isSaving());
        QVERIFY(sheet->submitButton()->isLoading());
        QVERIFY(!sheet->findChild<TilloraIconButton *>("supplierSheetClose")->isEnabled());
        QVERIFY(!sheet->findChild<TilloraButton *>("supplierSheetCancel")->isEnabled());
        QVERIFY(!sheet->activeSwitch()->isEnabled());
        // Escape while saving changes nothing, and a second press sends nothing more.
        QTest::keyClick(sheet, Qt::Key_Escape);
        click(sheet->submitButton());
        QVERIFY(sheet->isVisible());
        QTRY_VERIFY(!sheet->isSaving());
        // Counted only after the save has ended, so a request from the second press would be
        // included.
        QCOMPARE(m_server.requestsTo("POST", "suppliers/").size(), 1);
        // The error is shown on the sheet itself, which stays open. Its text joins the field's key
        // and the server's message.
        QWidget *bar = activeTilloraSnackBar(sheet);
        QVERIFY(bar);
        QCOMPARE(bar->property("text").toString(),
                 QStringLiteral("company_name: Supplier already exists."));
        QCOMPARE(sheet->field("phone")->text(), QStringLiteral("063 1111111"));
        QVERIFY(sheet->findChild<TilloraButton *>("supplierSheetCancel")->isEnabled());
        QVERIFY(sheet->isDismissible());

        // A retry sends the request again.
        m_server.on("POST", "suppliers/",
                    FakeReply::json(201, j("{'id':5,'company_name':'Acme'}")));
        // The route now answers 201 where it gave 400 before, so this press succeeds without
        // anything being typed again.
        click(sheet->submitButton());
        QTRY_COMPARE(sheet->result(), int(QDialog::Accepted));
        QCOMPARE(sheet->saved()->id, qint64(5));
        sheet->deleteLater();
    }

    void closingGivesNothing()
    {
        std::optional<std::optional<Supplier>> result;
        auto task = [&]() -> QCoro::Task<> {
            auto opening = showSupplierFormSheet(m_host.get(), editedSupplier());
            result = co_await std::move(opening);
        };
        DialogResponder::Scope responder([](QDialog *dialog) {
            click(dialog->findChild<TilloraButton *>("supplierSheetCancel"));
        });
        waitForTask(task());
        // The await has finished but holds no supplier: cancelling gives nothing, not the supplier
        // that was passed in.
        QVERIFY(result && !*result);
        QCOMPARE(m_server.requestCount(), 0);
    }
};

MIRVANTO_TEST_MAIN(TestSupplierForm)
#include "tst_supplier_form.moc"
