/*
 * Checks how a failure becomes the text a user sees. The server's reply body is tried first, then
 * the failure's own message, then a fallback sentence from the caller, and blank or "null" text at
 * one stage passes on to the next. The same failure is handed over as its own type, as a plain
 * exception and as an exception pointer, and must read alike. Further tests vary the rules for
 * reading a body, check the JSON reader that keeps key order, and cover the variant that leaves
 * the body unread.
 */
#include "core/network/error_message.h"
#include "core/network/http_failure.h"
#include "support/test_main.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

using namespace mirvanto;

namespace {

// Differs from every other text in the tables, so a result equal to it shows that neither the body
// nor the failure gave usable words.
const QString fallback = QStringLiteral("Unable to save account.");

// Only the body and the message vary between tests. Kind, status, method and address stay fixed,
// and none of them may show up in an expected text.
HttpFailure failureWith(const QByteArray &body, const QString &message = QStringLiteral("HTTP 400"))
{
    return HttpFailure(HttpFailure::Kind::BadResponse, message, 400, body, QStringLiteral("POST"),
                       QStringLiteral("http://127.0.0.1/api/payments/accounts/"));
}

} // namespace

class TestErrorMessage : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    void serverBodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");

        // The failure's own message in most rows. Where a row expects this same text, the body was
        // found to hold nothing worth showing.
        const QString status = QStringLiteral("HTTP 400");
        QTest::newRow("detail wins over fields")
            << QByteArray(R"({"code":"denied","detail":"Not allowed.","name":["Taken."]})")
            << status << QStringLiteral("Not allowed.");
        // An empty detail counts as absent, so the search moves on to the next key.
        QTest::newRow("empty detail, then message")
            << QByteArray(R"({"detail":"","message":"Try again later."})") << status
            << QStringLiteral("Try again later.");
        QTest::newRow("error key") << QByteArray(R"({"error":"  Insufficient balance  "})")
                                   << status << QStringLiteral("Insufficient balance");
        // A null detail is passed over as well, and the items of a list are joined with a comma.
        QTest::newRow("error as list") << QByteArray(R"({"detail":null,"error":["a","b"]})")
                                       << status << QStringLiteral("a, b");
        // Without a message key each field becomes a part of its own. The key turns into a label,
        // first_name into "First name", and the parts are joined with a bar.
        QTest::newRow("field lists in body order")
            << QByteArray(R"({"first_name":["Required.","Too short."],"email":["Invalid."]})")
            << status << QStringLiteral("First name: Required., Too short. | Email: Invalid.");
        // QJsonObject would sort a_name before z_code, so this order can only come from a reader
        // that keeps the text's own. The raw string leaves the escape in the body for the JSON
        // reader to decode.
        QTest::newRow("body order is not alphabetical")
            << QByteArray(R"({"z_code":["\u00e9chec"],"a_name":["x"]})") << status
            << QStringLiteral("Z code: \u00e9chec | A name: x");
        QTest::newRow("non field errors")
            << QByteArray(R"({"non_field_errors":["Pair already exists."]})") << status
            << QStringLiteral("Non field errors: Pair already exists.");
        // Inner keys become labels too, list positions are not shown, and the empty object adds
        // nothing.
        QTest::newRow("nested field lists")
            << QByteArray(R"({"items":[{"quantity":["Must be positive."]},{}]})") << status
            << QStringLiteral("Items: Quantity: Must be positive.");
        QTest::newRow("blank key")
            << QByteArray(R"({"   ":["Oops."]})") << status << QStringLiteral("Error: Oops.");
        // The text "null" counts as no text, so the name field disappears together with its label
        // instead of leaving "Name:" behind.
        QTest::newRow("null and empty fields skipped")
            << QByteArray(R"({"name":["null"],"phone":[],"code":["Taken."]})") << status
            << QStringLiteral("Code: Taken.");
        QTest::newRow("number detail")
            << QByteArray(R"({"detail":42})") << status << QStringLiteral("42");
        QTest::newRow("prefixed detail")
            << QByteArray(R"({"detail":"Exception: Boom"})") << status << QStringLiteral("Boom");
        QTest::newRow("top-level list")
            << QByteArray(R"(["First.","Second."])") << status << QStringLiteral("First., Second.");
        QTest::newRow("html error page")
            << QByteArray("\n<html><body><h1>Server Error (500)</h1></body></html>\n") << status
            << QStringLiteral("HTTP 400"); // a page is no message: the failure's own words
        QTest::newRow("plain text")
            << QByteArray("  Bad gateway \n") << status << QStringLiteral("Bad gateway");
        // A cut reply is no message either, never its raw text.
        QTest::newRow("cut object")
            << QByteArray("{\"results\":[{\"id\":1,\"na") << status << QStringLiteral("HTTP 400");
        QTest::newRow("cut list") << QByteArray("[{\"id\":1},") << status
                                  << QStringLiteral("HTTP 400");
        // Opens with a bracket like the cut list above, yet it is real wording and must be shown.
        // The first character alone cannot decide whether a body is broken JSON.
        QTest::newRow("bracketed text") << QByteArray("[Errno 111] Connection refused") << status
                                        << QStringLiteral("[Errno 111] Connection refused");
        QTest::newRow("empty list gives own message")
            << QByteArray("[]") << status << QStringLiteral("HTTP 400");
        QTest::newRow("empty map gives own message")
            << QByteArray("{}") << status << QStringLiteral("HTTP 400");
        // A body that is just the word null is valid JSON without content, so it must not be shown
        // as text.
        QTest::newRow("text null gives own message")
            << QByteArray("null") << status << QStringLiteral("HTTP 400");
        QTest::newRow("empty map, no message") << QByteArray("{}") << QString() << fallback;
        QTest::newRow("no body, no message") << QByteArray() << QString() << fallback;
        QTest::newRow("no body, own message")
            << QByteArray() << QStringLiteral("  Timed out ") << QStringLiteral("Timed out");
        // The failure's own message passes the same test as the body: the word "null" is no
        // message.
        QTest::newRow("no body, message null")
            << QByteArray() << QStringLiteral("null") << fallback;
    }

    void serverBodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(QString, expected);

        const HttpFailure failure = failureWith(body, message);
        QCOMPARE(tilloraErrorMessage(failure, fallback), expected);
        // Caught as a plain exception, or through catch (...), it reads the same.
        const std::exception &asException = failure;
        QCOMPARE(tilloraErrorMessage(asException, fallback), expected);
        // The pointer is made from failure and not from asException. make_exception_ptr copies by
        // static type, so the reference would leave a bare std::exception without body or message.
        QCOMPARE(tilloraErrorMessage(std::make_exception_ptr(failure), fallback), expected);
    }

    // The readings each module words its failures with, over one body: fields always in the
    // order the server wrote them.
    void readings_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("reading");  // the wording of: errors, auth, products, sales
        QTest::addColumn<QString>("expected"); // "-": none

        // Holds one field of each sort, a list with a null in it, a number, a text and an empty
        // object, so that the rule sets part ways on it.
        const QByteArray fields = R"({"z_code":["Taken.",null],"count":3,"a_name":"Bad","x":{}})";
        QTest::newRow("errors: fields") << fields << "errors"
                                        << "Z code: Taken. | Count: 3 | A name: Bad";
        // Numbers and objects are left out here, keys stay as the server wrote them, and the null
        // inside the list is written out as a word.
        QTest::newRow("auth: texts and lists only") << fields << "auth"
                                                    << "z_code: Taken., null\na_name: Bad";
        QTest::newRow("products: every field")
            << fields << "products"
            << "z_code: Taken., null; count: 3; a_name: Bad; x: {}";
        // This reading has field lines turned off, so a body without one of its message keys gives
        // no text at all.
        QTest::newRow("sales: no fields") << fields << "sales"
                                          << "-";

        const QByteArray numberDetail = R"({"detail":5,"message":"Later.","b":"x"})";
        QTest::newRow("errors: number detail") << numberDetail << "errors"
                                               << "5";
        // detail is the first key present, so the search ends there and message is not tried. A
        // number is no text for this reading, so the fields are listed instead, without detail.
        QTest::newRow("auth: a number detail decides nothing") << numberDetail << "auth"
                                                               << "message: Later.\nb: x";
        QTest::newRow("products: number detail") << numberDetail << "products"
                                                 << "5";

        const QByteArray blankDetail = R"({"detail":" ","error":"E.","message":"M."})";
        // A blank detail is skipped and message wins over error, which shows the order of the
        // default keys.
        QTest::newRow("errors: next key") << blankDetail << "errors"
                                          << "M.";
        // The blank detail still ends the search, so all fields are listed. Of the two blanks
        // after "detail:" one belongs to the separator and one is the value itself.
        QTest::newRow("auth: first present decides") << blankDetail << "auth"
                                                     << "detail:  \nerror: E.\nmessage: M.";
        QTest::newRow("products: first present decides") << blankDetail << "products"
                                                         << "detail:  ; error: E.; message: M.";
        QTest::newRow("sales: next key") << blankDetail << "sales"
                                         << "M.";

        const QByteArray lists = R"({"detail":[],"non_field_errors":["First.","Second."]})";
        // The empty detail list is passed over, and of the next list only the first item is taken.
        // The default reading below does not treat non_field_errors as a message key, so it gets a
        // label and shows both items.
        QTest::newRow("sales: first element") << lists << "sales"
                                              << "First.";
        QTest::newRow("errors: labelled") << lists << "errors"
                                          << "Non field errors: First., Second.";

        QTest::newRow("bare text") << QByteArray(" Nope \n") << "products"
                                   << "Nope";
        QTest::newRow("auth: bare text unread") << QByteArray("Nope") << "auth"
                                                << "-";
    }
    void readings()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, reading);
        QFETCH(QString, expected);

        // The "errors" reading has no branch below: it is the default state of the rules, so
        // changing a default changes what those rows check.
        ErrorTextRules rules;
        if (reading == "auth") {
            rules.messageKeys = {"detail", "error", "message"};
            rules.reading = ErrorTextRules::Reading::TextsOnly;
            // The first key that exists ends the search even when it gives no usable text. What
            // follows then is the list of fields, not the next key.
            rules.firstPresentDecides = true;
            rules.labelFields = false;
            rules.fieldSeparator = "\n";
            rules.trimFieldLines = true;
            rules.bareText = false;
        } else if (reading == "products") {
            rules.messageKeys = {"detail", "error", "message"};
            rules.reading = ErrorTextRules::Reading::Flat;
            rules.firstPresentDecides = true;
            rules.labelFields = false;
            rules.fieldSeparator = "; ";
        } else if (reading == "sales") {
            rules.messageKeys = {"detail", "message", "error", "non_field_errors"};
            rules.reading = ErrorTextRules::Reading::Flat;
            rules.firstListItem = true;
            // Together with the key list above, this means only a message key can supply text.
            rules.fieldLines = false;
        }
        // A missing result is shown as "-", which keeps it apart from a text that is present but
        // empty.
        const auto text = errorBodyText(failureWith(body), rules);
        QCOMPARE(text.value_or(QStringLiteral("-")), expected);
    }

    // The ordered reader keeps the text's key order at every depth; a repeated key keeps its
    // first place and its last value; what is not strict JSON reads as none.
    void orderedReader()
    {
        // The three leading bytes are a UTF-8 byte order mark, which the reader has to skip before
        // the first brace.
        const auto body = OrderedJson::parse("\xEF\xBB\xBF"
                                             R"({"z":1,"a":{"y":[2],"b":3},"z":4})");
        QVERIFY(body && body->isObject());
        // The repeated z is listed once, in its first place, while the check below finds its last
        // value, 4.
        QCOMPARE(body->keys, (QStringList{"z", "a"}));
        QCOMPARE(body->value("z")->scalar.toInt(), 4);
        QCOMPARE(body->value("a")->keys, (QStringList{"y", "b"}));
        QVERIFY(!body->value("missing"));
        // The comparison ignores key order, since both sides are QJsonObject by then. It only
        // checks that the values and the repeated key carry over.
        QCOMPARE(body->toJson(),
                 QJsonValue(QJsonDocument::fromJson(R"({"z":4,"a":{"y":[2],"b":3}})").object()));
        QCOMPARE(OrderedJson::parse("\"bare\"")->scalar.toString(), QStringLiteral("bare"));
        // In turn: single quotes, a trailing comma, a leading zero, text after the value, and no
        // input at all.
        for (const QByteArray &bad : {QByteArray("{'a':1}"), QByteArray("[1,]"), QByteArray("01"),
                                      QByteArray("{\"a\":1} x"), QByteArray()})
            QVERIFY2(!OrderedJson::parse(bad), bad.constData());
    }

    void deepBodiesAreRead()
    {
        // Deeper than the ordered reader goes: the parsed body still gives the message.
        const QByteArray deep = QByteArray(400, '[') + "\"Deep.\"" + QByteArray(400, ']');
        // Nesting adds nothing to the text, so 400 lists around one string read the same as the
        // bare string.
        QCOMPARE(tilloraErrorMessage(failureWith(deep), fallback), QStringLiteral("Deep."));
    }

    void otherExceptions_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("expected");

        QTest::newRow("exception prefix")
            << QStringLiteral("Exception: Wrong password.") << QStringLiteral("Wrong password.");
        QTest::newRow("prefix without blank")
            << QStringLiteral("Exception:Gone") << QStringLiteral("Gone");
        QTest::newRow("null") << QStringLiteral("null") << fallback;
        // The prefix is removed before the test for "null", and that test ignores case.
        QTest::newRow("Null after prefix") << QStringLiteral("Exception: NULL") << fallback;
        QTest::newRow("blank") << QStringLiteral("   ") << fallback;
        // Two layers come off in turn, first "Exception:" and then the failure's name with its
        // kind in brackets.
        QTest::newRow("failure text inside")
            << QStringLiteral("Exception: HttpFailure [timeout]: Receive limit reached")
            << QStringLiteral("Receive limit reached");
        QTest::newRow("prefix only at start")
            << QStringLiteral("Save failed. Exception: disk full")
            << QStringLiteral("Save failed. Exception: disk full");
        // Without the colon after the bracket this is not the failure prefix, so the text stays
        // whole.
        QTest::newRow("bracket without colon")
            << QStringLiteral("HttpFailure [odd] text") << QStringLiteral("HttpFailure [odd] text");
    }

    void otherExceptions()
    {
        QFETCH(QString, what);
        QFETCH(QString, expected);

        const std::runtime_error error(what.toStdString());
        QCOMPARE(tilloraErrorMessage(error, fallback), expected);
        // An error already worded for the user goes through the same cleaning as a standard
        // exception, prefix and "null" included.
        QCOMPARE(tilloraErrorMessage(UserFacingError(what), fallback), expected);
    }

    void unknownThrowsGiveFallback()
    {
        // An empty pointer must be caught before any rethrow, because std::rethrow_exception has
        // undefined behaviour on one.
        QCOMPARE(tilloraErrorMessage(std::exception_ptr(), fallback), fallback);
        try {
            throw 42;
        } catch (...) {
            // A thrown int carries no message to read, so only the fallback is left.
            QCOMPARE(tilloraErrorMessage(std::current_exception(), fallback), fallback);
        }
        try {
            throw UserFacingError(QStringLiteral("Could not save the file."));
        } catch (...) {
            QCOMPARE(tilloraErrorMessage(std::current_exception(), fallback),
                     QStringLiteral("Could not save the file."));
        }
    }

    void bodyInHand()
    {
        const QJsonValue body =
            QJsonDocument::fromJson(R"({"amount":["Must be positive."]})").object();
        // Takes a body that is already parsed, with no failure around it. With no message of a
        // failure to turn to, a null value goes straight to the fallback.
        QCOMPARE(tilloraErrorMessage(body, fallback), QStringLiteral("Amount: Must be positive."));
        QCOMPARE(tilloraErrorMessage(QJsonValue(), fallback), fallback);
    }

    void ownTextSkipsTheBody()
    {
        // The server's body is not read: the failure's own message, without the kind prefix.
        const auto own = [](auto thrown) {
            // The parameter is taken by value with its own type, so make_exception_ptr stores the
            // full HttpFailure or UserFacingError and the type can be recognised again later.
            return failureOwnText(std::make_exception_ptr(thrown), fallback);
        };
        QCOMPARE(own(failureWith(R"({"detail":"Closed."})", QStringLiteral("HTTP 404"))),
                 QStringLiteral("HTTP 404"));
        QCOMPARE(own(UserFacingError(QStringLiteral("No shift."))), QStringLiteral("No shift."));
        // The "Exception:" prefix stays here, whereas tilloraErrorMessage removes it. Only the
        // failure's kind prefix is left off in this variant.
        QCOMPARE(own(std::runtime_error("Exception: raw")), QStringLiteral("Exception: raw"));
        QCOMPARE(own(42), fallback);
        QCOMPARE(failureOwnText(std::exception_ptr(), fallback), fallback);
    }
};

// The moc source included below belongs to the Q_OBJECT class above, so it has to follow the class
// definition.
MIRVANTO_TEST_MAIN(TestErrorMessage)
#include "tst_error_message.moc"
