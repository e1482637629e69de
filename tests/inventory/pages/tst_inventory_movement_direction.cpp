// Which way each ledger move type takes the stock, the sale return among the incoming ones.

#include "features/admin/inventory/inventory_movement_direction.h"
#include "support/test_main.h"

#include <QTest>

using namespace mirvanto;

// Feeds move type codes to movementDirection and compares the answer with In, Out or Neutral; the
// declaration registers the enum with Qt's meta-types, so a QTest column can hold it and QFETCH
// can read it back.
Q_DECLARE_METATYPE(mirvanto::MovementDirection)

class TestInventoryMovementDirection : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    void directions_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<MovementDirection>("direction");
        QTest::newRow("purchase") << "PURCHASE_IN" << MovementDirection::In;
        QTest::newRow("sale") << "SALE_OUT" << MovementDirection::Out;
        QTest::newRow("sale return comes in") << "SALE_RETURN_IN" << MovementDirection::In;
        QTest::newRow("transfer in") << "TRANSFER_IN" << MovementDirection::In;
        QTest::newRow("transfer out") << "TRANSFER_OUT" << MovementDirection::Out;
        QTest::newRow("adjustment in") << "ADJUSTMENT_IN" << MovementDirection::In;
        QTest::newRow("adjustment out") << "ADJUSTMENT_OUT" << MovementDirection::Out;
        QTest::newRow("service consumption") << "CONSUMPTION_OUT" << MovementDirection::Out;
        // Case and surrounding blanks must not matter: this gives the same answer as
        // SALE_RETURN_IN.
        QTest::newRow("lower case, blanks") << " sale_return_in " << MovementDirection::In;
        // A code that is not known takes no side, so a new type is not counted as stock coming in
        // or going out.
        QTest::newRow("unknown") << "STOCK_FIX" << MovementDirection::Neutral;
        // The movements page sends TRANSFER as a filter; without _IN or _OUT it names no
        // direction.
        QTest::newRow("filter value, not a move") << "TRANSFER" << MovementDirection::Neutral;
        QTest::newRow("empty") << "" << MovementDirection::Neutral;
    }
    void directions()
    {
        QFETCH(QString, type);
        QFETCH(MovementDirection, direction);
        QCOMPARE(movementDirection(type), direction);
    }
};

MIRVANTO_TEST_MAIN(TestInventoryMovementDirection)
#include "tst_inventory_movement_direction.moc"
