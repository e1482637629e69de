// The fixed-assets walkthrough against the demo backend: the owner adds a category and an asset
// with a picture and finds it on the dashboard, activates a pending asset, posts the month's
// depreciation and sees the book value fall, pays a completed maintenance, counts a branch and
// approves it; the view-only employee meets the banner. Every screen is saved as a screenshot.

#include "core/network/api_client.h"
#include "features/admin/fixed_assets/fixed_assets_format.h"
#include "features/admin/fixed_assets/fixed_assets_page.h"
#include "features/admin/fixed_assets/fixed_assets_register.h"
#include "features/admin/fixed_assets/fixed_assets_ui.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/widgets/tillora_module_frame.h"
#include "support/appearance.h"
#include "support/demo_backend_process.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QJsonObject>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

using namespace mirvanto;
using namespace mirvanto::test;

namespace fa = fixed_assets;

namespace {

// Paints a small two-colour picture in memory and returns it encoded as PNG, so the asset form can
// be given real image bytes without a file on disk.
QByteArray pngPicture()
{
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(QColor(0xFF2563EB));
    QPainter p(&image);
    p.fillRect(60, 50, 200, 100, QColor(0xFFF59E0B));
    // The painter is ended by hand because its destructor would run at the end of the function,
    // after the image has been encoded; a painter should be finished with its device before the
    // device is read.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer writes into the byte array it was given, and it has to be open for writing before
    // the image is saved to it.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Fills a form field found by its object name. A null lookup is passed over here, so a misspelt
// name shows up later, in what the form saved.
void setField(QWidget *root, const char *name, const QString &value)
{
    auto *field = findByName<TilloraTextField>(root, QString::fromLatin1(name));
    if (field) field->setText(value);
}

// Clicks a button found by its object name. Qt ignores click() on a disabled button, so a caller
// that depends on the press first waits for the button to be enabled.
void press(QWidget *root, const char *name)
{
    auto *button = findByName<QAbstractButton>(root, QString::fromLatin1(name));
    if (button) button->click();
}

// Finds a dashboard card by its metricLabel property and returns the text of the value label
// inside it. With no such card the result is an empty string, which fails the comparison in the
// caller.
QString metricValue(QWidget *page, const QString &label)
{
    for (QFrame *card : page->findChildren<QFrame *>(QStringLiteral("faMetricCard")))
        if (card->property("metricLabel").toString() == label)
            if (auto *v = card->findChild<QLabel *>(QStringLiteral("faMetricValue")))
                return v->text();
    return {};
}

} // namespace

// The cases build on one another: the first opens the owner's page, the next ones act on that same
// page and on the data the earlier cases left, and the last signs in as someone else and opens a
// page of its own. Moving a case, or running one of the middle ones alone, breaks what it expects,
// such as 40 assets before the new one and 41 after.
class TestFixedAssetsDemo : public TestCase
{
    Q_OBJECT

public:
    TestFixedAssetsDemo()
        : TestCase(Reset::OncePerCase)
    {}

private:
    // One backend process serves the whole run; its collected output is searched for a request
    // line in the last case.
    DemoBackendProcess m_backend;
    // Owns the window, and through Qt's parent and child tree the page inside it.
    std::unique_ptr<QWidget> m_host;
    // Not owned: the layout makes the page a child of m_host, so this pointer is good for as long
    // as that host lives.
    FixedAssetsPage *m_page = nullptr;

    // Logs in over HTTP and makes the returned access token the one ApiClient uses from then on.
    // The demo accounts' passwords follow from the identity, so the identity is enough. A reply
    // without "access" would leave an empty token behind.
    void signIn(const QString &identity)
    {
        const auto reply = waitForTask(ApiClient::client().post(
            QStringLiteral("accounts/login/"),
            QJsonObject{{QStringLiteral("identity"), identity},
                        {QStringLiteral("password"), QStringLiteral("demo-") + identity}}));
        ApiClient::setAuthToken(reply.object().value(QStringLiteral("access")).toString());
    }

    // Replaces the window with a new one holding a fresh page and returns once the page's first
    // load has ended without an error. The second route is derived from the first: "/admin" gives
    // "/admin/purchases".
    void openPage(const QString &home, QSize size = {1280, 860})
    {
        // The assignment deletes the previous host together with its page, so m_page must not be
        // used again until it is set below.
        m_host = std::make_unique<QWidget>();
        m_host->resize(size);
        auto *layout = new QVBoxLayout(m_host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_page = new FixedAssetsPage(home, home + QStringLiteral("/purchases"));
        layout->addWidget(m_page);
        m_host->show();
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->isLoading(), 15000);
        // When the load failed, its own error text becomes the failure message.
        QVERIFY2(!m_page->loadError(), qPrintable(m_page->loadError().value_or(QString())));
    }

    void reload()
    {
        waitForTask(m_page->loadAll());
        QVERIFY(!m_page->loadError());
    }

    // Returns the first asset with this status in the page's order, or an empty object when there
    // is none, which the caller has to check for.
    QJsonObject assetWithStatus(const QString &status)
    {
        for (const QJsonObject &a : m_page->assets())
            if (a.value(QStringLiteral("status")).toString() == status) return a;
        return {};
    }

    // Looks the asset up in the page's current list. An object taken before an action is a copy
    // and keeps its old values, so results are read back through this.
    QJsonObject assetNumbered(const QString &number)
    {
        for (const QJsonObject &a : m_page->assets())
            if (a.value(QStringLiteral("asset_number")).toString() == number) return a;
        return {};
    }

    // Saves the window once it has settled: widgets waiting for deletion are removed first, then
    // the event loop runs for 150 ms so that layouts and repaints are done. Without this a picture
    // could still show parts of the section just left.
    void shoot(const QString &name)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(150);
        saveScreenshot(m_host.get(), name);
    }

private Q_SLOTS:
    // A skip here makes Qt Test skip the cases too, so a machine without the demo backend does not
    // report failures.
    void initTestCase()
    {
        if (!DemoBackendProcess::available()) QSKIP("no demo backend");
        QString error;
        QVERIFY2(m_backend.startSignedIn(QStringLiteral("owner"), &error), qPrintable(error));
    }

    // The responder and the file picker are static hooks, so they are cleared by hand. The window
    // goes before the backend stops, so no page is left talking to a server that has ended. The
    // availability check mirrors the one in initTestCase, where the backend may never have been
    // started.
    void cleanupTestCase()
    {
        DialogResponder::clear();
        FixedAssetsPage::setFilePickerForTests({});
        m_host.reset();
        useAppearance(false);
        if (DemoBackendProcess::available()) QVERIFY(m_backend.stop());
    }

    // Opens the page that the following owner cases go on using, and walks through its sections in
    // light and dark, wide and narrow. The demo data holds 40 assets, which the list, the
    // dashboard card and the grid's model must agree on.
    void ownerSeesTheRegisterAndItsScreens()
    {
        openPage(QStringLiteral("/admin"));
        QCOMPARE(m_page->assets().size(), 40);
        QCOMPARE(metricValue(m_page, QStringLiteral("Total Assets")), QStringLiteral("40"));
        QVERIFY(m_page->findChildren<QFrame *>(QStringLiteral("faAccessBanner")).isEmpty());
        shoot(QStringLiteral("fixed_assets_dashboard_wide_light"));
        m_page->select(FixedAssetsPage::Section::assets);
        auto *grid = findByName<AssetGridView>(m_page, QStringLiteral("assetGrid"));
        QVERIFY(grid);
        QTRY_COMPARE(grid->gridModel()->rowCount(), 40);
        // The card's three dots say what they open; the rest of the card has no tip.
        const QRect dots = grid->actionsRectOf(0);
        QCOMPARE(grid->toolTipAt(dots.center()), QStringLiteral("Asset actions"));
        // The second probe lies three widths of the dots to the left of their centre, at the same
        // height. Were the dots 24 px wide, it would be 72 px away, well clear of them.
        QVERIFY(grid->toolTipAt(dots.center() - QPoint(dots.width() * 3, 0)).isEmpty());
        shoot(QStringLiteral("fixed_assets_register_wide_light"));
        m_page->select(FixedAssetsPage::Section::registration);
        shoot(QStringLiteral("fixed_assets_registration_wide_light"));
        for (const auto section :
             {FixedAssetsPage::Section::categories, FixedAssetsPage::Section::depreciation,
              FixedAssetsPage::Section::counts, FixedAssetsPage::Section::maintenance,
              FixedAssetsPage::Section::journal}) {
            m_page->select(section);
            // The file name carries the section's enum value, so reordering the enumerators
            // renames these pictures.
            shoot(QStringLiteral("fixed_assets_section_%1_wide_light").arg(int(section)));
        }
        useAppearance(true);
        m_page->select(FixedAssetsPage::Section::dashboard);
        shoot(QStringLiteral("fixed_assets_dashboard_wide_dark"));
        m_page->select(FixedAssetsPage::Section::assets);
        shoot(QStringLiteral("fixed_assets_register_wide_dark"));
        m_page->select(FixedAssetsPage::Section::maintenance);
        shoot(QStringLiteral("fixed_assets_maintenance_wide_dark"));
        m_host->resize(700, 900);
        m_page->select(FixedAssetsPage::Section::dashboard);
        // The frame changes its layout in response to the resize, so the narrow state is waited
        // for before the picture is taken.
        QTRY_VERIFY(!m_page->frame()->isWide());
        shoot(QStringLiteral("fixed_assets_dashboard_narrow_dark"));
        m_page->select(FixedAssetsPage::Section::assets);
        QTRY_VERIFY(grid->isCompact());
        shoot(QStringLiteral("fixed_assets_register_narrow_dark"));
        useAppearance(false);
        m_page->select(FixedAssetsPage::Section::registration);
        shoot(QStringLiteral("fixed_assets_registration_narrow_light"));
        m_page->select(FixedAssetsPage::Section::maintenance);
        shoot(QStringLiteral("fixed_assets_maintenance_narrow_light"));
        // The later owner cases reuse this page and expect the wide window again; the light
        // appearance was restored above for the same reason.
        m_host->resize(1280, 860);
    }

    // Adds a category, then an asset with a picture, through the real dialogs. The count of
    // categories is compared with the one read at the start, so the demo data may grow without
    // breaking this.
    void ownerAddsACategoryAndAnAssetWithAPicture()
    {
        const qsizetype categories = m_page->categories().size();
        DialogResponder::Scope categoryForm([](QDialog *d) {
            if (d->objectName() != QStringLiteral("categoryFormDialog")) return;
            setField(d, "category_name", QStringLiteral("Power tools"));
            // Spaces and lower case are deliberate: the saved code is expected back as "PTL",
            // trimmed and in capitals.
            setField(d, "category_code", QStringLiteral(" ptl "));
            setField(d, "category_useful_life_months", QStringLiteral("48"));
            saveScreenshot(d, QStringLiteral("fixed_assets_category_form"));
            press(d, "categorySave");
        });
        QVERIFY(waitForTask(m_page->openCategoryForm()));
        QCOMPARE(m_page->categories().size(), categories + 1);
        // A new category is looked for at the end of its list, while the new asset further down is
        // looked for at the start of its own.
        QCOMPARE(m_page->categories().last().value(QStringLiteral("code")).toString(),
                 QStringLiteral("PTL"));

        // Takes the place of the system's file dialog, which a test cannot operate. The lambda
        // captures nothing, so the coroutine has no captured state that could be gone when it
        // runs.
        FixedAssetsPage::setFilePickerForTests(
            [](QWidget *, bool) -> QCoro::Task<std::optional<FixedAssetsPage::PickedFile>> {
                co_return FixedAssetsPage::PickedFile{QStringLiteral("drill.png"), pngPicture()};
            });
        // Set when the details dialog opens after a save, which shows that the form got through
        // and did not merely close.
        bool sawDetails = false;
        DialogResponder::Scope assetForm([&sawDetails](QDialog *d) {
            if (d->objectName() == QStringLiteral("assetFormDialog")) {
                setField(d, "assetName", QStringLiteral("Cordless drill"));
                setField(d, "assetOriginalCost", QStringLiteral("2,500"));
                setField(d, "assetAcquisitionCost", QStringLiteral("2,500"));
                setField(d, "assetLocation", QStringLiteral("Workshop"));
                press(d, "assetChooseImage");
                // The pause lets the picked picture arrive in the form before the screenshot and
                // the save. With the dialog as the timer's context, the call is dropped if the
                // dialog is deleted first.
                QTimer::singleShot(200, d, [d] {
                    saveScreenshot(d, QStringLiteral("fixed_assets_asset_form_wide"));
                    press(d, "assetFormSave");
                });
            } else if (d->objectName() == QStringLiteral("assetDetailsDialog")) {
                sawDetails = true;
                QTimer::singleShot(300, d, [d] {
                    saveScreenshot(d, QStringLiteral("fixed_assets_asset_details_wide"));
                    press(d, "assetDetailsClose");
                });
            }
        });
        waitForTask(m_page->openAssetForm());
        QVERIFY(sawDetails);
        QCOMPARE(m_page->assets().size(), 41);
        const QJsonObject drill = m_page->assets().first();
        QCOMPARE(drill.value(QStringLiteral("name")).toString(), QStringLiteral("Cordless drill"));
        // The cost was typed as "2,500": the grouping comma is gone and two decimal places have
        // been added.
        QCOMPARE(drill.value(QStringLiteral("acquisition_cost")).toString(),
                 QStringLiteral("2500.00"));
        QVERIFY(fa::imageUrl(drill).has_value());
        m_page->select(FixedAssetsPage::Section::dashboard);
        QCOMPARE(metricValue(m_page, QStringLiteral("Total Assets")), QStringLiteral("41"));
        QVERIFY(showsText(m_page, QStringLiteral("Cordless drill")));
        shoot(QStringLiteral("fixed_assets_dashboard_after_asset"));
    }

    // Choosing "activate" in the action sheet leads to a second dialog that asks for confirmation.
    // Both open within the one awaited call, so one responder answers both, telling them apart by
    // object name.
    void ownerActivatesAPendingAsset()
    {
        const QJsonObject pending = assetWithStatus(QStringLiteral("PENDING"));
        QVERIFY(!pending.isEmpty());
        const QString number = pending.value(QStringLiteral("asset_number")).toString();
        DialogResponder::Scope sheet([](QDialog *d) {
            if (d->objectName() == QStringLiteral("assetActionSheet")) {
                saveScreenshot(d, QStringLiteral("fixed_assets_action_sheet"));
                press(d, "sheet_activate");
            } else if (d->objectName() == QStringLiteral("activateAssetDialog")) {
                saveScreenshot(d, QStringLiteral("fixed_assets_activate_dialog"));
                press(d, "actionConfirm");
            }
        });
        waitForTask(m_page->openAssetActions(pending));
        // The object taken at the start still says PENDING, so the asset is looked up again by its
        // number.
        QCOMPARE(assetNumbered(number).value(QStringLiteral("status")).toString(),
                 QStringLiteral("ACTIVE"));
    }

    // Goes through preview, draft and posting, and compares the total value before and after. The
    // first reading relies on the dashboard, which an earlier case left selected.
    void ownerPostsTheMonthsDepreciation()
    {
        const QString before = metricValue(m_page, QStringLiteral("Total Value"));
        DialogResponder::Scope run([](QDialog *d) {
            if (d->objectName() != QStringLiteral("depreciationDialog")) return;
            press(d, "depreciationPreview");
            // The rest runs on the next turn of the event loop, so the responder returns before
            // the wait for the preview's summary begins.
            QTimer::singleShot(0, d, [d] {
                QVERIFY(waitFor([d] {
                    return d->findChild<QWidget *>(QStringLiteral("depreciationSummary")) !=
                           nullptr;
                }));
                saveScreenshot(d, QStringLiteral("fixed_assets_depreciation_dialog"));
                press(d, "depreciationCreate");
            });
        });
        waitForTask(m_page->openDepreciationDialog());
        QVERIFY(!m_page->runs().isEmpty());
        // The newest run stands first in the list, so this is the draft just created.
        const QJsonObject draft = m_page->runs().first();
        QCOMPARE(draft.value(QStringLiteral("status")).toString(), QStringLiteral("DRAFT"));
        DialogResponder::Scope post([](QDialog *d) {
            if (d->objectName() != QStringLiteral("runDialog")) return;
            saveScreenshot(d, QStringLiteral("fixed_assets_run_dialog"));
            press(d, "runPost");
        });
        waitForTask(m_page->openRunActions(draft));
        QCOMPARE(m_page->runs().first().value(QStringLiteral("status")).toString(),
                 QStringLiteral("POSTED"));
        m_page->select(FixedAssetsPage::Section::dashboard);
        const QString after = metricValue(m_page, QStringLiteral("Total Value"));
        // mid(1) drops a currency symbol of one character, so "$1,234.50" is read as the number
        // 1,234.50.
        QVERIFY2(fa::numberOfText(after.mid(1)) < fa::numberOfText(before.mid(1)),
                 qPrintable(before + QStringLiteral(" -> ") + after));
        QVERIFY(!m_page->journals().isEmpty());
        m_page->select(FixedAssetsPage::Section::journal);
        shoot(QStringLiteral("fixed_assets_journal_after_run"));
    }

    // Picks a planned job without a payment, pays it in the form and finds it again by id. The
    // loop runs to the end, so the last match is taken.
    void ownerPaysACompletedMaintenance()
    {
        QJsonObject planned;
        for (const QJsonObject &m : m_page->maintenance())
            if (m.value(QStringLiteral("status")).toString() == QStringLiteral("PLANNED") &&
                m.value(QStringLiteral("money_transaction")).isNull())
                planned = m;
        QVERIFY(!planned.isEmpty());
        DialogResponder::Scope form([](QDialog *d) {
            if (d->objectName() != QStringLiteral("maintenanceFormDialog")) return;
            // The form reads its accounts first: pay once it can (slow on a busy machine).
            QTimer::singleShot(0, d, [d] {
                QVERIFY(waitFor(
                    [d] {
                        auto *pay =
                            d->findChild<QAbstractButton *>(QStringLiteral("maintenancePay"));
                        return pay && pay->isVisible() && pay->isEnabled();
                    },
                    10000));
                saveScreenshot(d, QStringLiteral("fixed_assets_maintenance_form"));
                press(d, "maintenancePay");
            });
        });
        // No asset is passed: the second argument is an existing record, so the form opens to edit
        // that job.
        waitForTask(m_page->openMaintenanceForm(std::nullopt, planned));
        bool paid = false;
        for (const QJsonObject &m : m_page->maintenance())
            if (m.value(QStringLiteral("id")) == planned.value(QStringLiteral("id")))
                paid =
                    m.value(QStringLiteral("status")).toString() == QStringLiteral("COMPLETED") &&
                    fa::hasTransaction(m);
        QVERIFY(paid);
    }

    // Ticks one more item, submits the count and approves it, waiting at each step for the state
    // the next press needs.
    void ownerCountsABranchAndApprovesIt()
    {
        QJsonObject counting;
        for (const QJsonObject &c : m_page->counts())
            if (c.value(QStringLiteral("status")).toString() == QStringLiteral("COUNTING"))
                counting = c;
        QVERIFY(!counting.isEmpty());
        DialogResponder::Scope workspace([](QDialog *d) {
            if (d->objectName() != QStringLiteral("countWorkspace")) return;
            QTimer::singleShot(0, d, [d] {
                // The workspace reads the count's items first.
                QVERIFY(waitFor(
                    [d] {
                        const auto shown =
                            d->findChildren<QCheckBox *>(QStringLiteral("countItemBox"));
                        // An empty list means the items have not arrived yet. Without this test
                        // the loop below would find nothing disabled and report the workspace
                        // ready too early.
                        if (shown.isEmpty()) return false;
                        for (QCheckBox *b : shown)
                            if (!b->isEnabled()) return false;
                        return true;
                    },
                    10000));
                auto boxes = d->findChildren<QCheckBox *>(QStringLiteral("countItemBox"));
                QCheckBox *open = nullptr;
                for (QCheckBox *b : boxes)
                    if (!b->isChecked()) open = b;
                QVERIFY(open);
                // The boxes are looked up afresh at each count, because the workspace may replace
                // them while it saves and an old pointer would then be invalid.
                const auto checked = [d] {
                    int n = 0;
                    for (QCheckBox *b :
                         d->findChildren<QCheckBox *>(QStringLiteral("countItemBox")))
                        n += b->isChecked() ? 1 : 0;
                    return n;
                };
                // Taken before the click: with 3 boxes ticked now, the wait below ends at 4.
                const int before = checked();
                open->click();
                // Saved once every box is enabled again with one more ticked.
                QVERIFY(waitFor(
                    [d, checked, before] {
                        for (QCheckBox *b :
                             d->findChildren<QCheckBox *>(QStringLiteral("countItemBox")))
                            if (!b->isEnabled()) return false;
                        return checked() > before;
                    },
                    10000));
                saveScreenshot(d, QStringLiteral("fixed_assets_count_workspace"));
                press(d, "countSubmit");
                QVERIFY(waitFor(
                    [d] {
                        auto *approve =
                            d->findChild<QAbstractButton *>(QStringLiteral("countApprove"));
                        return approve && approve->isVisible() && approve->isEnabled();
                    },
                    10000));
                press(d, "countApprove");
                // Approval has gone through once its button is removed or hidden; closing before
                // that could cut the request short.
                QVERIFY(waitFor(
                    [d] {
                        return !d->findChild<QAbstractButton *>(QStringLiteral("countApprove")) ||
                               d->findChild<QAbstractButton *>(QStringLiteral("countApprove"))
                                   ->isHidden();
                    },
                    8000));
                press(d, "countClose");
            });
        });
        waitForTask(m_page->openCountWorkspace(counting));
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->isLoading(), 10000);
        bool approved = false;
        for (const QJsonObject &c : m_page->counts())
            if (c.value(QStringLiteral("id")) == counting.value(QStringLiteral("id")))
                approved =
                    c.value(QStringLiteral("status")).toString() == QStringLiteral("APPROVED");
        QVERIFY(approved);
    }

    // The new sign-in replaces the owner's token, and a new page is opened so that it loads under
    // the employee's rights. The journal and the money accounts must stay empty, and the sidebar
    // must leave out the entries this employee may not use.
    void viewOnlyEmployeeMeetsTheBanner()
    {
        DialogResponder::clear();
        signIn(QStringLiteral("assetviewer"));
        openPage(QStringLiteral("/employee"));
        QVERIFY(m_page->access().viewOnly());
        QVERIFY(!m_page->findChildren<QFrame *>(QStringLiteral("faAccessBanner")).isEmpty());
        QVERIFY(m_page->journals().isEmpty());
        QVERIFY(m_page->moneyAccounts().isEmpty());
        // The sidebar has entries and children, so both levels are put into one list before titles
        // are looked up.
        QStringList titles;
        for (const TilloraSidebarItem &item : m_page->frame()->entries()) {
            titles << item.title;
            for (const TilloraSidebarItem &child : item.children)
                titles << child.title;
        }
        QVERIFY(!titles.contains(QStringLiteral("Register Asset")));
        QVERIFY(!titles.contains(QStringLiteral("Asset Journal")));
        QVERIFY(titles.contains(QStringLiteral("Asset Register")));
        shoot(QStringLiteral("fixed_assets_dashboard_view_only"));
        // The backend logs a request once it has answered, and its log reaches this process
        // through a pipe read from the event loop: wait for the line.
        QTRY_VERIFY(QString::fromUtf8(m_backend.output())
                        .contains(QStringLiteral("GET /api/fixed-assets/dashboard/")));
    }
};

MIRVANTO_TEST_MAIN(TestFixedAssetsDemo)
#include "tst_fixed_assets_demo.moc"
