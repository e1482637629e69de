/*
 * Asks the module loader for function tables by module and entry name and checks the pointers it
 * gives. One data-driven test loads each listed module twice, the next looks into the print table
 * through the typed helper, and the last pins down how a failed load is reported.
 */
#include "platform/loadable_module.h"
#include "platform/pdf/pdf_raster_api.h"
#include "platform/print_output_api.h"
#include "platform/sound_output_api.h"
#include "platform/xlsx/xlsx_writer_api.h"
#include "platform/xlsx/zip_archive_api.h"

#include "support/test_main.h"

#include <QRegularExpression>

using namespace mirvanto;

class TestLoadableModule : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    // Every module the client library uses is built beside it and gives its table.
    void modulesLoad_data()
    {
        QTest::addColumn<QByteArray>("module");
        QTest::addColumn<QByteArray>("entry");
        QTest::newRow("pdf raster") << QByteArray(kPdfRasterModule) << QByteArray(kPdfRasterEntry);
        QTest::newRow("sound output")
            << QByteArray(kSoundOutputModule) << QByteArray(kSoundOutputEntry);
        QTest::newRow("zip archive")
            << QByteArray(kZipArchiveModule) << QByteArray(kZipArchiveEntry);
        QTest::newRow("xlsx writer")
            << QByteArray(kXlsxWriterModule) << QByteArray(kXlsxWriterEntry);
        QTest::newRow("print output")
            << QByteArray(kPrintOutputModule) << QByteArray(kPrintOutputEntry);
    }
    void modulesLoad()
    {
        QFETCH(QByteArray, module);
        QFETCH(QByteArray, entry);
        const void *api = loadableModuleApi(module.constData(), entry.constData());
        QVERIFY(api);
        // Asking again has to give the same address, not a second copy of the table.
        QCOMPARE(loadableModuleApi(module.constData(), entry.constData()), api);
    }

    // The print module fills every entry of its table.
    void printOutputTableComplete()
    {
        const auto *api = loadableModule<PrintOutputApi>(kPrintOutputModule, kPrintOutputEntry);
        QVERIFY(api);
        QVERIFY(api->createPrinter);
        QVERIFY(api->destroyPrinter);
        QVERIFY(api->createPrintDialog);
        QVERIFY(api->printToPdfFile);
        QVERIFY(api->print);
    }

    // A missing module or entry gives no table and says so once; later asks stay quiet.
    void missingModuleOrEntry()
    {
        // ignoreMessage() also demands the message: the test fails if the first ask stays silent.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("mirvanto_no_such_module.*loaded"));
        QVERIFY(!loadableModuleApi("mirvanto_no_such_module", "api"));
        // From here to the end of this test a warning that names the module is a failure. The
        // pattern leaves the warning about the missing entry, expected next, alone.
        QTest::failOnWarning(QRegularExpression("mirvanto_no_such_module"));
        QVERIFY(!loadableModuleApi("mirvanto_no_such_module", "api"));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("has no no_such_entry"));
        QVERIFY(!loadableModuleApi(kPdfRasterModule, "no_such_entry"));
        // A failed entry lookup must not spoil the module: its real entry still resolves
        // afterwards.
        QVERIFY(loadableModuleApi(kPdfRasterModule, kPdfRasterEntry));
    }
};

MIRVANTO_TEST_MAIN(TestLoadableModule)
#include "tst_loadable_module.moc"
