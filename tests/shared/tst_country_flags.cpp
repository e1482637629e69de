// Every country of the sign-up list and every currency of the built-in table has a flag that is
// drawn (painted or from the shipped pictures), not left to an emoji font the system may lack.

#include "shared/data/tillora_countries.h"
#include "shared/data/tillora_currencies.h"
#include "shared/widgets/tillora_currency_flag.h"
#include "support/test_main.h"

#include <QImage>
#include <QPainter>
#include <QSet>

using namespace mirvanto;

class TestCountryFlags : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    // Distinct opaque colours the flag put on a 28 x 20 picture.
    static int coloursOf(const QString &code)
    {
        QImage image(28, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        if (!TilloraCurrencyFlag::paintCountryFlag(p, QRectF(0, 0, 28, 20), code)) return 0;
        p.end();
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255) colours.insert(image.pixel(x, y));
        return int(colours.size());
    }

private Q_SLOTS:
    void everyListedCountryHasADrawnFlag()
    {
        QStringList codes;
        for (const auto &country : TilloraCountries::all())
            codes << country.second;
        for (const TilloraCurrencyOption &option : TilloraCurrencies::builtIn())
            codes << option.countryCode;
        QStringList missing;
        for (const QString &code : codes) {
            if (TilloraCurrencyFlag::validCountryCode(code).isEmpty()) continue; // a code box
            // At least two colours: a flag, not a grey plate.
            if (coloursOf(code) < 2) missing << code;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' '))));
        QVERIFY(TilloraCurrencyFlag::hasDesign(QStringLiteral("af")));
        QVERIFY(!TilloraCurrencyFlag::hasDesign(QStringLiteral("QQ")));
    }
};

MIRVANTO_TEST_MAIN(TestCountryFlags)
#include "tst_country_flags.moc"
