// The demo backend's store on its own: what a save writes is what the next start reads, row for
// row and in each table's order, whatever the change (rows put in first, between others or
// last, replaced, removed, a table emptied or new).

#include "demo_backend/demo_store.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using mirvanto::demo::DemoStore;

namespace {

// Both the writing store and the rereading one pass this seed, so inspect() can answer matching.
// The test with another seed also looks for its "USD" in the error text.
const QString kSeed = QStringLiteral("USD:test seed");

// An empty text becomes "row" and the id, so row(3) holds the text "row 3". Replacements keep the
// id and pass "changed", so they differ from the row they replace.
QJsonObject row(int id, const QString &text = QString())
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("text"), text.isEmpty() ? QStringLiteral("row %1").arg(id) : text}};
}

// What a new start of the backend reads from the database at `path`.
DemoStore::Tables reread(const QString &path)
{
    // The chain ends at the first step that fails. A failure only warns here; the tables then lack
    // the rows the caller expects, and its comparison fails.
    DemoStore store;
    QString error;
    DemoStore::Tables tables;
    if (!store.open(path, &error) ||
        store.inspect(kSeed, &error) != DemoStore::Contents::matching ||
        !store.load(&tables, &error))
        qWarning("cannot read the database again: %s", qPrintable(error));
    return tables;
}

} // namespace

class TestDemoStore : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    void aSavedChangeIsReadBackInOrder_data()
    {
        QTest::addColumn<QString>("edit");
        // Each name is also the value the branches below compare with. A name without a branch
        // would just save the unchanged tables.
        for (const char *edit :
             {"append", "prepend", "put between", "replace between", "remove between",
              "remove first", "remove last", "replace and append", "remove and replace further",
              "put again and again at one place", "reverse", "empty the table", "drop the table",
              "new table"})
            QTest::newRow(edit) << QString::fromLatin1(edit);
    }
    void aSavedChangeIsReadBackInOrder()
    {
        QFETCH(QString, edit);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("demo.db"));
        DemoStore::Tables tables;
        for (int id = 1; id <= 10; ++id)
            tables[QStringLiteral("t")].append(row(id));
        // No edit touches this table, so comparing it at the end shows that a change to "t" leaves
        // its neighbours alone.
        tables[QStringLiteral("kept")] = QJsonArray{row(1), row(2)};
        // The database is held by one store at a time: this one goes before it is read again.
        auto store = std::make_unique<DemoStore>();
        QString error;
        QVERIFY2(store->open(path, &error), qPrintable(error));
        QCOMPARE(store->inspect(kSeed, &error), DemoStore::Contents::empty);
        QVERIFY2(store->reset(tables, kSeed, &error), qPrintable(error));

        // This refers into `tables`, so what is done to `t` is what save() writes. It must not be
        // used after "t" has been removed.
        QJsonArray &t = tables[QStringLiteral("t")];
        // A failed QVERIFY2 returns from the lambda only: the test is marked as failed, but the
        // edits after it still run.
        const auto save = [&] { QVERIFY2(store->save(tables, &error), qPrintable(error)); };
        if (edit == QLatin1String("append")) {
            t.append(row(11));
        } else if (edit == QLatin1String("prepend")) {
            t.prepend(row(0));
            // Saving in between makes the second row go before one that was itself put in front by
            // a save.
            save();
            t.prepend(row(-1));
        } else if (edit == QLatin1String("put between")) {
            // Index 5 lies between ids 5 and 6. After the second insert the order is 5, 50, 51, 6.
            t.insert(5, row(50));
            save();
            t.insert(6, row(51));
        } else if (edit == QLatin1String("replace between")) {
            t.replace(4, row(5, QStringLiteral("changed")));
        } else if (edit == QLatin1String("remove between")) {
            // Index 4 is id 5. Once its removal is saved, id 40 takes the freed place between 4
            // and 6.
            t.removeAt(4);
            save();
            t.insert(4, row(40));
        } else if (edit == QLatin1String("remove first")) {
            t.removeFirst();
        } else if (edit == QLatin1String("remove last")) {
            t.removeLast();
            save();
            t.append(row(12));
        } else if (edit == QLatin1String("replace and append")) {
            t.replace(2, row(3, QStringLiteral("changed")));
            t.append(row(11));
        } else if (edit == QLatin1String("remove and replace further")) {
            // The removal moves the later rows down by one before the replacement counts its
            // index, and a single save has to carry both changes.
            t.removeAt(2);
            t.replace(7, row(10, QStringLiteral("changed")));
        } else if (edit == QLatin1String("put again and again at one place")) {
            // Each row halves the room between its neighbours' keys, until there is none.
            for (int i = 0; i < 70; ++i) {
                // Each row pushes the one before it further back, giving 5, 169, 168 and so on
                // down to 100, then 6. Saving every time matters: one save at the end would place
                // all 70 together.
                t.insert(5, row(100 + i));
                save();
            }
        } else if (edit == QLatin1String("reverse")) {
            QJsonArray reversed;
            for (const QJsonValue &v : std::as_const(t))
                reversed.prepend(v);
            t = reversed;
        } else if (edit == QLatin1String("empty the table")) {
            // The name stays in `tables` with no rows, whereas the next case takes the name away
            // as well.
            t = QJsonArray();
        } else if (edit == QLatin1String("drop the table")) {
            tables.remove(QStringLiteral("t"));
        } else if (edit == QLatin1String("new table")) {
            // The second element is a bare string, so a row that is no object and has no id must
            // come back too.
            tables.insert(QStringLiteral("new"),
                          QJsonArray{row(1), QJsonValue(QStringLiteral("x"))});
        }
        save();
        store.reset();

        const DemoStore::Tables read = reread(path);
        QSet<QString> names{QStringLiteral("t"), QStringLiteral("kept"), QStringLiteral("new")};
        // value() gives an empty array for a name that is absent. An emptied and a dropped table
        // are therefore compared alike, and "new" passes in the cases that never make it.
        for (const QString &name : std::as_const(names))
            QCOMPARE(read.value(name), tables.value(name));
    }

    // A database is read only by the seed and layout it was made for.
    void anotherSeedIsNamedAndNotRead()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("demo.db"));
        {
            // The block ends this store, and with it its hold on the file, before the next one
            // opens it.
            DemoStore store;
            QString error;
            QVERIFY2(store.open(path, &error), qPrintable(error));
            QVERIFY2(store.reset({{QStringLiteral("t"), QJsonArray{row(1)}}}, kSeed, &error),
                     qPrintable(error));
        }
        DemoStore store;
        QString why;
        QVERIFY2(store.open(path, &why), qPrintable(why));
        QCOMPARE(store.inspect(QStringLiteral("KES:another seed"), &why),
                 DemoStore::Contents::other);
        // The message must name both sides: the seed asked for and the one stored.
        QVERIFY2(why.contains(QStringLiteral("another seed")) &&
                     why.contains(QStringLiteral("USD")),
                 qPrintable(why));
        // And only one process holds it.
        DemoStore second;
        // The first store is still open, so the file is refused even to a second store in the same
        // process.
        QVERIFY(!second.open(path, &why));
        QVERIFY2(why.contains(QStringLiteral("in use")), qPrintable(why));
    }
};

MIRVANTO_TEST_MAIN(TestDemoStore)
#include "tst_demo_store.moc"
