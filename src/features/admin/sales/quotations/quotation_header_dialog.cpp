/*
 * Builds the card that collects a quotation's header and asks the editor to create it. The
 * editor's state is the one store: date and note edits go into it at once, warehouse and customer
 * choices are left to the editor's own methods, and refresh() copies the choices and dates back
 * into the fields. submit() checks the warehouse, sets m_submitting, waits for the editor's answer
 * and closes the dialog only on success. While m_submitting is set the inputs are disabled and
 * reject() does nothing. layoutFields() deals the same five widgets into one or two columns as the
 * host is resized.
 */
#include "features/admin/sales/quotations/quotation_header_dialog.h"

#include "core/theme/app_text_styles.h"
#include "features/admin/sales/quotations/quotation_editor_screen.h"
#include "features/admin/sales/quotations/quotation_palette.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_select_field.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_date_field.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace mirvanto {

// Tries a plain ISO date first, then a timestamp with milliseconds, then one without, and takes
// the first valid result. The day is the one written in the text, since nothing here converts to
// local time.
std::optional<QDate> QuotationHeaderDialog::parseDate(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    QDate d = QDate::fromString(t, Qt::ISODate);
    if (d.isValid()) return d;
    const QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (dt.isValid()) return dt.date();
    const QDateTime dt2 = QDateTime::fromString(t, Qt::ISODate);
    if (dt2.isValid()) return dt2.date();
    return std::nullopt;
}

QuotationHeaderDialog::QuotationHeaderDialog(QuotationEditorScreen *editor)
    : TilloraDialogShell(editor)
    , m_editor(editor)
{
    setObjectName(QStringLiteral("quotationHeaderDialog"));
    setDismissible(false);
    setCardRadius(16);
    setFillWidth(true);
    // Leaves 24 pixels free on each side of a narrow window: 600 wide gives a card of at most 552,
    // while 1000 wide gives the full 860. layoutFields() repeats this width sum, so the two must
    // change together.
    setMaximumCardSize([](const QSize &window) {
        return QSize(qMin(860, window.width() - 48), int(window.height() * 0.9));
    });

    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(24, 20, 24, 18);
    column->setSpacing(14);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    auto *badge = new QLabel(card());
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    module_kit::themedSheet(badge, [] {
        const QColor blue = quotation_palette::kBadgeBlue;
        return QStringLiteral("background: rgba(%1,%2,%3,0.12); border-radius: 10px;")
            .arg(blue.red())
            .arg(blue.green())
            .arg(blue.blue());
    });
    auto *badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeLayout->addWidget(new TilloraIcon(QStringLiteral("request_quote"), 22, {}, badge), 0,
                           Qt::AlignCenter);
    titleRow->addWidget(badge);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    TilloraTextStyle title = AppTextStyles::title();
    title.weight = 700;
    titles->addWidget(new TilloraLabel(QStringLiteral("Create Quotation"), title,
                                       TilloraLabel::onSurface(), card()));
    // On a narrow card the subtitle takes a second line.
    auto *subtitle =
        new TilloraLabel(QStringLiteral("Choose the quotation header before adding items."),
                         AppTextStyles::caption(), TilloraLabel::onSurfaceVariant(), card());
    subtitle->setWordWrap(true);
    subtitle->setMaxLines(2);
    titles->addWidget(subtitle);
    titleRow->addLayout(titles, 1);
    m_close = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [this] { reject(); }, card());
    m_close->setObjectName(QStringLiteral("quotationHeaderClose"));
    titleRow->addWidget(m_close, 0, Qt::AlignTop);
    column->addLayout(titleRow);

    // The tap handlers hold this guarded pointer and test it before reaching for a member, so a
    // tap that arrives after the dialog is gone does nothing.
    QPointer<QuotationHeaderDialog> self(this);
    TilloraSelectField::Options select;
    select.showArrow = true;
    select.label = QStringLiteral("Warehouse");
    select.prefixIcon = new TilloraIcon(QStringLiteral("store"), 18, {}, nullptr);
    m_warehouse = new TilloraSelectField(select, card());
    m_warehouse->setObjectName(QStringLiteral("quotationHeaderWarehouse"));
    m_warehouse->setOnTap([self] {
        if (self && self->m_editor && !self->m_submitting) self->m_editor->pickWarehouse();
    });
    // The same options object serves both fields, so the arrow setting carries over; the label and
    // the icon must be set again before the second field is built.
    select.label = QStringLiteral("Customer");
    select.prefixIcon = new TilloraIcon(QStringLiteral("person"), 18, {}, nullptr);
    m_customer = new TilloraSelectField(select, card());
    m_customer->setObjectName(QStringLiteral("quotationHeaderCustomer"));
    m_customer->setOnTap([self] {
        if (self && self->m_editor && !self->m_submitting) self->m_editor->pickCustomer();
    });
    m_addCustomer = new TilloraIconButton(
        QStringLiteral("person_add"), QStringLiteral("Add Customer"),
        [self] {
            if (self && self->m_editor && !self->m_submitting) self->m_editor->addNewCustomer();
        },
        card());
    m_addCustomer->setObjectName(QStringLiteral("quotationHeaderAddCustomer"));
    m_addCustomer->setGlyphSize(18);
    // Wraps the customer field and its add button in one widget, so that layoutFields() can place
    // the pair in a single grid cell.
    auto *customerBox = new QWidget(card());
    auto *customerRow = new QHBoxLayout(customerBox);
    customerRow->setContentsMargins(0, 0, 0, 0);
    customerRow->setSpacing(6);
    customerRow->addWidget(m_customer, 1);
    customerRow->addWidget(m_addCustomer, 0, Qt::AlignBottom);

    m_issue = new TilloraDateField(QStringLiteral("Issue Date"), QStringLiteral("Select date"), {},
                                   card());
    m_issue->setObjectName(QStringLiteral("quotationHeaderIssueDate"));
    // The date is stored as text in the form parseDate() reads back. An invalid QDate turns into
    // an empty string, so a cleared date is stored as blank and comes back as none.
    connect(m_issue, &TilloraDateField::dateChanged, this, [this](const QDate &d) {
        if (m_editor) m_editor->state().issueDate = d.toString(QStringLiteral("yyyy-MM-dd"));
        refresh();
    });
    m_validUntil =
        new TilloraDateField(QStringLiteral("Valid Until"), QStringLiteral("Optional"), {}, card());
    m_validUntil->setObjectName(QStringLiteral("quotationHeaderValidUntil"));
    connect(m_validUntil, &TilloraDateField::dateChanged, this, [this](const QDate &d) {
        if (m_editor) m_editor->state().validUntil = d.toString(QStringLiteral("yyyy-MM-dd"));
        refresh();
    });
    TilloraTextField::Options note;
    note.label = QStringLiteral("Quotation Notes");
    note.hint = QStringLiteral("Optional note...");
    note.prefixIcon = new TilloraIcon(QStringLiteral("sticky_note_2"), 18, {}, nullptr);
    note.minLines = 1;
    note.maxLines = 3;
    m_note = new TilloraTextField(note, card());
    m_note->setObjectName(QStringLiteral("quotationHeaderNote"));
    // The note is filled in before its handler is connected, so this first text is not written
    // back to the state. refresh() never sets the note's text, so this is the only place where it
    // is loaded.
    if (m_editor) m_note->setText(m_editor->state().note);
    connect(m_note, &TilloraTextField::changed, this, [this](const QString &text) {
        if (m_editor) m_editor->state().note = text;
    });

    // The order here is the order on the card, filled row by row. The note must stay last if it is
    // to close the form on a row of its own.
    m_fields = {m_warehouse, customerBox, m_issue, m_validUntil, m_note};
    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(12);
    m_grid->setVerticalSpacing(12);
    column->addLayout(m_grid);
    layoutFields();
    connect(this, &TilloraDialogShell::hostResized, this, [this] { layoutFields(); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_back = new TilloraButton(
        QStringLiteral("Back"), [this] { reject(); }, TilloraButtonVariant::outline,
        QStringLiteral("arrow_back"), card());
    m_back->setObjectName(QStringLiteral("quotationHeaderBack"));
    m_back->setVariant(TilloraButtonVariant::outline);
    buttons->addWidget(m_back);
    m_create = new TilloraButton(
        QStringLiteral("Create Quotation"),
        [self] {
            if (self) self->submit();
        },
        TilloraButtonVariant::primary, QStringLiteral("check"), card());
    m_create->setObjectName(QStringLiteral("quotationHeaderCreate"));
    buttons->addWidget(m_create);
    column->addLayout(buttons);
    refresh();
}

// Takes every field out of the grid and adds it again, since the cells change with the number of
// columns. Removing a widget from a layout does not delete it, and on the first call there is
// simply nothing to remove.
void QuotationHeaderDialog::layoutFields()
{
    for (QWidget *field : std::as_const(m_fields))
        m_grid->removeWidget(field);
    // The first 48 is the gap around the card, the second its left and right margins of 24. A host
    // 776 wide leaves 680 and gets two columns; at 775 it is 679 and gets one.
    const int content = qMin(860, hostSize().width() - 48) - 48;
    const int columns = content >= 680 ? 2 : 1;
    int row = 0;
    int col = 0;
    for (QWidget *field : std::as_const(m_fields)) {
        const bool full = field == m_note;
        // Moves the note to a fresh row when the current one is half filled. With four fields
        // before it col is already 0, so this matters once that number becomes odd.
        if (full && col != 0) {
            ++row;
            col = 0;
        }
        m_grid->addWidget(field, row, col, 1, full ? columns : 1);
        // A full-width field ends its row without touching col; other fields advance col and wrap
        // at the last column. With two columns the four fields fill rows 0 and 1 and the note
        // spans row 2.
        if (full || ++col >= columns) {
            ++row;
            col = 0;
        }
    }
}

void QuotationHeaderDialog::refresh()
{
    if (!m_editor) return;
    const QuotationEditorState &s = m_editor->state();
    const QString warehouse =
        s.selectedWarehouse
            ? QuotationEditorState::str(s.selectedWarehouse->value(QStringLiteral("name")))
            : QString();
    // The second argument is true when the placeholder text is shown instead of a real name. A
    // chosen row whose name is blank is shown like no choice at all, here and for the customer
    // below.
    m_warehouse->setValue(warehouse.isEmpty() ? QStringLiteral("Select Warehouse") : warehouse,
                          warehouse.isEmpty());
    const QString customer =
        s.selectedCustomer
            ? QuotationEditorState::str(s.selectedCustomer->value(QStringLiteral("name")))
            : QString();
    m_customer->setValue(customer.isEmpty() ? QStringLiteral("Walk-in Customer") : customer,
                         customer.isEmpty());
    m_issue->setValue(parseDate(s.issueDate));
    m_validUntil->setValue(parseDate(s.validUntil));
    // Locks every input and both ways out while the creation runs, so the state being sent is not
    // edited from this dialog in the meantime.
    const bool enabled = !m_submitting;
    m_warehouse->setFieldEnabled(enabled);
    m_customer->setFieldEnabled(enabled);
    m_addCustomer->setEnabled(enabled);
    m_issue->setFieldEnabled(enabled);
    m_validUntil->setFieldEnabled(enabled);
    m_note->setEnabled(enabled);
    m_close->setEnabled(enabled);
    m_back->setEnabled(enabled);
    m_create->setLabel(m_submitting ? QStringLiteral("Creating...")
                                    : QStringLiteral("Create Quotation"));
    m_create->setLoading(m_submitting);
    m_create->setEnabled(enabled);
}

QCoro::Task<> QuotationHeaderDialog::submit()
{
    // A second click while a creation is running, or a call after closing, ends here, so one
    // dialog does not start two creations at once.
    if (m_submitting || m_closed || !m_editor) co_return;
    QPointer<QuotationHeaderDialog> self(this);
    // Only the warehouse is required; a missing customer is allowed and shows as a walk-in.
    if (!m_editor->state().warehouseId) {
        showTilloraWarning(this, QStringLiteral("Please select a warehouse."));
        co_return;
    }
    m_submitting = true;
    refresh();
    QPointer<QuotationEditorScreen> editor = m_editor;
    const bool created = co_await editor->createQuotationHeader();
    // The dialog may have been destroyed during the wait, so the guarded pointer must be tested
    // before m_closed or any other member is read.
    if (!self || m_closed) co_return;
    // The lock is lifted whatever the answer was, so after a failure the dialog stays open with
    // its values and can be submitted again.
    m_submitting = false;
    refresh();
    if (created) {
        // Set before closing, so that a further submit() returns at its first check.
        m_closed = true;
        accept();
    }
}

void QuotationHeaderDialog::reject()
{
    // Leaving is refused while the server is being asked, so the answer still finds the dialog
    // that waits for it.
    if (m_submitting) return;
    m_closed = true;
    TilloraDialogShell::reject();
}

} // namespace mirvanto
