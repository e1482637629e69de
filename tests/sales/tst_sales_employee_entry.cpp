// The employee's branch in the sales workspace and the business id of the service-usage pages.

#include "core/branch/branch_model.h"
#include "core/business/business_id_detector.h"
#include "core/network/api_client.h"
#include "features/admin/sales/employee_sales_module.h"
#include "platform/preferences_store.h"
#include "sales/sales_test_support.h"
#include "support/test_main.h"

using namespace mirvanto;
using namespace mirvanto::test;

// Table-driven checks of two lookups: the branch an employee's sales use, and the business id that
// is detected and written to the request headers. Qt Test runs each slot once per row of the
// matching _data slot. Rows hold plain integers, with 0 for none, which the helpers turn into
// models and optionals just before the call. The business id rows go through static preferences
// and a shared API client, so that slot resets both before seeding them.
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

BranchModel branch(qint64 id, bool active = true)
{
    BranchModel b;
    b.id = id;
    b.isActive = active;
    return b;
}

// Arguments and expected values both pass through here, so a 0 in a table means nullopt on either
// side of the comparison.
std::optional<qint64> id(qint64 v)
{
    return v ? std::optional<qint64>(v) : std::nullopt;
}

} // namespace

class TestSalesEmployeeEntry : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { usePrivateStorage(); }

    void employeeBranch_data()
    {
        QTest::addColumn<QList<qint64>>("branches"); // negative: inactive
        QTest::addColumn<qint64>("primary");         // 0: none
        QTest::addColumn<qint64>("selected");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("primary wins")
            << QList<qint64>{1, 2, 3} << qint64(3) << qint64(2) << qint64(3);
        // 9 is not among branches 1 and 2, so the lookup moves on to the selected 2.
        QTest::newRow("primary not listed: selected")
            << QList<qint64>{1, 2} << qint64(9) << qint64(2) << qint64(2);
        QTest::newRow("first active")
            << QList<qint64>{-1, 2, 3} << qint64(0) << qint64(0) << qint64(2);
        QTest::newRow("none active: first")
            << QList<qint64>{-4, -5} << qint64(0) << qint64(0) << qint64(4);
        QTest::newRow("empty list") << QList<qint64>{} << qint64(0) << qint64(0) << qint64(0);
    }
    void employeeBranch()
    {
        QFETCH(QList<qint64>, branches);
        QFETCH(qint64, primary);
        QFETCH(qint64, selected);
        QFETCH(qint64, expected);
        QList<BranchModel> list;
        // The sign carries the active flag: -4 becomes branch 4 with isActive false.
        for (const qint64 b : branches)
            list << branch(qAbs(b), b > 0);
        QCOMPARE(EmployeeSalesModule::employeeBranchId(list, id(primary), id(selected)),
                 id(expected));
    }

    void businessId_data()
    {
        QTest::addColumn<qint64>("page");      // 0: none given
        QTest::addColumn<QString>("header");   // "X-Business-Id", empty: absent
        QTest::addColumn<qint64>("storedInt"); // "business_id", 0: absent
        QTest::addColumn<QString>("storedJson");
        QTest::addColumn<qint64>("expected"); // 0: none, and no headers set
        // All three ids differ, so the result shows which source won: page 8 over header 3 and
        // stored 4.
        QTest::newRow("page id") << qint64(8) << "3" << qint64(4) << "" << qint64(8);
        QTest::newRow("page id 0 counts as missing")
            << qint64(0) << " 3 " << qint64(4) << "" << qint64(3);
        // An unparsable header does not end the search; the stored 4 is still found.
        QTest::newRow("header not a number") << qint64(0) << "x" << qint64(4) << "" << qint64(4);
        QTest::newRow("json id as text")
            << qint64(0) << "" << qint64(0) << "{\"id\":\"42\"}" << qint64(42);
        QTest::newRow("json not an object") << qint64(0) << "" << qint64(0) << "[42]" << qint64(0);
        QTest::newRow("nothing anywhere") << qint64(0) << "" << qint64(0) << "" << qint64(0);
    }
    void businessId()
    {
        QFETCH(qint64, page);
        QFETCH(QString, header);
        QFETCH(qint64, storedInt);
        QFETCH(QString, storedJson);
        QFETCH(qint64, expected);
        // Clears what the previous row left: the X-Business-Id of 42 from "json id as text" could
        // otherwise answer for "json not an object".
        PreferencesStore::resetForTests();
        ApiClient::resetForTests();
        // Held by reference, so the checks below see what detectAndApply writes.
        auto &headers = ApiClient::client().headers();
        if (!header.isEmpty()) setHeader(headers, QStringLiteral("X-Business-Id"), header);
        if (storedInt) PreferencesStore::setInt(QStringLiteral("business_id"), storedInt);
        if (!storedJson.isEmpty())
            PreferencesStore::setString(QStringLiteral("business_json"), storedJson);

        QCOMPARE(BusinessIdDetector::detectAndApply(id(page)), id(expected));
        if (expected) {
            // Comparing optionals makes a missing header a plain mismatch, with nothing
            // dereferenced.
            QCOMPARE(findHeader(headers, QStringLiteral("X-Business")),
                     std::optional(QString::number(expected)));
            QCOMPARE(findHeader(headers, QStringLiteral("X-Business-Id")),
                     std::optional(QString::number(expected)));
        } else {
            QVERIFY(!findHeader(headers, QStringLiteral("X-Business")));
        }
    }
};

// The .moc include after this must stay, as the Q_OBJECT class is declared in a .cpp file.
MIRVANTO_TEST_MAIN(TestSalesEmployeeEntry)
#include "tst_sales_employee_entry.moc"
