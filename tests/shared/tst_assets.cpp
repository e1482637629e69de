/*
 * Checks the fonts, icons, sounds and logo built into the program as Qt resources. The tests go
 * from raw bytes to use: each file is present and of its format, the fonts register under the
 * expected families and styles, and icon names lead to code points, glyphs and painted pixmaps.
 * Fonts registered by one test stay registered for the whole process. The last test shows a strip
 * of icons and text, and saves a picture of it when an environment variable names a directory.
 */
#include "platform/app_fonts.h"
#include "shared/ui/tillora_icons.h"

#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRawFont>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QWidget>

#include <thread>

using namespace mirvanto;

namespace {

// The bounding box of the pixels with any ink, in device pixels.
QRect inkBounds(const QImage &image)
{
    // Starts as a null rectangle, and uniting with a null one yields the other operand, so the
    // first inked pixel sets the box. An image without ink returns it still null, which isEmpty()
    // reports as true.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

class TestAssets : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the first test function, so it precedes every ":/" path
    // opened below.
    void initTestCase() { initAssetResources(); }

    void resourceExists_data()
    {
        // The kind column selects the format check in resourceExists(); a value other than ttf,
        // png or mp3 is treated as JSON.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("kind");
        for (const char *weight : {"Regular", "Medium", "Bold"})
            QTest::addRow("Ubuntu-%s", weight)
                << QStringLiteral(":/assets/fonts/Ubuntu-%1.ttf").arg(weight) << "ttf";
        for (const char *weight : {"Regular", "Medium", "SemiBold", "Bold"})
            QTest::addRow("Inter-%s", weight)
                << QStringLiteral(":/assets/fonts/Inter-%1.ttf").arg(weight) << "ttf";
        QTest::newRow("icon font") << ":/assets/icons/MaterialIcons-Regular.ttf"
                                   << "ttf";
        QTest::newRow("icon map") << ":/assets/icons/MaterialIcons-Regular.json"
                                  << "json";
        QTest::newRow("notification") << ":/sounds/MirvantoNotification.mp3"
                                      << "mp3";
        QTest::newRow("pick") << ":/sounds/PickProduct.mp3"
                              << "mp3";
        // The start-up screen's logo: in the start window's own resources.
        QTest::newRow("app logo") << ":/assets/app_logo.png"
                                  << "png";
    }

    // Present, non-empty and really of its kind (not a placeholder or a pointer file).
    void resourceExists()
    {
        QFETCH(QString, path);
        QFETCH(QString, kind);
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        const QByteArray data = file.readAll();
        // Has to come before the format checks: QVERIFY leaves the function on failure, so data[0]
        // and data[1] are not read from an empty array.
        QVERIFY(data.size() > 1000);
        if (kind == "ttf") {
            // The explicit length is needed because the signature starts with a zero byte; without
            // it the literal would be read as an empty string.
            QCOMPARE(data.left(4), QByteArray("\x00\x01\x00\x00", 4));
        } else if (kind == "png") {
            // Data that cannot be decoded gives a null image of width 0, which fails the width
            // check.
            const QImage image = QImage::fromData(data, "PNG");
            QVERIFY(image.width() >= 82 && image.height() == image.width());
        } else if (kind == "mp3") {
            // An MP3 starts with an ID3 tag or directly with a frame, whose first eleven bits are
            // set. FF FB passes, as FB & E0 is E0. The casts matter because char may be signed,
            // and FF would then compare as -1.
            const auto b0 = quint8(data[0]), b1 = quint8(data[1]);
            QVERIFY(data.startsWith("ID3") || (b0 == 0xFF && (b1 & 0xE0) == 0xE0));
        } else {
            // A parse error gives a null document, whose object is empty, so it fails the same
            // size check.
            QVERIFY(QJsonDocument::fromJson(data).object().size() > 1000);
        }
    }

    void fontsRegister()
    {
        // The program registers them on another thread while its window opens; the window's
        // thread, asking meanwhile, waits for them and has the same answer.
        bool onWorker = false;
        std::thread worker([&onWorker] { onWorker = AppFonts::ensureLoaded(); });
        const bool here = AppFonts::ensureLoaded();
        // The join must come before the checks. It makes onWorker readable without a race, and a
        // failing QVERIFY returns at once, which would destroy a thread still joinable and end the
        // process.
        worker.join();
        QVERIFY(onWorker);
        QVERIFY(here);
        QVERIFY(AppFonts::ensureLoaded()); // again: nothing registered twice, same answer
        QCOMPARE(AppFonts::uiFamily(), QStringLiteral("Inter"));
        QCOMPARE(AppFonts::pdfFamily(), QStringLiteral("Ubuntu"));

        const QStringList interStyles = QFontDatabase::styles(AppFonts::uiFamily());
        for (const char *style : {"Regular", "Medium", "SemiBold", "Bold"})
            QVERIFY2(interStyles.contains(QLatin1String(style)), style);
        const QStringList ubuntuStyles = QFontDatabase::styles(AppFonts::pdfFamily());
        for (const char *style : {"Regular", "Medium", "Bold"})
            QVERIFY2(ubuntuStyles.contains(QLatin1String(style)), style);

        // A widget font asking for Inter SemiBold gets the shipped file, not a substitute.
        QFont font(AppFonts::uiFamily());
        font.setWeight(QFont::DemiBold);
        // QFont only repeats what was asked for, while QFontInfo tells which font was matched.
        // Qt's DemiBold weight corresponds to the style the font itself names SemiBold.
        const QFontInfo info(font);
        QCOMPARE(info.family(), QStringLiteral("Inter"));
        QCOMPARE(info.styleName(), QStringLiteral("SemiBold"));
    }

    void ubuntuFontPath_data()
    {
        QTest::addColumn<int>("weight");
        QTest::addColumn<QString>("style");
        // Weights without a file of their own go to a neighbour: Light falls back to Regular,
        // DemiBold and Black to Bold.
        QTest::newRow("light") << int(QFont::Light) << "Regular";
        QTest::newRow("normal") << int(QFont::Normal) << "Regular";
        QTest::newRow("medium") << int(QFont::Medium) << "Medium";
        QTest::newRow("demibold") << int(QFont::DemiBold) << "Bold";
        QTest::newRow("bold") << int(QFont::Bold) << "Bold";
        QTest::newRow("black") << int(QFont::Black) << "Bold";
    }

    void ubuntuFontPath()
    {
        QFETCH(int, weight);
        QFETCH(QString, style);
        const QString path = AppFonts::ubuntuFontPath(QFont::Weight(weight));
        QCOMPARE(path, QStringLiteral(":/assets/fonts/Ubuntu-%1.ttf").arg(style));
        // QRawFont reads the file directly, without the font database, so the family and style
        // compared below come from the file at that path.
        const QRawFont raw(path, 12);
        QVERIFY(raw.isValid());
        QCOMPARE(raw.familyName(), QStringLiteral("Ubuntu"));
        QCOMPARE(raw.styleName(), style);
    }

    void iconResolves_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<uint>("code");
        // These code points lie in Unicode's private use area below 0x10000, so each fits in one
        // UTF-16 unit, as the char16_t cast in iconResolves() requires.
        QTest::newRow("add") << "add" << 0xE145u;
        QTest::newRow("search") << "search" << 0xE8B6u;
        QTest::newRow("notifications") << "notifications" << 0xE7F4u;
        QTest::newRow("arrow_back") << "arrow_back" << 0xE5C4u;
        QTest::newRow("dark_mode") << "dark_mode" << 0xE51Cu;
    }

    void iconResolves()
    {
        QFETCH(QString, name);
        QFETCH(uint, code);
        QCOMPARE(TilloraIcons::family(), QStringLiteral("Material Icons"));
        QCOMPARE(uint(TilloraIcons::codepoint(name)), code);
        QCOMPARE(TilloraIcons::glyph(name), QString(QChar(char16_t(code))));
        QVERIFY(QFontMetrics(TilloraIcons::font(24)).inFontUcs4(code));

        const QColor red(200, 30, 40);
        const QIcon icon = TilloraIcons::icon(name, red, 24);
        QVERIFY(!icon.isNull());
        // Icons built separately have different cache keys, so equal keys show that the second
        // call hands back the same icon.
        QCOMPARE(TilloraIcons::icon(name, red, 24).cacheKey(), icon.cacheKey());

        // Painted in the asked colour, crisp at double density.
        const QPixmap sharp = icon.pixmap(QSize(24, 24), 2.0);
        QCOMPARE(sharp.size(), QSize(48, 48));
        const QImage image = sharp.toImage();
        // Looks for the most opaque pixel, because the half-transparent pixels at a glyph's edge
        // can lose colour precision. Starting from alpha 0 means that any inked pixel replaces it.
        QRgb densest = 0;
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                if (qAlpha(p) > 0) ++inked;
                if (qAlpha(p) > qAlpha(densest)) densest = p;
            }
        QVERIFY(inked > 40);
        QCOMPARE(qAlpha(densest), 255);
        // Both sides are opaque here: QColor ignores the alpha of a plain QRgb value, so only red,
        // green and blue are compared.
        QCOMPARE(QColor(densest).rgb(), red.rgb());
    }

    // The glyph sits in the middle of its square and is not clipped.
    void iconCentred()
    {
        const QPixmap plus = TilloraIcons::pixmap("add", Qt::black, 48, 1.0);
        QCOMPARE(plus.size(), QSize(48, 48));
        QCOMPARE(plus.devicePixelRatio(), 1.0);
        const QRect ink = inkBounds(plus.toImage());
        QVERIFY(!ink.isEmpty());
        // QRect::center() rounds down, so ink over columns 10 to 37 has its centre at 23; the
        // tolerance of 2 absorbs this.
        QVERIFY2(qAbs(ink.center().x() - 24) <= 2 && qAbs(ink.center().y() - 24) <= 2,
                 qPrintable(QStringLiteral("ink at %1,%2 %3x%4")
                                .arg(ink.x())
                                .arg(ink.y())
                                .arg(ink.width())
                                .arg(ink.height())));
        // bottom() is the last inked row itself, so rows 0 and 47 must both be blank. Ink touching
        // either could mean a glyph cut off there.
        QVERIFY(ink.top() > 0 && ink.bottom() < 47);

        const QPixmap dense = TilloraIcons::pixmap("add", Qt::black, 24, 3.0);
        QCOMPARE(dense.size(), QSize(72, 72));
        QCOMPARE(dense.devicePixelRatio(), 3.0);
    }

    void unknownName()
    {
        const QRegularExpression warning(QStringLiteral("unknown icon name \"no_such_icon\""));
        // Must be set before the call that warns, and the test fails if the message never comes.
        // As the warning appears only once, no earlier test may ask for this same name.
        QTest::ignoreMessage(QtWarningMsg, warning);
        QVERIFY(TilloraIcons::icon("no_such_icon", Qt::black, 24).isNull());
        // Warned once only; every way of asking stays empty.
        QTest::failOnWarning(warning);
        QVERIFY(TilloraIcons::icon("no_such_icon").isNull());
        QVERIFY(TilloraIcons::pixmap("no_such_icon").isNull());
        QCOMPARE(uint(TilloraIcons::codepoint("no_such_icon")), 0u);
        QVERIFY(TilloraIcons::glyph("no_such_icon").isEmpty());
        // The empty name has a warning of its own. The pattern needs two quotes side by side, so
        // the message for no_such_icon would not match it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("\"\"")));
        QVERIFY(TilloraIcons::icon(QString()).isNull());
    }

    void iconsStripScreenshot()
    {
        QWidget strip;
        strip.setObjectName("iconsStrip");
        strip.setStyleSheet("background: white;");
        auto *column = new QVBoxLayout(&strip);
        const QList<QColor> colors{QColor(0x21, 0x21, 0x21), QColor(0x6A, 0x3D, 0xE8)};
        const QStringList names{
            "add",        "search",        "notifications",  "arrow_back",  "dark_mode",
            "light_mode", "shopping_cart", "point_of_sale",  "inventory_2", "receipt_long",
            "person",     "settings",      "delete_outline", "edit",        "logout"};
        for (const QColor &color : colors) {
            // The row and its labels have no parent yet. Adding the row to the column hands them
            // to the strip, which deletes them when it goes out of scope.
            auto *row = new QHBoxLayout;
            for (const QString &name : names) {
                auto *label = new QLabel;
                label->setPixmap(TilloraIcons::icon(name, color, 28).pixmap(28));
                row->addWidget(label);
            }
            column->addLayout(row);
        }
        auto *caption = new QLabel("Inter 15 px: Products, Sales, Reports 0123456789");
        QFont text(AppFonts::uiFamily());
        text.setPixelSize(15);
        caption->setFont(text);
        column->addWidget(caption);
        strip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strip));

        const QString dir = qEnvironmentVariable("MIRVANTO_SCREENSHOT_DIR");
        // Skips only the saving: the strip has already been built and exposed by now, so that part
        // is tested on every run.
        if (dir.isEmpty()) QSKIP("MIRVANTO_SCREENSHOT_DIR is not set");
        QDir().mkpath(dir);
        // The suffix selects the PNG format, and save() returns false if the file cannot be
        // written, which also covers a directory that could not be created.
        QVERIFY(strip.grab().save(dir + "/icons_strip.png"));
    }
};

MIRVANTO_TEST_MAIN(TestAssets)
#include "tst_assets.moc"
