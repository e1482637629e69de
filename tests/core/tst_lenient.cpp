/*
 * Pins down how the lenient readers turn loosely typed JSON from a server into numbers, flags,
 * texts, ids, names, dates and lists. Most tests are tables: a data function pairs a JSON value
 * with what each reader should give, and the test runs the readers on it, often both the optional
 * form and the one taking a default. The later tests cover whole replies, with the page rules,
 * next link, count and row limit, and then the overloads that take an object and a key. Together
 * the tables show where similar readers differ, so a change to one reader should be checked
 * against the columns of its neighbours.
 */
#include "core/utils/json_text.h"
#include "core/utils/lenient.h"
#include "core/utils/page_rows.h"
#include "support/test_main.h"

#include <QJsonDocument>

using namespace mirvanto;

namespace {

// Text that is not exactly one JSON value becomes undefined here, the same value a missing object
// field gives.
QJsonValue json(const char *text)
{
    return json_text::parse(text).value_or(QJsonValue(QJsonValue::Undefined));
}

// An expectation that may be "none": an invalid QVariant.
const QVariant none;

} // namespace

class TestLenient : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    void decimals_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QVariant>("plain");
        QTest::addColumn<QVariant>("strippingCommas");

        // The two result columns differ only in the rows with commas between digits; in the others
        // both readers must agree.
        QTest::newRow("number") << json("12.5") << QVariant(12.5) << QVariant(12.5);
        QTest::newRow("text trimmed") << json("\" 12.5 \"") << QVariant(12.5) << QVariant(12.5);
        QTest::newRow("negative text") << json("\"-3\"") << QVariant(-3.0) << QVariant(-3.0);
        QTest::newRow("exponent") << json("\"1e3\"") << QVariant(1000.0) << QVariant(1000.0);
        // The plain form is read by its own fast path: the same values as the general one.
        QTest::newRow("plain price") << json("\"12.25\"") << QVariant(12.25) << QVariant(12.25);
        QTest::newRow("plain negative fraction")
            << json("\"-0.5\"") << QVariant(-0.5) << QVariant(-0.5);
        QTest::newRow("plain leading zeros") << json("\"007\"") << QVariant(7.0) << QVariant(7.0);
        // These are the leading digits of the exact value of the double 0.1, more than a 64-bit
        // integer can hold, so a fast path that gathers digits in an integer must not overflow on
        // them.
        QTest::newRow("plain long fraction")
            << json("\"0.1000000000000000055511151231257827\"") << QVariant(0.1) << QVariant(0.1);
        QTest::newRow("two points") << json("\"1.2.3\"") << none << none;
        QTest::newRow("lone minus") << json("\"-\"") << none << none;
        QTest::newRow("minus inside") << json("\"1-2\"") << none << none;
        // The plain reader refuses the whole text instead of stopping at the comma and returning
        // 1. Only the stripping reader sees 1234.5.
        QTest::newRow("thousands") << json("\"1,234.5\"") << none << QVariant(1234.5);
        QTest::newRow("millions") << json("\"1,234,567\"") << none << QVariant(1234567.0);
        QTest::newRow("empty text") << json("\"\"") << none << none;
        // Stripping leaves nothing to read, which must give none and not 0.
        QTest::newRow("only commas") << json("\",\"") << none << none;
        QTest::newRow("words") << json("\"12 USD\"") << none << none;
        // Qt's own text to double conversion accepts nan and inf, so the readers have to turn them
        // away for their results to stay finite.
        QTest::newRow("nan text") << json("\"nan\"") << none << none;
        QTest::newRow("inf text") << json("\"inf\"") << none << none;
        QTest::newRow("flag") << json("true") << none << none;
        QTest::newRow("null") << json("null") << none << none;
        // Built directly, since JSON text has no spelling for undefined.
        QTest::newRow("undefined") << QJsonValue(QJsonValue::Undefined) << none << none;
        QTest::newRow("list") << json("[1]") << none << none;
    }

    void decimals()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QVariant, plain);
        QFETCH(QVariant, strippingCommas);

        // A failing QCOMPARE returns from the lambda only, so the second call of check still runs.
        // The default -99 is no row's expected value, so a fallback cannot pass for a real result.
        const auto check = [](std::optional<double> got, const QVariant &want, double viaDefault) {
            // Comes first because it also guards the dereference below: when a value is wanted but
            // none was read, the lambda returns here.
            QCOMPARE(got.has_value(), want.isValid());
            if (want.isValid()) {
                QCOMPARE(*got, want.toDouble());
                QCOMPARE(viaDefault, want.toDouble());
            } else {
                QCOMPARE(viaDefault, -99.0);
            }
        };
        check(lenient::toDoubleOrNull(value), plain, lenient::toDouble(value, -99.0));
        check(lenient::toDoubleStrippingCommasOrNull(value), strippingCommas,
              lenient::toDoubleStrippingCommas(value, -99.0));
    }

    // Three rules side by side. The first cuts the fraction off a JSON number but takes only whole
    // numbers as text, the second cuts it in both forms, and the strict one refuses a fraction in
    // either form.
    void wholeNumbers_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QVariant>("toInt");
        QTest::addColumn<QVariant>("fromDecimal");
        QTest::addColumn<QVariant>("strict");

        QTest::newRow("number") << json("5") << QVariant(5) << QVariant(5) << QVariant(5);
        // As a JSON number 5.0 has no fraction, so even the strict reader takes it; as text,
        // further down, the same spelling is accepted by the decimal reader alone.
        QTest::newRow("number 5.0") << json("5.0") << QVariant(5) << QVariant(5) << QVariant(5);
        QTest::newRow("number 5.7") << json("5.7") << QVariant(5) << QVariant(5) << none;
        // The fraction is cut towards zero: -5.7 gives -5, where rounding down would give -6.
        QTest::newRow("number -5.7") << json("-5.7") << QVariant(-5) << QVariant(-5) << none;
        QTest::newRow("text") << json("\" 42 \"") << QVariant(42) << QVariant(42) << QVariant(42);
        QTest::newRow("signed text")
            << json("\"-7\"") << QVariant(-7) << QVariant(-7) << QVariant(-7);
        QTest::newRow("text 5.0") << json("\"5.0\"") << none << QVariant(5) << none;
        QTest::newRow("text 5.7") << json("\"5.7\"") << none << QVariant(5) << none;
        QTest::newRow("text -5.7") << json("\"-5.7\"") << none << QVariant(-5) << none;
        QTest::newRow("thousands") << json("\"1,000\"") << none << none << none;
        QTest::newRow("words") << json("\"five\"") << none << none << none;
        QTest::newRow("flag") << json("true") << none << none << none;
        QTest::newRow("null") << json("null") << none << none << none;
        // Past the int limit of 2147483647 the result is none, neither wrapped round nor held at
        // the limit, and this applies to the number and the text alike.
        QTest::newRow("beyond int") << json("3000000000") << none << none << none;
        QTest::newRow("beyond int text") << json("\"3000000000\"") << none << none << none;
    }

    void wholeNumbers()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QVariant, toInt);
        QFETCH(QVariant, fromDecimal);
        QFETCH(QVariant, strict);

        const auto check = [](std::optional<int> got, const QVariant &want, int viaDefault) {
            QCOMPARE(got.has_value(), want.isValid());
            // Ties the two forms together: the default is returned exactly when the optional form
            // is empty.
            QCOMPARE(viaDefault, want.isValid() ? want.toInt() : -99);
            if (want.isValid()) QCOMPARE(*got, want.toInt());
        };
        check(lenient::toIntOrNull(value), toInt, lenient::toInt(value, -99));
        check(lenient::toIntFromDecimalOrNull(value), fromDecimal,
              lenient::toIntFromDecimal(value, -99));
        check(lenient::toIntStrictOrNull(value), strict, lenient::toIntStrict(value, -99));
    }

    void int64KeepsLargeValues()
    {
        QCOMPARE(lenient::toInt64(json("3000000000")), Q_INT64_C(3000000000));
        // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold. Passing
        // through a double would give ...992, so both the text and the number must be read as
        // integers.
        QCOMPARE(lenient::toInt64(json("\"9007199254740993\"")), Q_INT64_C(9007199254740993));
        QCOMPARE(lenient::toInt64(json("9007199254740993")), Q_INT64_C(9007199254740993));
        // 1e30 lies far beyond the 64-bit range, so the default comes back and not a limit value.
        QCOMPARE(lenient::toInt64(json("1e30"), -1), Q_INT64_C(-1));
    }

    void flags_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<bool>("strict");

        // The strict column is true in this row only: a 1 or a text such as "yes" sets the lenient
        // flag but not the strict one.
        QTest::newRow("true") << json("true") << QVariant(true) << true;
        QTest::newRow("false") << json("false") << QVariant(false) << false;
        QTest::newRow("1") << json("1") << QVariant(true) << false;
        QTest::newRow("0") << json("0") << QVariant(false) << false;
        // Numbers other than 0 and 1 are unknown, not true as they would be in C++.
        QTest::newRow("2") << json("2") << none << false;
        QTest::newRow("text true") << json("\" TRUE \"") << QVariant(true) << false;
        QTest::newRow("text false") << json("\"False\"") << QVariant(false) << false;
        QTest::newRow("text 1") << json("\"1\"") << QVariant(true) << false;
        QTest::newRow("text 0") << json("\"0\"") << QVariant(false) << false;
        QTest::newRow("text yes") << json("\"Yes\"") << QVariant(true) << false;
        QTest::newRow("text no") << json("\"NO\"") << QVariant(false) << false;
        QTest::newRow("text maybe") << json("\"maybe\"") << none << false;
        QTest::newRow("null") << json("null") << none << false;
    }

    void flags()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QVariant, expected);
        QFETCH(bool, strict);

        const auto got = lenient::toBoolOrNull(value);
        QCOMPARE(got.has_value(), expected.isValid());
        if (expected.isValid()) {
            QCOMPARE(*got, expected.toBool());
            // The default passed is the opposite of the expected flag, so a reader that wrongly
            // falls back is caught.
            QCOMPARE(lenient::toBool(value, !expected.toBool()), expected.toBool());
        } else {
            // With an unreadable value both defaults must come back unchanged, which shows that
            // neither answer is built in.
            QCOMPARE(lenient::toBool(value, true), true);
            QCOMPARE(lenient::toBool(value, false), false);
        }
        QCOMPARE(lenient::toBoolStrict(value), strict);
        // A default only stands in for what is not JSON true or false.
        QCOMPARE(lenient::toBoolStrict(value, true), value.isBool() ? value.toBool() : true);
    }

    void texts_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("text");

        // toString keeps surrounding blanks; trimming belongs to toTrimmedString.
        QTest::newRow("string") << json("\" as is \"") << QStringLiteral(" as is ");
        QTest::newRow("whole number") << json("5") << QStringLiteral("5");
        // The number carries no trace of how it was spelled, so a whole value is written without a
        // decimal point.
        QTest::newRow("whole as decimal") << json("5.0") << QStringLiteral("5");
        QTest::newRow("negative") << json("-12") << QStringLiteral("-12");
        QTest::newRow("fraction") << json("5.25") << QStringLiteral("5.25");
        // Expects the shortest text that reads back as the same double, not its long exact
        // expansion.
        QTest::newRow("short fraction") << json("0.1") << QStringLiteral("0.1");
        // Every digit must survive, with no exponent and no rounding to ...992, because a changed
        // digit would name another record.
        QTest::newRow("large id") << json("9007199254740993") << QStringLiteral("9007199254740993");
        QTest::newRow("flag") << json("true") << QStringLiteral("true");
        QTest::newRow("null") << json("null") << QStringLiteral("<def>");
        // Objects and lists count as having no plain text here and give the default; textForm is
        // the reader that writes them out as JSON.
        QTest::newRow("object") << json("{\"a\":1}") << QStringLiteral("<def>");
        QTest::newRow("list") << json("[]") << QStringLiteral("<def>");
    }

    void texts()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, text);
        QCOMPARE(lenient::toString(value, QStringLiteral("<def>")), text);
    }

    void trimmedTexts()
    {
        QCOMPARE(lenient::toTrimmedString(json("\"  Acme  \"")), QStringLiteral("Acme"));
        // A text that is empty after trimming is treated as missing, so the default replaces it.
        QCOMPARE(lenient::toTrimmedString(json("\"   \""), QStringLiteral("-")),
                 QStringLiteral("-"));
        QCOMPARE(lenient::toTrimmedString(json("7")), QStringLiteral("7"));
    }

    void ids_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QVariant>("id");

        QTest::newRow("number") << json("7") << QVariant(qint64(7));
        QTest::newRow("number 7.0") << json("7.0") << QVariant(qint64(7));
        QTest::newRow("text") << json("\" 7 \"") << QVariant(qint64(7));
        // A reference may come as a bare id or as an expanded object; both forms must lead to the
        // same id.
        QTest::newRow("object") << json("{\"id\": 7, \"name\": \"Main\"}") << QVariant(qint64(7));
        QTest::newRow("object text id") << json("{\"id\": \"7\"}") << QVariant(qint64(7));
        QTest::newRow("object without id") << json("{\"name\": \"Main\"}") << none;
        QTest::newRow("object null id") << json("{\"id\": null}") << none;
        // Only one level is opened: an id that is itself an object is not searched again.
        QTest::newRow("nested object id") << json("{\"id\": {\"id\": 7}}") << none;
        // Unlike toInt, which would cut this to 7, an id with a fraction is refused, since the cut
        // number could belong to another record.
        QTest::newRow("fraction") << json("7.5") << none;
        QTest::newRow("words") << json("\"Main\"") << none;
        QTest::newRow("null") << json("null") << none;
        QTest::newRow("flag") << json("true") << none;
        // idOf accepts 0 and negative numbers, while serverIdOf gives none for them. For "-4" the
        // test therefore expects -4 from the first and nothing from the second.
        QTest::newRow("zero") << json("0") << QVariant(qint64(0));
        QTest::newRow("negative text") << json("\"-4\"") << QVariant(qint64(-4));
    }

    void ids()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QVariant, id);
        const auto got = lenient::idOf(value);
        QCOMPARE(got.has_value(), id.isValid());
        if (id.isValid()) QCOMPARE(*got, id.toLongLong());
        // A server id is only ever positive: 0 and below are the client's own numbers.
        const auto server = lenient::serverIdOf(value);
        const bool positive = id.isValid() && id.toLongLong() > 0;
        QCOMPARE(server.has_value(), positive);
        if (positive) QCOMPARE(*server, id.toLongLong());
    }

    void names_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("name");

        // Keys are tried in the order given and a blank value is passed over: with full_name "  "
        // and name "Bo" the result is "Bo".
        const QStringList byName{QStringLiteral("name")};
        const QStringList fullThenName{QStringLiteral("full_name"), QStringLiteral("name")};
        QTest::newRow("text") << json("\"  Acme \"") << byName << QStringLiteral("Acme");
        QTest::newRow("object") << json("{\"id\": 1, \"name\": \"Acme\"}") << byName
                                << QStringLiteral("Acme");
        QTest::newRow("first non-empty key") << json("{\"full_name\": \"  \", \"name\": \"Bo\"}")
                                             << fullThenName << QStringLiteral("Bo");
        QTest::newRow("first key wins") << json("{\"full_name\": \"Bo Li\", \"name\": \"Bo\"}")
                                        << fullThenName << QStringLiteral("Bo Li");
        // Inside a name field a number is turned into text, but a bare number, as in the row "bare
        // id", is a reference without a name and gives an empty string.
        QTest::newRow("number field") << json("{\"name\": 12}") << byName << QStringLiteral("12");
        QTest::newRow("no key") << json("{\"title\": \"x\"}") << byName << QString();
        QTest::newRow("bare id") << json("7") << byName << QString();
        QTest::newRow("null") << json("null") << byName << QString();
    }

    void names()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QStringList, keys);
        QFETCH(QString, name);
        QCOMPARE(lenient::nameOf(value, keys), name);
    }

    void dates_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QDate>("date");

        const QDate may1(2024, 5, 1);
        QTest::newRow("date") << json("\"2024-05-01\"") << may1;
        // The date is taken as written, without moving it to local time. On a machine three hours
        // ahead of UTC a conversion would turn this stamp into May 2.
        QTest::newRow("timestamp utc") << json("\"2024-05-01T23:30:00Z\"") << may1;
        QTest::newRow("timestamp offset") << json("\"2024-05-01T23:30:00+03:00\"") << may1;
        QTest::newRow("timestamp micro") << json("\"2024-05-01T10:00:00.123456Z\"") << may1;
        QTest::newRow("bad month") << json("\"2024-13-01\"") << QDate();
        // A valid date at the start is not enough; the text after it has to fit a timestamp as
        // well.
        QTest::newRow("trailing junk") << json("\"2024-05-01xyz\"") << QDate();
        // Month and day need two digits each, so this is refused and not padded.
        QTest::newRow("short") << json("\"2024-5-1\"") << QDate();
        QTest::newRow("empty") << json("\"\"") << QDate();
        // A number is never read as a date, even when its digits look like one.
        QTest::newRow("number") << json("20240501") << QDate();
    }

    void dates()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QDate, date);
        QCOMPARE(lenient::toDate(value), date);
    }

    void dateTimes()
    {
        const QDateTime utc = lenient::toDateTime(json("\"2024-05-01T10:00:00.123456Z\""));
        QVERIFY(utc.isValid());
        // QTime holds milliseconds only, so the fraction .123456 is cut to 123.
        QCOMPARE(utc, QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0, 123), Qt::UTC));

        const QDateTime offset = lenient::toDateTime(json("\"2024-05-01T13:00:00+03:00\""));
        // 13:00 at an offset of three hours is 10:00 UTC; the offset must be applied, not dropped.
        QCOMPARE(offset.toUTC(), QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC));

        // A blank may stand in place of the T. Without a zone the stamp is local time, which is
        // also what the expected QDateTime means, as it names no zone.
        const QDateTime blank = lenient::toDateTime(json("\"2024-05-01 10:00:00\""));
        QCOMPARE(blank, QDateTime(QDate(2024, 5, 1), QTime(10, 0)));

        // A date alone means local midnight at the start of that day.
        QCOMPARE(lenient::toDateTime(json("\"2024-05-01\"")),
                 QDateTime(QDate(2024, 5, 1), QTime(0, 0)));
        // The server's usual stamps, with and without milliseconds.
        QCOMPARE(lenient::toDateTime(json("\"2025-05-03T14:07:00Z\"")),
                 QDateTime(QDate(2025, 5, 3), QTime(14, 7), Qt::UTC));
        QCOMPARE(lenient::toDateTime(json("\"2025-05-03T14:07:09.250Z\"")),
                 QDateTime(QDate(2025, 5, 3), QTime(14, 7, 9, 250), Qt::UTC));
        // ISO 8601 allows 24:00 for the end of a day, which is the same moment as 00:00 on the
        // next one.
        QCOMPARE(lenient::toDateTime(json("\"2025-05-03T24:00:00Z\"")),
                 QDateTime(QDate(2025, 5, 4), QTime(0, 0), Qt::UTC));
        // A day that does not exist makes the result invalid; it must not roll over into March.
        QVERIFY(!lenient::toDateTime(json("\"2025-02-30T10:00:00Z\"")).isValid());
        // The length and separators fit here, so a reader that picks digits by position also has
        // to check that each one is a digit.
        QVERIFY(!lenient::toDateTime(json("\"2025-05-03T1x:07:00Z\"")).isValid());
        QVERIFY(!lenient::toDateTime(json("\"yesterday\"")).isValid());
        QVERIFY(!lenient::toDateTime(json("null")).isValid());
    }

    // Rows under each page rule (-1: the reply holds no list), the next link and the count.
    void lists_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<int>("resultsOrData");
        QTest::addColumn<int>("resultsOnly");
        QTest::addColumn<int>("resultsKeyDecides");
        QTest::addColumn<QString>("next");
        QTest::addColumn<int>("count"); // -1: none

        QTest::newRow("bare list")
            << json("[{\"id\":1},{\"id\":2}]") << 2 << 2 << 2 << QString() << -1;
        // The link is trimmed of its blanks and the count is accepted as text, like other numbers.
        QTest::newRow("page")
            << json("{\"results\":[{\"id\":1}],\"next\":\" http://h/x/?page=2 \",\"count\":\"7\"}")
            << 1 << 1 << 1 << QStringLiteral("http://h/x/?page=2") << 7;
        QTest::newRow("last page")
            << json("{\"results\":[],\"next\":null,\"count\":0}") << 0 << 0 << 0 << QString() << 0;
        // Shows the first difference between the rules: ResultsOnly does not look at data, while
        // the other two use it when there is no results key.
        QTest::newRow("data") << json("{\"data\":[1,2,3]}") << 3 << -1 << 3 << QString() << -1;
        // The results key is present but holds null. ResultsOrData moves on to data and finds one
        // row, whereas ResultsKeyDecides stops at the key and reports no list.
        QTest::newRow("results not a list")
            << json("{\"results\":null,\"data\":[1]}") << 1 << -1 << -1 << QString() << -1;
        // The text "null" is no link, so paging ends here just as it does for a real null.
        QTest::newRow("next not a link")
            << json("{\"results\":[],\"next\":\"null\"}") << 0 << 0 << 0 << QString() << -1;
        QTest::newRow("next a number")
            << json("{\"results\":[],\"next\":2}") << 0 << 0 << 0 << QString() << -1;
        QTest::newRow("other object")
            << json("{\"detail\":\"x\"}") << -1 << -1 << -1 << QString() << -1;
        QTest::newRow("text") << json("\"rows\"") << -1 << -1 << -1 << QString() << -1;
    }

    void lists()
    {
        QFETCH(QJsonValue, value);
        QFETCH(int, resultsOrData);
        QFETCH(int, resultsOnly);
        QFETCH(int, resultsKeyDecides);
        QFETCH(QString, next);
        QFETCH(int, count);
        // Maps a missing list to -1, so that it stays distinct from an empty one, which gives 0.
        const auto rows = [&](lenient::PageRows rule) {
            const auto list = lenient::listOrNull(value, rule);
            return list ? int(list->size()) : -1;
        };
        QCOMPARE(rows(lenient::PageRows::ResultsOrData), resultsOrData);
        QCOMPARE(rows(lenient::PageRows::ResultsOnly), resultsOnly);
        QCOMPARE(rows(lenient::PageRows::ResultsKeyDecides), resultsKeyDecides);
        // listOf uses ResultsOrData by default and turns a missing list into an empty one, hence
        // -1 is raised to 0.
        QCOMPARE(lenient::listOf(value).size(), qMax(resultsOrData, 0));
        QCOMPARE(lenient::listOf(value, lenient::PageRows::ResultsOnly).size(),
                 qMax(resultsOnly, 0));
        QCOMPARE(lenient::nextLink(value), next);
        const lenient::Page page = lenient::pageOf(value);
        // pageOf follows the same default rule but keeps the difference: its rows are unset when
        // the reply holds no list, and set but empty for a last page.
        QCOMPARE(page.rows.has_value(), resultsOrData >= 0);
        QCOMPARE(page.next, next);
        QCOMPARE(page.count.value_or(-1), count);
    }

    // A page holds at most the rows it asked for, whatever the server sent; the rows kept are
    // the first ones, and the rest of the reply (next, count) is left as it was.
    void pagesHoldAtMostThePageSize_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<int>("kept");
        QTest::addColumn<int>("dropped");
        // Ids count up from 1, so the first and last row left after a cut show which part of the
        // list was kept.
        auto rows = [](int n) {
            QJsonArray list;
            for (int i = 1; i <= n; ++i)
                list.push_back(QJsonObject{{"id", i}});
            return list;
        };
        QTest::newRow("bare list past the page") << QJsonValue(rows(200)) << 50 << 50 << 150;
        // The count of 200000 is the server's total, not the number of rows sent, so cutting 51
        // rows to 50 must not change it.
        QTest::newRow("results past the page")
            << QJsonValue(QJsonObject{
                   {"results", rows(51)}, {"next", "http://h/?page=2"}, {"count", 200000}})
            << 50 << 50 << 1;
        QTest::newRow("data past the page")
            << QJsonValue(QJsonObject{{"data", rows(8)}}) << 5 << 5 << 3;
        QTest::newRow("exactly the page") << QJsonValue(rows(50)) << 50 << 50 << 0;
        QTest::newRow("short page")
            << QJsonValue(QJsonObject{{"results", rows(3)}}) << 50 << 3 << 0;
        // A page size of 0 means no limit, not an empty page.
        QTest::newRow("no page size asked") << QJsonValue(rows(200)) << 0 << 200 << 0;
        // There are no rows to cut here, so the reply must still read as having no list
        // afterwards.
        QTest::newRow("no list") << QJsonValue(QJsonObject{{"results", "x"}}) << 50 << -1 << 0;
    }
    void pagesHoldAtMostThePageSize()
    {
        QFETCH(QJsonValue, value);
        QFETCH(int, pageSize);
        QFETCH(int, kept);
        QFETCH(int, dropped);
        const QJsonValue cut = lenient::withPageRows(value, pageSize);
        const auto rows = lenient::listOrNull(cut);
        QCOMPARE(rows ? int(rows->size()) : -1, kept);
        if (rows) {
            // What was sent minus what was kept must equal the dropped column, as in 200 - 50 =
            // 150.
            QCOMPARE(int(lenient::listOf(value).size()) - kept, dropped);
            // The limit exists for a whole reply and for a bare array; both must keep the same
            // rows.
            QCOMPARE(lenient::pageRows(lenient::listOf(value), pageSize), *rows);
        }
        // first() and last() need a non-empty array, so rows that keep nothing are left out. The
        // last id equals the number kept because the ids start at 1.
        if (kept > 0) {
            QCOMPARE(rows->first().toObject().value("id").toInt(), 1);
            QCOMPARE(rows->last().toObject().value("id").toInt(), kept);
        }
        // Only the list changes: the next link and the count stay the server's.
        QCOMPARE(lenient::nextLink(cut), lenient::nextLink(value));
        QCOMPARE(lenient::pageOf(cut).count, lenient::pageOf(value).count);
        // A bare list stays a list and an object stays an object, so code reading the reply
        // afterwards finds the shape it was sent in.
        QCOMPARE(cut.isObject(), value.isObject());
    }

    void objectsAndTextForms()
    {
        const QJsonArray rows = json("[{\"id\":1},2,null,{\"id\":3}]").toArray();
        // Entries that are not objects are skipped, not turned into empty objects: of the four, 2
        // and null go, and ids 1 and 3 remain in order.
        const QList<QJsonObject> objects = lenient::objectsOf(rows);
        QCOMPARE(objects.size(), 2);
        QCOMPARE(objects.last().value("id").toInt(), 3);

        // QJsonObject keeps its keys sorted, so the text form does not depend on the order the
        // server used and can be compared as a string.
        QCOMPARE(lenient::textForm(json("{\"b\":1,\"a\":[true]}")),
                 QStringLiteral("{\"a\":[true],\"b\":1}"));
        QCOMPARE(lenient::textForm(json("2.50")), QStringLiteral("2.5"));
        // Null has no text form, so the optional form is empty and the other one returns its
        // default.
        QVERIFY(!lenient::textFormOrNull(json("null")));
        QCOMPARE(lenient::textForm(json("null"), QStringLiteral("-")), QStringLiteral("-"));

        const QJsonObject row = json("{\"name\":null,\"full_name\":\"Amina\"}").toObject();
        // A null field counts as absent, so the search moves on from name to full_name.
        QCOMPARE(lenient::firstPresent(row, {"name", "full_name"}).toString(),
                 QStringLiteral("Amina"));
        // When no key has a value the result is undefined, unless a third argument is given to
        // stand in for it, as in the next check.
        QVERIFY(lenient::firstPresent(row, {"name", "code"}).isUndefined());
        QVERIFY(lenient::firstPresent(row, {"code"}, QJsonValue()).isNull());
    }

    void objectFieldForms()
    {
        const QJsonObject row = json("{\"price\":\"1,250.50\",\"qty\":\"3.0\",\"active\":\"yes\","
                                     "\"approved\":\"true\",\"branch\":{\"id\":4,\"name\":\"HQ\"},"
                                     "\"date\":\"2024-05-01\",\"code\":12}")
                                    .toObject();
        QCOMPARE(lenient::toDoubleStrippingCommas(row, "price"), 1250.5);
        // The same field gives 1250.5 above and the default here, because the plain reader does
        // not accept the comma.
        QCOMPARE(lenient::toDouble(row, "price", -1.0), -1.0);
        QCOMPARE(lenient::toIntFromDecimal(row, "qty"), 3);
        // "3.0" is text with a decimal point, which toInt refuses although toIntFromDecimal reads
        // it as 3.
        QCOMPARE(lenient::toInt(row, "qty", -1), -1);
        QCOMPARE(lenient::toBool(row, "active"), true);
        QCOMPARE(lenient::toBool(row, "missing", true), true);
        // The field holds the text "true", not a JSON flag, so the strict reader answers false.
        QCOMPARE(lenient::toBoolStrict(row, "approved"), false);
        QCOMPARE(lenient::idOf(row, "branch"), std::optional<qint64>(4));
        QCOMPARE(lenient::nameOf(row, "branch"), QStringLiteral("HQ"));
        QCOMPARE(lenient::toDate(row, "date"), QDate(2024, 5, 1));
        QCOMPARE(lenient::toString(row, "code"), QStringLiteral("12"));
        QCOMPARE(lenient::toString(row, "missing", QStringLiteral("-")), QStringLiteral("-"));
        QVERIFY(!lenient::toIntOrNull(row, "missing").has_value());
    }
};

MIRVANTO_TEST_MAIN(TestLenient)
#include "tst_lenient.moc"
