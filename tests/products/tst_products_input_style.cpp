#include "core/network/api_client.h"
#include "core/theme/theme_controller.h"
#include "features/admin/products/editor/product_editor_dialog.h"
#include "features/admin/products/quality/products_data_quality_page.h"
#include "platform/preferences_store.h"
#include "platform/secret_store.h"
#include "products/products_test_support.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_input_decoration.h"
#include "shared/ui/tillora_input_style.h"
#include "support/appearance.h"
#include "support/fake_server.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <memory>

using namespace mirvanto;
using mirvanto::test::FakeReply;
using mirvanto::test::FakeServer;
using mirvanto::test::waitForTask;

namespace {

QString shotDir()
{
    return mirvanto::test::screenshotFolder();
}

bool near(const QColor &a, const QColor &b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue()) <=
           tolerance;
}

// The colour of the middle of the widget's top edge as drawn, over a white window.
QColor topEdge(QWidget *input)
{
    const QImage shot = input->window()->grab().toImage();
    const QPoint p = input->mapTo(input->window(), QPoint(input->width() / 2, 0));
    return shot.pixelColor(p * shot.devicePixelRatio());
}

QJsonValue j(const char *text)
{
    return mirvanto::test::quotedJson(text);
}

} // namespace

// The kit look of the products editors' plain inputs: border colours by state and theme, the
// combo box's arrow, and the error borders the editors set next to their field messages.
class TestProductsInputStyle : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    FakeServer m_server;
    QTemporaryDir m_secrets;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_server.start()); }

protected:
    void setUp() override
    {
        mirvanto::test::useAppearance(false);
        mirvanto::test::signInAgainst(m_server, m_secrets);
    }
    void tearDown() override { mirvanto::test::useAppearance(false); }

private Q_SLOTS:
    // The border drawn is the kit's for the state, in the theme active when it is drawn (the
    // input was styled in light and the theme switched afterwards).
    void borderFollowsStateAndTheme_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("error");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("dark");
        for (const char *kind : {"line", "combo", "text"}) {
            const QByteArray k(kind);
            QTest::newRow(k + " plain") << QString(kind) << false << false << false;
            QTest::newRow(k + " plain dark") << QString(kind) << false << false << true;
            QTest::newRow(k + " focused") << QString(kind) << false << true << false;
            QTest::newRow(k + " error dark") << QString(kind) << true << false << true;
        }
        QTest::newRow("line focused error") << QStringLiteral("line") << true << true << false;
    }
    void borderFollowsStateAndTheme()
    {
        QFETCH(QString, kind);
        QFETCH(bool, error);
        QFETCH(bool, focused);
        QFETCH(bool, dark);
        QWidget window;
        window.setStyleSheet(QStringLiteral("background:white;"));
        window.resize(300, 120);
        QWidget *input = nullptr;
        if (kind == "line") input = new QLineEdit(QStringLiteral("Tea"), &window);
        if (kind == "combo") {
            auto *box = new QComboBox(&window);
            box->addItems({QStringLiteral("Tea"), QStringLiteral("Coffee")});
            input = box;
        }
        if (kind == "text") input = new QPlainTextEdit(QStringLiteral("Tea"), &window);
        input->setGeometry(20, 20, 220, 60);
        auto *other = new QLineEdit(&window); // takes the focus when the input should not
        other->setGeometry(20, 90, 50, 20);
        styleTilloraInput(input);
        setTilloraInputError(input, error);
        QCOMPARE(tilloraInputHasError(input), error);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        (focused ? input : static_cast<QWidget *>(other))->setFocus();
        QTRY_COMPARE(input->hasFocus(), focused);
        mirvanto::test::useAppearance(dark);

        const TilloraInputDecoration d = tilloraInputDecoration(input);
        const QColor expected =
            d.borderFor(true, focused, error).color; // composited over white in light
        const QColor drawn = topEdge(input);
        QVERIFY2(near(drawn, expected),
                 qPrintable(drawn.name() + QStringLiteral(" vs ") + expected.name()));

        // Clearing the error brings the state's own border back.
        setTilloraInputError(input, false);
        QVERIFY(!tilloraInputHasError(input));
        const QColor cleared = topEdge(input);
        QVERIFY2(near(cleared, d.borderFor(true, focused, false).color),
                 qPrintable(cleared.name()));
    }

    // The drawn chevron does not take the clicks meant for the box: a click on it opens the
    // list, and it stays at the right end when the box is resized.
    void comboArrowLetsClicksThrough()
    {
        QWidget window;
        window.resize(300, 80);
        auto *box = new QComboBox(&window);
        box->setObjectName(QStringLiteral("box"));
        box->addItems({QStringLiteral("Tea"), QStringLiteral("Coffee")});
        box->setGeometry(10, 10, 200, 36);
        styleTilloraInput(box);
        styleTilloraInput(box); // a second call adds no second arrow
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto arrows = box->findChildren<QWidget *>(QStringLiteral("tilloraInputArrow"));
        QCOMPARE(arrows.size(), 1);
        box->resize(260, 36);
        QTRY_COMPARE(arrows.first()->geometry().right() + 1 + 4, box->width());
        QTest::mouseClick(box, Qt::LeftButton, {}, arrows.first()->geometry().center());
        QTRY_VERIFY(box->view()->isVisible());
        box->hidePopup();
    }

    // A rejected save marks the inputs of the fields with messages (also a unit row's factor)
    // and the next check clears those that were mended; the editor follows a theme switch.
    void editorMarksTheFieldsInError()
    {
        ProductEditorDialog::Options o;
        Category tea;
        tea.id = 7;
        tea.name = QStringLiteral("Tea");
        o.categories = {tea};
        o.wide = true;
        std::unique_ptr<ProductEditorDialog> d(
            new ProductEditorDialog(ProductEditorValues::fromProduct(std::nullopt, 7), o));
        d->setAttribute(Qt::WA_DeleteOnClose, false);
        d->resize(1040, 820);
        d->show();
        auto *name = d->findChild<QLineEdit *>("editorName");
        auto *category = d->findChild<QComboBox *>("editorCategory");
        name->setText(" T ");
        d->findChild<TilloraButton *>("editorAddUnit")->click();
        QTRY_VERIFY(d->findChild<QLineEdit *>("unitFactor_1"));
        d->findChild<QLineEdit *>("unitFactor_1")->setText("0");
        category->setCurrentIndex(-1);
        waitForTask(d->save());
        QVERIFY(tilloraInputHasError(name));
        QVERIFY(tilloraInputHasError(category));
        QVERIFY(tilloraInputHasError(d->findChild<QLineEdit *>("unitFactor_1")));
        QVERIFY(!tilloraInputHasError(d->findChild<QLineEdit *>("editorSku")));
        name->setFocus();
        QTest::qWait(30);
        d->grab().save(shotDir() + "/products_editor_errors.png");

        mirvanto::test::useAppearance(true);
        QTest::qWait(30);
        QVERIFY(name->styleSheet().contains(cssColor(tilloraInputDecoration(name).fillColor)));
        d->grab().save(shotDir() + "/products_editor_errors_dark.png");

        name->setText("Green tea");
        category->setCurrentIndex(0);
        waitForTask(d->save());
        QVERIFY(!tilloraInputHasError(name));
        QVERIFY(!tilloraInputHasError(category));
        QVERIFY(tilloraInputHasError(d->findChild<QLineEdit *>("unitFactor_1")));
        QVERIFY(m_server.requests().isEmpty());
    }

    // The quick fix marks the name it refuses, and clears the mark on the accepted save.
    void quickFixMarksTheRefusedName()
    {
        m_server.on("GET", "products/categories/",
                    FakeReply::json(200, j("[{'id':3,'name':'Drinks'}]")));
        const auto row = j("{'id':8,'name':'Old stock','category':3,'selling_price':0,"
                           "'sku':'OS','barcode':'B8'}");
        m_server.on("GET", "products/products/", FakeReply::json(200, QJsonArray{row}));
        m_server.on("GET", "products/products/8/", FakeReply::json(200, row));
        m_server.on("PATCH", "products/products/8/", FakeReply::json(200, row));

        ProductsDataQualityPage page;
        page.resize(1100, 600);
        page.show();
        QTRY_VERIFY(!page.isLoading());
        QVERIFY(!page.qualityRows().isEmpty());
        auto task = page.openEditor(page.qualityRows().first().product);
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = page.findChild<QDialog *>("qualityFixDialog")));
        auto *name = dialog->findChild<QLineEdit *>("fixName");
        auto *selling = dialog->findChild<QLineEdit *>("fixSelling");
        name->setText("  ");
        dialog->findChild<TilloraButton *>("fixSave")->click();
        QVERIFY(tilloraInputHasError(name));
        QVERIFY(tilloraInputHasError(selling));
        QTest::qWait(30);
        dialog->grab().save(shotDir() + "/products_fix_dialog.png");
        mirvanto::test::useAppearance(true);
        QTest::qWait(30);
        dialog->grab().save(shotDir() + "/products_fix_dialog_dark.png");

        name->setText("Old stock");
        selling->setText("5");
        dialog->findChild<TilloraButton *>("fixSave")->click();
        QVERIFY(!tilloraInputHasError(name));
        QVERIFY(!tilloraInputHasError(selling));
        waitForTask(std::move(task));
        QCOMPARE(m_server.requestsTo("PATCH", "products/products/8/").size(), 1);
    }
};

MIRVANTO_TEST_MAIN(TestProductsInputStyle)
#include "tst_products_input_style.moc"
