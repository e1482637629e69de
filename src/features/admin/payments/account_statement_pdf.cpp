#include "features/admin/payments/account_statement_pdf.h"

#include "core/network/error_message.h"
#include "core/utils/lenient.h"
#include "features/admin/payments/account_txn_rows.h"
#include "features/admin/payments/models/payments_format.h"
#include "platform/dialogs.h"
#include "platform/pdf/document_printer.h"
#include "platform/pdf/pdf_table.h"
#include "platform/pdf/pdf_worker.h"
#include "platform/preferences_store.h"
#include "shared/data/tillora_money_accounts.h"
#include "shared/ui/tillora_toasts.h"

#include <QDebug>
#include <QDialog>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <memory>

namespace mirvanto {

namespace {

using payments::safeStr;

// A rounded box filled with a left-to-right gradient around its child.
class GradientBox : public PdfElement
{
public:
    GradientBox(PdfElementPtr child, QMarginsF padding, QColor from, QColor to, double radius)
        : m_child(std::move(child))
        , m_padding(padding)
        , m_from(from)
        , m_to(to)
        , m_radius(radius)
    {}
    QSizeF layout(double maxWidth) override
    {
        const double inner = maxWidth - m_padding.left() - m_padding.right();
        m_childSize = m_child->layout(inner);
        m_size = QSizeF(maxWidth, m_childSize.height() + m_padding.top() + m_padding.bottom());
        return m_size;
    }
    void paint(QPainter &painter, const QRectF &rect) const override
    {
        QLinearGradient gradient(rect.topLeft(), rect.topRight());
        gradient.setColorAt(0, m_from);
        gradient.setColorAt(1, m_to);
        QPainterPath path;
        path.addRoundedRect(rect, m_radius, m_radius);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(path, gradient);
        painter.restore();
        m_child->paint(painter, QRectF(rect.left() + m_padding.left(), rect.top() + m_padding.top(),
                                       rect.width() - m_padding.left() - m_padding.right(),
                                       m_childSize.height()));
    }

private:
    PdfElementPtr m_child;
    QMarginsF m_padding;
    QColor m_from;
    QColor m_to;
    double m_radius;
    QSizeF m_childSize;
    QSizeF m_size;
};

QString accountName(const QJsonObject &account)
{
    return lenient::toString(account.value(QStringLiteral("name")));
}

std::optional<qint64> accountId(const QJsonObject &account)
{
    return payments::idValue(account.value(QStringLiteral("id")));
}

bool sameId(const QJsonValue &value, const std::optional<qint64> &id)
{
    if (!id) return false;
    const auto other = payments::idValue(value);
    return other && *other == *id;
}

PdfTableCell cell(const QString &text, const PdfTextStyle &style, Qt::Alignment align)
{
    return PdfTableCell{pdf::text(text, style.withAlign(align)), align | Qt::AlignVCenter};
}

} // namespace

AccountStatement accountStatement(const AccountStatementInput &input)
{
    const QString accCcy = TilloraMoneyAccounts::currencyCode(input.account);
    const auto id = accountId(input.account);
    QList<QJsonObject> rows = input.rows;
    const QDateTime epoch(QDate(1970, 1, 1), QTime(0, 0));
    const auto timeOf = [&](const QJsonObject &row) {
        const QDateTime time = payments::parseIso(safeStr(row.value(QStringLiteral("created_at"))));
        return time.isValid() ? time : epoch;
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const QJsonObject &a, const QJsonObject &b) {
        return timeOf(a) < timeOf(b);
    });
    AccountStatement statement;
    Decimal running;
    for (const QJsonObject &row : rows) {
        AccountStatementLine line;
        const QString created = safeStr(row.value(QStringLiteral("created_at")));
        const QDateTime time = payments::parseIso(created);
        line.time = time.isValid() ? payments::pdfDateText(time) : created;
        line.source = account_txns::fromName(row);
        line.destination = account_txns::toName(row);
        const Decimal amountOut =
            payments::amountOf(row.value(QStringLiteral("amount_from"))).value_or(Decimal());
        const auto amountIn = payments::amountOf(row.value(QStringLiteral("amount_to")));
        const QString currencyOut = safeStr(row.value(QStringLiteral("currency_from")));
        const QString currencyIn = safeStr(row.value(QStringLiteral("currency_to")));
        Decimal debit;
        Decimal credit;
        QString currency = accCcy;
        if (sameId(row.value(QStringLiteral("to_account")), id)) {
            if (!currencyIn.isEmpty()) currency = currencyIn;
            credit = amountIn.value_or(Decimal());
            statement.totalCredit += credit;
            running += credit;
        } else if (sameId(row.value(QStringLiteral("from_account")), id)) {
            if (!currencyOut.isEmpty()) currency = currencyOut;
            debit = amountOut;
            statement.totalDebit += debit;
            running -= debit;
        }
        line.debit = debit.isZero() ? QString() : payments::fmtAccountCurrency(debit, currency);
        line.credit = credit.isZero() ? QString() : payments::fmtAccountCurrency(credit, currency);
        line.balance = payments::fmtAccountCurrency(running, currency);
        statement.lines.append(line);
    }
    return statement;
}

QString statementRangeText(const std::optional<QDate> &start, const std::optional<QDate> &end)
{
    if (!start && !end) return QStringLiteral("All Dates");
    const QString ellipsis = QStringLiteral("…");
    return (start ? payments::pdfDateText(*start) : ellipsis) + QStringLiteral(" → ") +
           (end ? payments::pdfDateText(*end) : ellipsis);
}

QString statementBusinessName(const QJsonObject &account)
{
    const QString stored =
        PreferencesStore::getString(QStringLiteral("business_name")).value_or(QString()).trimmed();
    if (!stored.isEmpty()) return stored;
    for (const char *key : {"business_name", "business"}) {
        const QJsonValue value = account.value(QLatin1String(key));
        if (value.isNull() || value.isUndefined()) continue;
        const QString text = lenient::toString(value);
        if (!text.isEmpty()) return text;
    }
    return QStringLiteral("Business Name");
}

QString statementFileName(const QString &name)
{
    QString underscored = name;
    underscored.replace(QLatin1Char(' '), QLatin1Char('_'));
    return QStringLiteral("Account_Statement_") + underscored + QStringLiteral(".pdf");
}

PdfDocument accountStatementDocument(const AccountStatementInput &input)
{
    PdfPageSetup setup;
    setup.margins = QMarginsF(22, 22, 22, 22);
    PdfDocument doc(setup);
    const QString name = accountName(input.account);
    const QString ccy = TilloraMoneyAccounts::currencyCode(input.account);
    doc.setTitle(statementFileName(name));
    doc.setCreator(QStringLiteral("Mirvanto"));

    const QString business = input.businessName;
    const QString rangeText = statementRangeText(input.rangeStart, input.rangeEnd);
    const QString exported = payments::pdfDateText(input.exportedAt);
    doc.setHeader(
        [business, name, ccy, rangeText, exported](int, int) -> PdfElementPtr {
            PdfTextStyle title{PdfFontWeight::Bold, 16, Qt::white};
            PdfTextStyle small{PdfFontWeight::Regular, 9, Qt::white};
            PdfTextStyle time{PdfFontWeight::Regular, 10, Qt::white};
            auto left =
                pdf::column({pdf::text(business, title), pdf::spacer(0, 2),
                             pdf::text(QStringLiteral("Account: ") + name + QStringLiteral(" (") +
                                           ccy + QStringLiteral(")   •   Range: ") + rangeText,
                                       small)});
            auto row = pdf::row({pdf::expanded(left), pdf::fixed(pdf::spacer(8, 0)),
                                 pdf::fixed(pdf::text(exported, time))},
                                PdfCross::Center);
            return std::make_shared<GradientBox>(row, QMarginsF(16, 10, 16, 10), QColor(0xFF3B73D5),
                                                 QColor(0xFF9A57D3), 6);
        },
        8);
    doc.setFooter(
        [business](int page, int count) -> PdfElementPtr {
            PdfTextStyle left{PdfFontWeight::Regular, 9, QColor(0xFF424242)};
            PdfTextStyle right{PdfFontWeight::Regular, 9, QColor(0xFF616161), Qt::AlignRight};
            auto row = pdf::row({pdf::expanded(pdf::text(business, left)),
                                 pdf::fixed(pdf::text(
                                     QStringLiteral("Page %1 of %2").arg(page).arg(count), right))},
                                PdfCross::Center);
            PdfBoxStyle box;
            box.padding = QMarginsF(8, 4, 8, 4);
            box.expand = true;
            return pdf::box(row, box);
        },
        0);

    const AccountStatement statement = accountStatement(input);
    PdfTableStyle style;
    style.gridColor = QColor(0xFFE0E0E0);
    style.outerWidth = 0.5;
    style.innerWidth = 0.5;
    style.headerPadding = QMarginsF(6, 4, 6, 4);
    style.cellPadding = QMarginsF(6, 4, 6, 4);
    style.headerBackground = QColor(0xFFEEEEEE);
    style.repeatHeader = false;
    auto table = std::make_shared<PdfTable>(QList<double>{3, 4, 4, 2.3, 2.3, 2.6}, style);
    const PdfTextStyle head{PdfFontWeight::Bold, 10, Qt::black};
    const PdfTextStyle body{PdfFontWeight::Regular, 10, Qt::black};
    table->setHeader({cell(QStringLiteral("Date & Time"), head, Qt::AlignLeft),
                      cell(QStringLiteral("From (Source)"), head, Qt::AlignLeft),
                      cell(QStringLiteral("To (Destination)"), head, Qt::AlignLeft),
                      cell(QStringLiteral("Debit"), head, Qt::AlignRight),
                      cell(QStringLiteral("Credit"), head, Qt::AlignRight),
                      cell(QStringLiteral("Balance"), head, Qt::AlignRight)});
    for (const AccountStatementLine &line : statement.lines)
        table->addRow(
            {cell(line.time, body, Qt::AlignLeft), cell(line.source, body, Qt::AlignLeft),
             cell(line.destination, body, Qt::AlignLeft), cell(line.debit, body, Qt::AlignRight),
             cell(line.credit, body, Qt::AlignRight), cell(line.balance, body, Qt::AlignRight)});
    doc.add(table);
    doc.addSpacing(6);

    const auto totalLine = [&](const QString &label, Decimal value) {
        return pdf::row({pdf::fixed(pdf::text(label, head)),
                         pdf::fixed(pdf::text(payments::fmtAccountCurrency(value, ccy), body))});
    };
    auto totals = pdf::column({totalLine(QStringLiteral("Total Debit: "), statement.totalDebit),
                               totalLine(QStringLiteral("Total Credit: "), statement.totalCredit),
                               totalLine(QStringLiteral("Net Change: "), statement.netChange())},
                              PdfCross::End, 2);
    PdfBoxStyle totalsBox;
    totalsBox.padding = QMarginsF(0, 8, 0, 0);
    totalsBox.expand = true;
    totalsBox.childAlign = Qt::AlignRight | Qt::AlignTop;
    doc.add(pdf::box(totals, totalsBox));
    return doc;
}

namespace {

AccountStatementPrintSeam::Handler &seamRef()
{
    static AccountStatementPrintSeam::Handler handler;
    return handler;
}

} // namespace

void AccountStatementPrintSeam::set(Handler handler)
{
    seamRef() = std::move(handler);
}

void AccountStatementPrintSeam::clear()
{
    seamRef() = {};
}

const AccountStatementPrintSeam::Handler &AccountStatementPrintSeam::current()
{
    return seamRef();
}

QCoro::Task<> printAccountStatement(QWidget *context, AccountStatementInput input)
{
    QPointer<QWidget> guard(context);
    const QString jobName = statementFileName(accountName(input.account));
    const auto fail = [&guard](const QString &text) {
        qDebug().noquote() << "PDF export failed: " << text;
        if (guard)
            showTilloraError(
                guard,
                tilloraErrorMessage(QJsonValue(text), QStringLiteral("Unable to export the PDF.")));
    };
    QByteArray bytes;
    try {
        auto work = runPdfWork([input] { return accountStatementDocument(input).toPdf(); });
        bytes = co_await std::move(work);
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
        co_return;
    }
    if (!guard) co_return;
    if (const auto &seam = AccountStatementPrintSeam::current()) {
        seam(bytes, jobName);
        co_return;
    }
    std::unique_ptr<DocumentPrinter> printer;
    try {
        printer = std::make_unique<DocumentPrinter>(jobName, QPageLayout::Portrait);
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
        co_return;
    }
    QCoro::Task<int> asked = awaitDialog(printer->createDialog(guard));
    const int answer = co_await std::move(asked);
    if (answer != QDialog::Accepted || !guard) co_return;
    try {
        PdfDocument doc = accountStatementDocument(input);
        doc.print(*printer);
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
    }
}

} // namespace mirvanto
