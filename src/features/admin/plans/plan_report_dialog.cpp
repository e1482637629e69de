/*
 * Gives the plan report's dialogs their common frame: a card with a title row, an optional
 * subtitle, a form column and helpers that make its fields, date tiles, error lines and buttons.
 * Error lines and buttons go into the form column by themselves, in the order of the calls, while
 * fields, tiles and pair rows are returned for the caller to place. Saving passes through
 * startSaving, which checks the input and locks the dialog; until setSaving(false) unlocks it,
 * reject does nothing.
 */
#include "features/admin/plans/plan_report_dialog.h"

#include "core/network/error_message.h"
#include "core/theme/theme_roles.h"
#include "features/admin/plans/plans_ui.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/widgets/document_editor/document_spinner.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

namespace mirvanto {

namespace ui = plans_ui;

namespace {

// The widget class fills %1 in both rules, so one text serves line edits, text areas and combo
// boxes. Colours are read at the call, which is why callers wrap it in a function for themedSheet.
QString inputStyle(const char *type)
{
    return QStringLiteral("%1 { color: %2; background: %3; border: 1px solid %4; border-radius: "
                          "10px; padding: 8px 12px; } %1:focus { border: 1px solid %5; }")
        .arg(QLatin1String(type), ui::text().name(), ui::surface().name(), ui::border().name(),
             ui::primary().name());
}

} // namespace

PlanReportDialog::PlanReportDialog(QWidget *context, int maxWidth, const QString &title,
                                   const QString &subtitle)
    : TilloraDialogShell(context)
{
    setCardRadius(12);
    // Border and shadow are set as fixed colours, not through a style sheet, so they have to be
    // set anew for another theme. The function runs once here for the first look and is then given
    // to followTheme.
    const auto paintCard = [this] {
        setCardBorder(ui::border(), 1);
        setCardShadow(ui::withAlpha(ui::text(), 0.08), QPointF(0, 18), 28);
    };
    paintCard();
    followTheme(this, paintCard);
    setFillWidth(true);
    // Keeps 12 px free at each side of a narrow window and 24 px of a wide one. With a maxWidth of
    // 520, a 500 px window gives 476 and a 1200 px one gives 520.
    setMaximumCardSize([maxWidth](const QSize &window) {
        const int side = window.width() < 640 ? 12 : 24;
        return QSize(std::min(maxWidth, window.width() - 2 * side), window.height() - 48);
    });
    m_outer = new QVBoxLayout(card());
    m_outer->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("planReportDialogBody"));
    body->setStyleSheet(
        QStringLiteral("QWidget#planReportDialogBody { background: transparent; }"));
    auto *column = new QVBoxLayout(body);
    m_column = column;
    const int pad = isCompact() ? 14 : 18;
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(0);
    auto *titleRow = new QHBoxLayout;
    auto *t = ui::label(title, 17, 700, {}, body);
    t->setObjectName(QStringLiteral("planReportDialogTitle"));
    ui::elide(t);
    titleRow->addWidget(t, 1);
    m_close = new QToolButton(body);
    m_close->setObjectName(QStringLiteral("planReportDialogClose"));
    m_close->setToolTip(QStringLiteral("Close"));
    m_close->setAutoRaise(true);
    m_close->setIcon(TilloraIcons::iconInRole(QStringLiteral("close"), ui::muted, 18));
    connect(m_close, &QToolButton::clicked, this, &PlanReportDialog::reject);
    titleRow->addWidget(m_close);
    column->addLayout(titleRow);
    if (!subtitle.trimmed().isEmpty()) {
        // Two lines at most, the second cut with an ellipsis.
        auto *sub = new TilloraLabel(
            subtitle, TilloraTextStyle{}.withSize(12.5).withWeight(400), [] { return ui::muted(); },
            body);
        sub->setObjectName(QStringLiteral("planReportDialogSubtitle"));
        sub->setWordWrap(true);
        sub->setMaxLines(2);
        // Ignoring the width hint keeps a long subtitle from widening the dialog; it wraps in the
        // width there is.
        sub->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        column->addWidget(sub);
    }
    column->addSpacing(14);
    m_form = new QVBoxLayout;
    m_form->setSpacing(10);
    column->addLayout(m_form);
    m_outer->addWidget(new TilloraFitScrollArea(body, card()));
    setFollowContent(true);
}

// Without a host window the width is taken as 800, so the dialog gets the wide form.
bool PlanReportDialog::isCompact() const
{
    const QWidget *host = hostWindow();
    return (host ? host->width() : 800) < 640;
}

// A row for two fields, side by side in a wide window and stacked in a narrow one. The caller adds
// it to a layout.
QBoxLayout *PlanReportDialog::pairRow()
{
    auto *row = new QBoxLayout(isCompact() ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    row->setSpacing(10);
    // Only the first pair makes the connection, since followWindow goes through all of them; one
    // connection per pair would repeat the work.
    if (m_pairs.isEmpty())
        connect(this, &TilloraDialogShell::hostResized, this, &PlanReportDialog::followWindow);
    m_pairs << row;
    return row;
}

// Applies the 640 px rule to the size it is given, with the same paddings as the constructor. Rows
// are held by QPointer, so one that was deleted with its layout is null and skipped.
void PlanReportDialog::followWindow(const QSize &window)
{
    const bool compact = window.width() < 640;
    const int pad = compact ? 14 : 18;
    m_column->setContentsMargins(pad, pad, pad, pad);
    for (const QPointer<QBoxLayout> &row : std::as_const(m_pairs))
        if (row) row->setDirection(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

// Appends the buttons to the form column, so call it after the fields: what is added later lands
// below them. The primary function must not be empty, as calling an empty one throws.
void PlanReportDialog::addActions(const QString &primaryLabel, std::function<void()> primary)
{
    // Kept because setSaving clears the button's text and needs it to restore the label.
    m_primaryLabel = primaryLabel;
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 16, 0, 0);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), card());
    m_cancel->setObjectName(QStringLiteral("planReportDialogCancel"));
    m_cancel->setFlat(true);
    m_cancel->setCursor(Qt::PointingHandCursor);
    ui::themedSheet(m_cancel, [=] {
        return QStringLiteral("QPushButton { color: %1; border: none; padding: 9px "
                              "14px; } QPushButton:disabled { color: %2; }")
            .arg(ui::primary().name(), ui::muted().name());
    });
    connect(m_cancel, &QPushButton::clicked, this, &PlanReportDialog::reject);
    m_primary = new QPushButton(primaryLabel, card());
    m_primary->setObjectName(QStringLiteral("planReportDialogSave"));
    m_primary->setCursor(Qt::PointingHandCursor);
    ui::themedSheet(m_primary, [] {
        return QStringLiteral("QPushButton { color: white; background: %1; border: none; "
                              "border-radius: 10px; padding: 9px 18px; font-weight: 600; } "
                              "QPushButton:disabled { background: %2; }")
            .arg(ui::primary().name(), ui::withAlpha(ui::primary(), 0.5).name(QColor::HexArgb));
    });
    connect(m_primary, &QPushButton::clicked, this, [primary = std::move(primary)] { primary(); });
    row->addWidget(m_cancel);
    row->addStretch(1);
    row->addWidget(m_primary);
    m_form->addLayout(row);
}

// Locks or unlocks the whole dialog. The buttons are checked for null since a dialog may have no
// actions yet.
void PlanReportDialog::setSaving(bool saving)
{
    m_saving = saving;
    TilloraDialogShell::setBusy(saving);
    if (m_close) m_close->setEnabled(!saving);
    if (m_cancel) m_cancel->setEnabled(!saving);
    if (m_primary) {
        m_primary->setEnabled(!saving);
        if (saving) {
            // A small white spinner in place of the label; the button keeps its width.
            m_primary->setMinimumWidth(m_primary->width());
            // The text goes only after the minimum width is pinned; the other way round the button
            // could shrink around an empty label.
            m_primary->setText(QString());
            if (!m_spinner)
                m_spinner = new DocumentSpinner(
                    16, 16, 2, [] { return QColor(Qt::white); }, m_primary);
            m_spinner->setObjectName(QStringLiteral("planReportDialogSpinner"));
            // The spinner is in no layout, so it is centred by hand each time, as the button's
            // size may have changed: in a 100 px button it starts at x = 42.
            m_spinner->move((m_primary->width() - 16) / 2, (m_primary->height() - 16) / 2);
            m_spinner->show();
        } else {
            if (m_spinner) m_spinner->hide();
            m_primary->setText(m_primaryLabel);
            m_primary->setMinimumWidth(0);
        }
    }
}

// Returns true with the dialog already locked, so the caller must call setSaving(false) if the
// save fails, or it can't be cancelled. A second call while saving returns false before the check
// runs.
bool PlanReportDialog::startSaving(const std::function<QString()> &check, const QWidget *fieldError)
{
    if (isSaving()) return false;
    const QString refusal = check();
    if (!refusal.isEmpty()) {
        // When the check has shown its message at the field, a snack would say it twice, so it
        // appears only while that label is hidden. isHidden asks for the label's own state,
        // whatever its parents show.
        if (fieldError->isHidden()) ui::snack(this, refusal);
        return false;
    }
    setSaving(true);
    return true;
}

// The close button, Cancel and Escape all come through here, so this one test keeps the dialog
// open while a save runs.
void PlanReportDialog::reject()
{
    if (m_saving) return;
    TilloraDialogShell::reject();
}

namespace {

// A column of the label over the field; the field's parent.
QWidget *group(const QString &label, QWidget *parent)
{
    auto *g = new QWidget(parent);
    g->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(g);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(ui::label(label, 12, 500, ui::muted, g));
    return g;
}

} // namespace

// The field is returned inside its labelled group, which no layout holds yet. To place both, the
// caller adds the field's parent widget, not the field.
QLineEdit *PlanReportDialog::textField(const QString &objectName, const QString &label,
                                       const QString &text)
{
    QWidget *g = group(label, card());
    auto *field = new QLineEdit(text, g);
    field->setObjectName(objectName);
    ui::themedSheet(field, [=] { return inputStyle("QLineEdit"); });
    g->layout()->addWidget(field);
    return field;
}

QPlainTextEdit *PlanReportDialog::textArea(const QString &objectName, const QString &label,
                                           const QString &text, int lines)
{
    QWidget *g = group(label, card());
    auto *field = new QPlainTextEdit(text, g);
    field->setObjectName(objectName);
    ui::themedSheet(field, [=] { return inputStyle("QPlainTextEdit"); });
    // The height follows the font: three lines of 16 px give 70 px. The 22 px leave room for the
    // padding and border of inputStyle, 18 px together, and a little more.
    field->setFixedHeight(field->fontMetrics().lineSpacing() * lines + 22);
    g->layout()->addWidget(field);
    return field;
}

// Each choice is a value and the text shown for it. The value is stored as item data, and changed
// receives it in place of the text.
QComboBox *PlanReportDialog::dropdown(const QString &objectName, const QString &label,
                                      const QList<QPair<QString, QString>> &choices,
                                      const QString &value,
                                      std::function<void(const QString &)> changed)
{
    QWidget *g = group(label, card());
    auto *box = new QComboBox(g);
    box->setObjectName(objectName);
    ui::themedSheet(box, [=] { return inputStyle("QComboBox"); });
    for (const auto &[v, text] : choices)
        box->addItem(text, v);
    // A value that matches no choice leaves the first one selected, as a combo box does by itself.
    for (int i = 0; i < box->count(); ++i)
        if (box->itemData(i).toString() == value) box->setCurrentIndex(i);
    // activated fires for the user's picks only, so setting the index above, or later from code,
    // does not call changed. It also fires when the same entry is picked again.
    connect(box, &QComboBox::activated, this,
            [box, changed = std::move(changed)](int i) { changed(box->itemData(i).toString()); });
    g->layout()->addWidget(box);
    return box;
}

QPushButton *PlanReportDialog::dateTile(const QString &objectName)
{
    auto *tile = new QPushButton(card());
    tile->setObjectName(objectName);
    tile->setCursor(Qt::PointingHandCursor);
    tile->setIcon(QIcon(TilloraIcons::pixmap(QStringLiteral("calendar_today"), ui::primary(), 16)));
    return tile;
}

// Shows "label: Mar 3, 2025" with a date, or the label alone in muted text without one. The style
// is set on every call because its text colour depends on whether there is a date.
void PlanReportDialog::showDate(QPushButton *tile, const QString &label,
                                const std::optional<QDate> &date)
{
    tile->setText(date ? label + QStringLiteral(": ") +
                             QLocale::c().toString(*date, QStringLiteral("MMM d, yyyy"))
                       : label);
    ui::themedSheet(tile, [=] {
        return QStringLiteral("QPushButton { text-align: left; color: %1; background: "
                              "%2; border: 1px solid %3; border-radius: 10px; padding: "
                              "10px 12px; }")
            .arg((date ? ui::text() : ui::muted()).name(), ui::surface().name(),
                 ui::border().name());
    });
}

// Starts hidden, which is the state startSaving looks at, and takes its place in the form at once,
// so call it right after placing its field.
QLabel *PlanReportDialog::fieldError(const QString &objectName, const QString &text)
{
    auto *l = ui::label(text, 12, 500, theme_role::danger, card());
    l->setObjectName(objectName);
    l->hide();
    m_form->addWidget(l);
    return l;
}

// Nothing is put between the two parts, so the first has to bring its own colon and space.
void PlanReportDialog::snackFailure(const QString &what, std::exception_ptr error)
{
    ui::snack(this, what + tilloraErrorMessage(error, QStringLiteral("Unknown error")));
}

// The hook drops the dialog and the result code, so read is not told how the dialog was closed and
// has to take what it needs from the dialog's own state.
QCoro::Task<> PlanReportDialog::showUntilClosed(std::function<void()> read)
{
    DialogFinishedHook hook = [read = std::move(read)](QDialog *, int) { read(); };
    QCoro::Task<int> showing = awaitDialog(this, std::move(hook));
    co_await std::move(showing);
}

} // namespace mirvanto
