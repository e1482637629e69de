#include "features/admin/payments/account_dialog.h"

#include "core/network/error_message.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/utils/lenient.h"
#include "features/admin/payments/payments_colors.h"
#include "features/admin/payments/payments_label.h"
#include "platform/dialogs.h"
#include "platform/user_facing_error.h"
#include "shared/data/tillora_money_accounts.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/widgets/tillora_currency_picker.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>

#include <algorithm>

namespace mirvanto {

namespace {

// One account type to choose: its mark, its label and, when chosen, a check.
class AccountTypeTile : public QAbstractButton
{
public:
    AccountTypeTile(const AccountTypeVisual &visual, QWidget *parent)
        : QAbstractButton(parent)
        , m_visual(visual)
    {
        setObjectName(QStringLiteral("accountTypeTile_") + visual.key);
        setText(visual.label);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(60);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    const AccountTypeVisual &visual() const { return m_visual; }
    void setSelected(bool selected)
    {
        m_selected = selected;
        update();
    }
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return QSize(220, 60); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor primary = ThemeController::palette().primary;
        QColor fill = m_selected ? primary : OperationsThemeColors::operationsSurface();
        if (m_selected) fill.setAlphaF(0.08);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(m_selected ? primary : OperationsThemeColors::operationsBorder(),
                      m_selected ? 1.5 : 1));
        p.setBrush(fill);
        p.drawRoundedRect(box, 12, 12);
        paintAccountTypeMark(p, QRectF(12, (height() - 36) / 2.0, 36, 36), m_visual);
        QFont font = this->font();
        font.setPixelSize(14);
        font.setWeight(m_selected ? QFont::Bold : QFont::Normal);
        p.setFont(font);
        p.setPen(OperationsThemeColors::operationsText());
        const QRect textRect(60, 0, width() - 60 - (m_selected ? 36 : 12), height());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   QFontMetrics(font).elidedText(m_visual.label, Qt::ElideRight, textRect.width()));
        if (m_selected) {
            p.setFont(TilloraIcons::font(20));
            p.setPen(primary);
            p.drawText(QRect(width() - 34, 0, 24, height()), Qt::AlignCenter,
                       TilloraIcons::glyph(QStringLiteral("check_circle")));
        }
    }

private:
    AccountTypeVisual m_visual;
    bool m_selected = false;
};

// A grid that reports, for any width, the height its cells take when they stand two to a row
// (from `twoFrom`) or one to a row: a dialog measuring its content before the grid has its
// final width gets the height the grid will have.
class PairGridLayout : public QGridLayout
{
public:
    PairGridLayout(int twoFrom, const QList<QWidget *> &cells, QWidget *parent)
        : QGridLayout(parent)
        , m_twoFrom(twoFrom)
        , m_cells(cells)
    {}
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const bool two = width >= m_twoFrom;
        const int cellWidth = two ? (width - horizontalSpacing()) / 2 : width;
        const auto cellHeight = [cellWidth](const QWidget *cell) {
            if (cell->isHidden()) return 0;
            const int h = cell->hasHeightForWidth() ? cell->heightForWidth(cellWidth)
                                                    : cell->sizeHint().height();
            return std::max(h, cell->minimumSizeHint().height());
        };
        int total = 0;
        int rows = 0;
        for (int i = 0; i < m_cells.size(); i += two ? 2 : 1) {
            int row = cellHeight(m_cells.at(i));
            if (two && i + 1 < m_cells.size()) row = std::max(row, cellHeight(m_cells.at(i + 1)));
            total += row;
            ++rows;
        }
        return total + std::max(0, rows - 1) * verticalSpacing();
    }
    int minimumHeightForWidth(int width) const override { return heightForWidth(width); }

private:
    int m_twoFrom;
    const QList<QWidget *> &m_cells;
};

// Lays its cells two to a row once it is at least `twoFrom` wide, else one to a row.
class TwoColumnGrid : public QWidget
{
public:
    TwoColumnGrid(int twoFrom, QWidget *parent)
        : QWidget(parent)
        , m_twoFrom(twoFrom)
    {
        m_grid = new PairGridLayout(twoFrom, m_cells, this);
        m_grid->setContentsMargins(0, 0, 0, 0);
        m_grid->setHorizontalSpacing(12);
        m_grid->setVerticalSpacing(8);
    }
    void setCells(QList<QWidget *> cells)
    {
        m_cells = std::move(cells);
        place(width() >= m_twoFrom);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        const bool two = width() >= m_twoFrom;
        if (two != m_two) place(two);
    }

private:
    void place(bool two)
    {
        m_two = two;
        while (m_grid->count() > 0)
            delete m_grid->takeAt(0);
        for (int i = 0; i < m_cells.size(); ++i) {
            if (two)
                m_grid->addWidget(m_cells.at(i), i / 2, i % 2);
            else
                m_grid->addWidget(m_cells.at(i), i, 0);
        }
        m_grid->setColumnStretch(0, 1);
        m_grid->setColumnStretch(1, two ? 1 : 0);
        // Rows taken in or let out: the layouts around measure the grid again.
        m_grid->invalidate();
        updateGeometry();
    }

    int m_twoFrom;
    bool m_two = false;
    QList<QWidget *> m_cells;
    PairGridLayout *m_grid = nullptr;
};

QWidget *labelled(const QString &label, QWidget *field, QWidget *parent)
{
    auto *cell = new QWidget(parent);
    auto *column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(paymentsLabel(label, 12, 600, module_kit::muted, cell));
    column->addWidget(field);
    return cell;
}

} // namespace

AccountDialog::AccountDialog(QWidget *context, Fields fields)
    : TilloraDialogShell(context)
    , m_fields(std::move(fields))
{
    setObjectName(QStringLiteral("accountDialog"));
    setCardRadius(16);
    setFollowContent(true);
    setFillWidth(true);
    setMaximumCardSize([](const QSize &window) {
        const int width = window.width() >= 760 ? 720 : window.width() - 24;
        return QSize(qMax(200, width), qMax(200, window.height() - 32));
    });
    if (m_fields.account) {
        const QJsonObject &row = *m_fields.account;
        const QJsonValue type = row.value(QStringLiteral("type"));
        m_type = type.isNull() || type.isUndefined() ? QStringLiteral("CASH_DRAWER")
                                                     : lenient::toString(type);
        m_currency = normalizeCurrency(TilloraMoneyAccounts::currencyCode(row));
        const auto branch = TilloraMoneyAccounts::branchId(row);
        if (branch && *branch >= 1) m_branch = branch;
        // Flags as servers write them ("true", 1) read as what they say.
        m_active = TilloraMoneyAccounts::isActive(row);
    } else {
        m_currency = normalizeCurrency(m_fields.baseCurrency);
        if (m_fields.selectedBranchId && *m_fields.selectedBranchId >= 1)
            m_branch = m_fields.selectedBranchId;
    }
    build();
}

QString AccountDialog::nameText() const
{
    return m_name->text();
}

QString AccountDialog::codeText() const
{
    return m_code->text();
}

std::optional<qint64> AccountDialog::editId() const
{
    if (!m_fields.account) return std::nullopt;
    return lenient::serverIdOf(m_fields.account->value(QStringLiteral("id")));
}

QString AccountDialog::normalizeCurrency(const QString &raw) const
{
    QString fallback = m_fields.baseCurrency.trimmed().toUpper();
    if (fallback.isEmpty()) fallback = TilloraBusinessCurrencySettings::defaults().baseCurrency;
    const QString code = raw.trimmed().toUpper();
    if (isEditing() && !code.isEmpty()) return code;
    const auto has = [this](const QString &c) {
        return std::any_of(m_fields.currencyOptions.begin(), m_fields.currencyOptions.end(),
                           [&](const auto &o) { return o.code == c; });
    };
    if (!code.isEmpty() && has(code)) return code;
    if (has(fallback)) return fallback;
    if (!m_fields.currencyOptions.isEmpty()) return m_fields.currencyOptions.first().code;
    return fallback;
}

bool AccountDialog::hasBranchId(std::optional<qint64> id) const
{
    if (!id) return false;
    return std::any_of(m_fields.branches.begin(), m_fields.branches.end(),
                       [&](const BranchModel &b) { return b.id == *id; });
}

QString AccountDialog::selectedBranchFallbackLabel() const
{
    if (m_fields.account) {
        const QString name = branchNameFromRow(*m_fields.account);
        if (!name.isEmpty()) return name;
    }
    return QStringLiteral("Branch #") + (m_branch ? QString::number(*m_branch) : QString());
}

QList<QPair<QString, std::optional<qint64>>> AccountDialog::branchItems() const
{
    QList<QPair<QString, std::optional<qint64>>> items;
    items.append({QStringLiteral("Shared account"), std::nullopt});
    if (m_branch && !hasBranchId(m_branch)) items.append({selectedBranchFallbackLabel(), m_branch});
    for (const BranchModel &branch : m_fields.branches) {
        QString label = branch.displayName();
        if (!branch.isActive) label += QStringLiteral(" (inactive)");
        items.append({label, branch.id});
    }
    return items;
}

QJsonObject AccountDialog::body() const
{
    const QString code = codeText().trimmed();
    return QJsonObject{
        {QStringLiteral("name"), nameText().trimmed()},
        {QStringLiteral("code"), code.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(code)},
        {QStringLiteral("type"), m_type},
        {QStringLiteral("currency"), m_currency},
        {QStringLiteral("branch"), payments::orNull(m_branch)},
        {QStringLiteral("is_active"), m_active},
    };
}

void AccountDialog::selectAccountType(const AccountTypeVisual &visual)
{
    const AccountTypeVisual previous = visualForAccountType(m_type);
    const QString name = nameText().trimmed();
    const QString code = codeText().trimmed();
    const bool nameFollows = name.isEmpty() || name == previous.defaultName;
    const bool codeFollows = code.isEmpty() || code == previous.defaultCode;
    m_type = visual.typeCode;
    if (nameFollows) m_name->setText(visual.defaultName);
    if (codeFollows) m_code->setText(visual.defaultCode);
    refreshTiles();
}

void AccountDialog::setCurrency(const QString &code)
{
    m_currency = code;
    m_picker->setValue(code);
}

void AccountDialog::setBranch(std::optional<qint64> branch)
{
    m_branch = branch;
    refreshBranchItems();
}

void AccountDialog::build()
{
    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(card());
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 16, 12, 8);
    auto *title =
        paymentsLabel(isEditing() ? QStringLiteral("Edit Account") : QStringLiteral("Add Account"),
                      18, 700, module_kit::text, header);
    title->setObjectName(QStringLiteral("accountDialogTitle"));
    headerRow->addWidget(title, 1);
    m_close = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [this] { reject(); }, header);
    m_close->setObjectName(QStringLiteral("accountDialogClose"));
    headerRow->addWidget(m_close);
    column->addWidget(header);

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("accountDialogBody"));
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(20, 4, 20, 12);
    bodyColumn->setSpacing(12);
    bodyColumn->addWidget(
        paymentsLabel(QStringLiteral("Account Type"), 13, 600, module_kit::text, body));
    auto *tileGrid = new TwoColumnGrid(560, body);
    m_tileGrid = tileGrid;
    for (const AccountTypeVisual &visual : accountTypeVisuals()) {
        auto *tile = new AccountTypeTile(visual, m_tileGrid);
        connect(tile, &QAbstractButton::clicked, this,
                [this, visual] { selectAccountType(visual); });
        m_tiles.append(tile);
    }
    bodyColumn->addWidget(m_tileGrid);

    auto *fieldGrid = new TwoColumnGrid(620, body);
    m_fieldGrid = fieldGrid;
    TilloraTextField::Options nameOptions;
    nameOptions.label = QStringLiteral("Account Name");
    m_name = new TilloraTextField(nameOptions, m_fieldGrid);
    m_name->setObjectName(QStringLiteral("accountNameField"));
    TilloraTextField::Options codeOptions;
    codeOptions.label = QStringLiteral("Code");
    codeOptions.hint = QStringLiteral("Optional");
    m_code = new TilloraTextField(codeOptions, m_fieldGrid);
    m_code->setObjectName(QStringLiteral("accountCodeField"));
    if (m_fields.account) {
        m_name->setText(lenient::toString(m_fields.account->value(QStringLiteral("name"))));
        m_code->setText(lenient::toString(m_fields.account->value(QStringLiteral("code"))));
    }
    TilloraCurrencyPicker::Options pickerOptions;
    pickerOptions.label = QStringLiteral("Currency");
    pickerOptions.value = m_currency;
    pickerOptions.options = m_fields.currencyOptions;
    pickerOptions.onChanged = [this](const QString &code) { setCurrency(code); };
    m_picker = new TilloraCurrencyPicker(pickerOptions, m_fieldGrid);
    m_picker->setObjectName(QStringLiteral("accountCurrencyPicker"));
    m_branchBox = new QComboBox(m_fieldGrid);
    m_branchBox->setObjectName(QStringLiteral("accountBranchScope"));
    m_branchBox->setToolTip(QStringLiteral("Shared or branch-specific"));
    styleTilloraInput(m_branchBox);
    m_branchBox->setMinimumHeight(44);
    connect(m_branchBox, &QComboBox::activated, this, [this](int index) {
        const QVariant value = m_branchBox->itemData(index);
        m_branch = value.isValid() ? std::optional<qint64>(value.toLongLong()) : std::nullopt;
    });
    auto *activeRow = new QWidget(m_fieldGrid);
    auto *activeLayout = new QHBoxLayout(activeRow);
    activeLayout->setContentsMargins(4, 18, 4, 0);
    activeLayout->addWidget(
        paymentsLabel(QStringLiteral("Active"), 14, 500, module_kit::text, activeRow), 1);
    m_switch = new TilloraSwitch(m_active, activeRow);
    m_switch->setObjectName(QStringLiteral("accountActiveSwitch"));
    connect(m_switch, &QAbstractButton::toggled, this, [this](bool on) { m_active = on; });
    activeLayout->addWidget(m_switch);
    m_fieldCells = {m_name, m_code, m_picker,
                    labelled(QStringLiteral("Branch Scope"), m_branchBox, m_fieldGrid), activeRow};
    bodyColumn->addWidget(m_fieldGrid);

    m_errorLabel = paymentsLabel(QString(), 13, 500, payments_color::error, body);
    m_errorLabel->setObjectName(QStringLiteral("accountDialogError"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->hide();
    bodyColumn->addWidget(m_errorLabel);
    bodyColumn->addStretch(1);
    auto *scroll = new TilloraFitScrollArea(body, card());
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(scroll, 1);

    auto *footer = new QWidget(card());
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(20, 8, 20, 16);
    footerRow->addStretch(1);
    m_cancel = new TilloraButton(
        QStringLiteral("Cancel"), [this] { done(kCancelled); }, TilloraButtonVariant::ghost);
    m_cancel->setObjectName(QStringLiteral("accountDialogCancel"));
    footerRow->addWidget(m_cancel);
    m_save = new TilloraButton(
        isEditing() ? QStringLiteral("Save") : QStringLiteral("Create"), [this] { submit(); },
        TilloraButtonVariant::primary);
    m_save->setObjectName(QStringLiteral("accountDialogSave"));
    footerRow->addWidget(m_save);
    column->addWidget(footer);

    tileGrid->setCells(m_tiles);
    fieldGrid->setCells(m_fieldCells);
    refreshTiles();
    refreshBranchItems();
}

void AccountDialog::refreshTiles()
{
    const QString selected = visualForAccountType(m_type).typeCode;
    for (QWidget *w : m_tiles) {
        auto *tile = static_cast<AccountTypeTile *>(w);
        tile->setSelected(tile->visual().typeCode == selected);
    }
}

void AccountDialog::refreshBranchItems()
{
    const QSignalBlocker block(m_branchBox);
    m_branchBox->clear();
    int current = 0;
    const auto items = branchItems();
    for (int i = 0; i < items.size(); ++i) {
        const auto &item = items.at(i);
        m_branchBox->addItem(item.first, item.second ? QVariant(*item.second) : QVariant());
        if (item.second == m_branch) current = i;
    }
    m_branchBox->setCurrentIndex(current);
}

void AccountDialog::reject()
{
    if (m_saving) return;
    TilloraDialogShell::reject();
}

void AccountDialog::setSaving(bool saving)
{
    m_saving = saving;
    TilloraDialogShell::setBusy(saving);
    m_close->setEnabled(!saving);
    m_cancel->setEnabled(!saving);
    m_save->setLoading(saving);
    m_branchBox->setEnabled(!saving);
}

QCoro::Task<> AccountDialog::submit()
{
    if (m_saving) co_return;
    QPointer self(this);
    setSaving(true);
    m_error.clear();
    m_errorLabel->hide();
    const QJsonObject payload = body();
    try {
        if (isEditing()) {
            const auto id = editId();
            // An edit never becomes a new account: without a usable id there is nothing to save.
            if (!id)
                throw UserFacingError(
                    QStringLiteral("This account cannot be saved: its id is missing."));
            QCoro::Task<HttpResponse> call = m_api.update(*id, payload);
            co_await std::move(call);
        } else {
            QCoro::Task<HttpResponse> call = m_api.create(payload);
            co_await std::move(call);
        }
        if (!self) co_return;
        setSaving(false);
        accept();
        co_return;
    } catch (...) {
        if (!self) co_return;
        m_error = tilloraErrorMessage(std::current_exception(),
                                      QStringLiteral("Unable to save account."));
        m_errorLabel->setText(QStringLiteral("Error: ") + m_error);
        m_errorLabel->show();
    }
    setSaving(false);
}

QCoro::Task<std::optional<bool>> showAccountDialog(QWidget *context, AccountDialog::Fields fields)
{
    auto *dialog = new AccountDialog(context, std::move(fields));
    QCoro::Task<int> closing = awaitDialog(dialog);
    const int code = co_await std::move(closing);
    if (code == QDialog::Accepted) co_return true;
    if (code == AccountDialog::kCancelled) co_return false;
    co_return std::nullopt;
}

} // namespace mirvanto
