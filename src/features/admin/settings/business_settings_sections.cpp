/*
 * Builds the money, operations and appearance sections as new widgets filled from the page's
 * values; the supplied accounts list alone is kept from one redraw to the next. Controls write
 * each edit straight into m_values, through keep() or a pointer to the field, so an unsaved edit
 * is still there after a redraw. A panel's save button then sends what those same values give at
 * that moment. Edits that change what is drawn, such as the base currency or the theme, also ask
 * for render() on the next turn of the event loop. Handlers hold the page through a QPointer and
 * do nothing once it is gone.
 */
#include "features/admin/settings/business_settings_page.h"

#include "core/business/tillora_business_settings_state.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/utils/lenient.h"
#include "features/admin/settings/business_settings_parts.h"
#include "features/admin/settings/settings_api.h"
#include "features/admin/settings/settings_ui.h"
#include "features/admin/settings/theme_pickers.h"
#include "platform/user_facing_error.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_divider.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_loading_bar.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_currency_picker.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

using business_settings_ui::accountsFactory;
using business_settings_ui::keep;
using business_settings_ui::saving;

namespace {

using settings_ui::captionedCombo;
using settings_ui::formBody;
using settings_ui::Panel;
using settings_ui::text;

// Two columns from 760 px, one below.
// A document colour picker's row: its texts and sample beside "Choose Color", or the button
// under them where the row is too narrow for both.
class PickerRow : public QWidget
{
public:
    explicit PickerRow(QWidget *parent)
        : QWidget(parent)
        , m_box(new QBoxLayout(QBoxLayout::LeftToRight, this))
    {
        m_box->setContentsMargins(0, 0, 0, 0);
        m_box->setSpacing(12);
    }
    QBoxLayout *box() const { return m_box; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // The limit itself counts as wide: a row of 480 px keeps the button beside the texts, one
        // of 479 px puts it below them. The width is the row's own, not the window's, so a card in
        // a two-column grid can stack while the page is wide.
        const auto direction = width() >= 480 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (m_box->direction() != direction) m_box->setDirection(direction);
    }

private:
    QBoxLayout *m_box;
};

// A grid of form fields that fills row by row in the order of the add() calls, with two columns
// from 760 px of its own width and one column below that. Callers rely on the order: two fields
// added one after the other, starting from an even index, share a row while the grid is wide.
class ResponsiveFields : public QWidget
{
public:
    explicit ResponsiveFields(QWidget *parent)
        : QWidget(parent)
        , m_grid(new QGridLayout(this))
    {
        m_grid->setContentsMargins(0, 0, 0, 0);
        m_grid->setHorizontalSpacing(12);
        m_grid->setVerticalSpacing(8);
    }
    // Takes the field over as a child, so it is deleted with the grid, and places all the fields
    // again. The index in m_fields decides the cell, so a field cannot be put in a chosen place
    // other than by the order of the calls.
    void add(QWidget *field)
    {
        field->setParent(this);
        m_fields.append(field);
        place();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        const bool two = width() >= 760;
        // The fields are placed again only when the width crosses the limit. Resizing from 900 to
        // 800 px keeps two columns and touches nothing; going on to 759 px flips m_two and moves
        // every field into one column.
        if (two != m_two) {
            m_two = two;
            place();
        }
    }

private:
    // Empties the grid first and then adds each field by its index, so no field keeps a cell from
    // the former column count. The widgets themselves are not remade, which keeps their text and
    // connections.
    void place()
    {
        for (QWidget *f : std::as_const(m_fields))
            m_grid->removeWidget(f);
        const int columns = m_two ? 2 : 1;
        // With two columns the field at index 3 goes to row 3 / 2 = 1, column 3 % 2 = 1. With one
        // column the same field goes to row 3, column 0.
        for (int i = 0; i < m_fields.size(); ++i)
            m_grid->addWidget(m_fields.at(i), i / columns, i % columns);
    }
    QGridLayout *m_grid;
    QList<QWidget *> m_fields;
    // Starts as two columns because fields are added before the first resize event tells the real
    // width. If that event brings less than 760 px, it differs from this value and the fields are
    // placed again.
    bool m_two = true;
};

// A title and subtitle with a switch at the right; the texts take all the spare width. The switch
// gets its value in the constructor, before the handler is connected, so building the row does not
// report a change. The row is the connection's context, so the handler goes away with it.
QWidget *toggleRow(const QString &title, const QString &subtitle, bool value, const QString &name,
                   std::function<void(bool)> onChange, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(text(title, 13, 600, false, row));
    texts->addWidget(text(subtitle, 12, 400, true, row));
    line->addLayout(texts, 1);
    auto *toggle = new TilloraSwitch(value, row);
    toggle->setObjectName(name);
    QObject::connect(toggle, &QAbstractButton::toggled, row, std::move(onChange));
    line->addWidget(toggle);
    return row;
}

// A switch row that keeps its state in one of the page's values.
QWidget *boundToggle(QPointer<BusinessSettingsPage> self, const QString &title,
                     const QString &subtitle, bool BusinessSettingsValues::*member,
                     const QString &name, QWidget *parent)
{
    // The same member gives the switch its first state and receives its changes, so the two cannot
    // drift apart. The page is read here without a check, so it must be alive while the row is
    // built; the check in keep() covers the later calls.
    return toggleRow(title, subtitle, self->values().*member, name, keep(self, member), parent);
}

// A captioned combo box. Each choice is a pair of the stored code and the text shown for it; the
// code travels as the item's data, so onChange receives "deduct" and not "Deduct Stock".
QWidget *selectField(const QString &label, const QList<QPair<QString, QString>> &choices,
                     const QString &current, const QString &name,
                     std::function<void(QString)> onChange, QWidget *parent)
{
    const auto captioned = captionedCombo(label, name, 10, parent);
    QWidget *box = captioned.box;
    QComboBox *combo = captioned.combo;
    for (const auto &choice : choices)
        combo->addItem(choice.second, choice.first);
    // A stored code that is not among the choices gives index -1, which leaves the box with
    // nothing selected. The page's value is not replaced by a default then; it stays as it was
    // until the user picks an item.
    combo->setCurrentIndex(combo->findData(current));
    // activated is sent for the user's own choices and not for setCurrentIndex(), so showing the
    // stored value does not come back as an edit.
    QObject::connect(combo, &QComboBox::activated, box,
                     [combo, onChange = std::move(onChange)](int index) {
                         onChange(combo->itemData(index).toString());
                     });
    return box;
}

// A labelled text field of a fixed height: lines is both the least and the most it shows. The
// value is set before changed is connected, so filling the field does not call onChange. The
// handler gets the raw text; trimming or parsing is up to the caller.
TilloraTextField *textField(const QString &label, const QString &value, const QString &name,
                            std::function<void(QString)> onChange, QWidget *parent, int lines = 1,
                            const QString &hint = {})
{
    TilloraTextField::Options o;
    o.label = label;
    o.hint = hint;
    o.minLines = lines;
    o.maxLines = lines;
    auto *field = new TilloraTextField(o, parent);
    field->setObjectName(name);
    field->setText(value);
    QObject::connect(field, &TilloraTextField::changed, parent, std::move(onChange));
    return field;
}

} // namespace

// Stacks the accounts panel above the currency panel. The accounts panel takes one of three forms,
// tried in this order: the list widget from the app's maker, a failure line with a retry, or the
// plain names of the loaded accounts. With a maker set, an error in m_accounts is not shown here.
QWidget *BusinessSettingsPage::moneySection(QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    QVBoxLayout *accountsColumn = nullptr;
    QWidget *accounts = formBody(
        QStringLiteral("Money Accounts"),
        QStringLiteral(
            "Create, review, and edit the cash, bank, and wallet accounts used by payments."),
        box, &accountsColumn);
    accounts->setObjectName(QStringLiteral("moneyAccountsPanel"));
    if (accountsFactory()) {
        // The accounts list is made once and kept across redraws: it holds its own load.
        if (!m_accountsSection) {
            auto *frame = new QFrame(this);
            frame->setObjectName(QStringLiteral("moneyAccountsBox"));
            frame->setAttribute(Qt::WA_StyledBackground, true);
            // The sheet is passed as a function and not as a finished string, so the surface and
            // border colours are looked up whenever it runs. The selector names the frame, which
            // keeps the border off the widgets inside it.
            module_kit::themedSheet(frame, [] {
                return QStringLiteral(
                           "QFrame#moneyAccountsBox { background: %1; border: 1px solid %2; "
                           "border-radius: 8px; }")
                    .arg(OperationsThemeColors::operationsSurface().name(),
                         OperationsThemeColors::operationsBorder().name());
            });
            auto *inner = new QVBoxLayout(frame);
            // One pixel on each side keeps the list from covering the frame's 1 px border.
            inner->setContentsMargins(1, 1, 1, 1);
            inner->addWidget(accountsFactory()(this));
            // Held by a QPointer, so it reads null if the frame is ever destroyed, and the next
            // call then runs the maker again instead of using a dead widget.
            m_accountsSection = frame;
        }
        m_accountsSection->show();
        // Adding the frame to this column also moves it under the new accounts panel, whatever its
        // parent was before.
        accountsColumn->addWidget(m_accountsSection);
    } else if (m_accounts.error) {
        QPointer<BusinessSettingsPage> self(this);
        accountsColumn->addWidget(settings_ui::loadFailureLine(
            QStringLiteral("moneyAccountsFailure"), QStringLiteral("moneyAccountsRetry"),
            QStringLiteral("Unable to load money accounts."), *m_accounts.error,
            m_accounts.reloading,
            [self] {
                if (self) self->reloadMoneyAccountOptions();
            },
            accounts));
    } else {
        // Names only, in the order loaded: "Cash" and "Bank" read "Cash • Bank". An empty list
        // gives the sentence instead of a blank line.
        QStringList names;
        for (const SettingsOption &o : m_accounts.rows)
            names << o.name;
        accountsColumn->addWidget(text(names.isEmpty() ? QStringLiteral("No money accounts yet.")
                                                       : names.join(QStringLiteral(" • ")),
                                       13, 400, true, accounts));
    }
    column->addWidget(accounts);
    column->addWidget(currencyPanel(box));
    return box;
}

// Draws one row for each enabled currency, with a picker, a symbol field, the base marker and a
// remove button. Changing, removing or choosing a base alters the set of rows or their look, so
// those handlers update m_values and then redraw; typing a symbol only stores the text. The
// failure line, the loading bar and the save button's state all follow from m_currenciesFailed and
// whether currencyOptions is empty.
QWidget *BusinessSettingsPage::currencyPanel(QWidget *parent)
{
    QPointer<BusinessSettingsPage> self(this);
    QVBoxLayout *column = nullptr;
    QWidget *panel =
        formBody(QStringLiteral("Currencies"),
                 QStringLiteral("Choose one or more operating currencies for this business."),
                 parent, &column);
    panel->setObjectName(QStringLiteral("currenciesPanel"));
    auto *tableScroll = new QScrollArea(panel);
    tableScroll->setFrameShape(QFrame::NoFrame);
    // The table follows the panel's width but not below its own minimum of 620 px; in a narrower
    // panel it scrolls sideways. With the vertical bar switched off, the area's height has to fit
    // the rows.
    tableScroll->setWidgetResizable(true);
    tableScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *table = new QFrame;
    table->setObjectName(QStringLiteral("currencyTable"));
    table->setMinimumWidth(620);
    // HexArgb writes the alpha channel into the sheet. The default name() gives only the red,
    // green and blue parts, so a translucent stripe would turn solid.
    module_kit::themedSheet(table, [] {
        return QStringLiteral("#currencyTable { background: %1; border-radius: 8px; }")
            .arg(OperationsThemeColors::operationsTableStripe(1).name(QColor::HexArgb));
    });
    auto *grid = new QGridLayout(table);
    grid->setContentsMargins(8, 0, 8, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    // The first two columns share, at 5 to 2, what the fixed ones leave. At 620 px, margins of 16,
    // gaps of 24 and the minimum widths of 110 and 40 leave 430 px: about 307 for the currency and
    // 123 for the symbol, if their contents fit.
    grid->setColumnStretch(0, 5);
    grid->setColumnStretch(1, 2);
    grid->setColumnMinimumWidth(2, 110);
    grid->setColumnMinimumWidth(3, 40);
    const QStringList heads{QStringLiteral("Currency"), QStringLiteral("Symbol"),
                            QStringLiteral("Base"), QString()};
    for (int i = 0; i < heads.size(); ++i) {
        auto *head = text(heads.at(i), 12, 600, true, table);
        head->setMinimumHeight(46);
        module_kit::themedSheet(head, [] {
            return QStringLiteral("background: %1;")
                .arg(OperationsThemeColors::operationsTableHeader().name(QColor::HexArgb));
        });
        grid->addWidget(head, 0, i);
    }
    const QList<TilloraCurrencyOption> rows = m_values.enabledOptions();
    // At least one currency must stay. With a single row its remove button is still drawn, so the
    // columns line up, but it gets no handler; from two rows on, each row's button works, the base
    // currency's included.
    const bool removable = rows.size() > 1;
    // Row 0 of the grid holds the heads.
    int r = 1;
    for (const TilloraCurrencyOption &option : rows) {
        // The handlers below take this copy of the code, not the row number or the loop's
        // reference, which would mean nothing once the function returns or the rows change.
        const QString code = option.code;
        TilloraCurrencyPicker::Options po;
        po.label = QStringLiteral("Currency");
        po.value = code;
        po.options = m_values.availableFor(code);
        po.compact = true;
        po.onChanged = [self, code](const QString &picked) {
            if (!self) return;
            self->m_values.changeCurrency(code, picked);
            // The redraw waits for the next turn of the event loop because this call comes from a
            // picker inside the table that render() replaces. Redrawing at once could delete the
            // picker in the middle of its own callback. The buttons further down wait for the same
            // reason.
            QTimer::singleShot(0, self, [self] {
                if (self) self->render();
            });
        };
        auto *picker = new TilloraCurrencyPicker(po, table);
        picker->setObjectName(QStringLiteral("currencyRow_") + code);
        grid->addWidget(picker, r, 0);
        TilloraTextField::Options so;
        so.label = QStringLiteral("Symbol");
        // The currency's usual symbol is just the hint. The field's text comes from symbolTexts,
        // so a code without a text of its own shows an empty field with the hint, and the hint is
        // not stored as if it had been typed.
        so.hint = option.symbol;
        auto *symbol = new TilloraTextField(so, table);
        symbol->setObjectName(QStringLiteral("currencySymbol_") + code);
        symbol->setText(m_values.symbolTexts.value(code));
        // No redraw here: it would replace the field at each key press and take the focus and
        // cursor with it.
        connect(symbol, &TilloraTextField::changed, this, [self, code](const QString &value) {
            if (self) self->m_values.symbolTexts.insert(code, value);
        });
        grid->addWidget(symbol, r, 1);
        // The base row shows a badge that cannot be pressed, and the other rows a button that
        // makes them the base. After a press the redraw swaps the two, as both are chosen from
        // baseCurrency alone.
        if (code == m_values.baseCurrency) {
            auto *badge = new QLabel(QStringLiteral("◉ Base"), table);
            badge->setObjectName(QStringLiteral("baseBadge_") + code);
            badge->setAlignment(Qt::AlignCenter);
            badge->setMinimumHeight(40);
            module_kit::themedSheet(badge, [] {
                const QColor primary = ThemeController::palette().primary;
                QColor fill = primary;
                fill.setAlphaF(0.10);
                return QStringLiteral(
                           "background: %1; color: %2; border-radius: 8px; font-weight: 700;")
                    .arg(fill.name(QColor::HexArgb), primary.name());
            });
            grid->addWidget(badge, r, 2);
        } else {
            auto *makeBase = new TilloraIconButton(
                QStringLiteral("radio_button_unchecked"), QStringLiteral("Make base currency"),
                [self, code] {
                    if (!self) return;
                    self->m_values.setBaseCurrency(code);
                    QTimer::singleShot(0, self, [self] {
                        if (self) self->render();
                    });
                },
                table);
            makeBase->setObjectName(QStringLiteral("makeBase_") + code);
            grid->addWidget(makeBase, r, 2, Qt::AlignCenter);
        }
        auto *remove = new TilloraIconButton(QStringLiteral("close"),
                                             QStringLiteral("Remove currency"), table);
        remove->setObjectName(QStringLiteral("removeCurrency_") + code);
        if (removable)
            remove->setOnPressed([self, code] {
                if (!self) return;
                self->m_values.removeCurrency(code);
                QTimer::singleShot(0, self, [self] {
                    if (self) self->render();
                });
            });
        grid->addWidget(remove, r, 3, Qt::AlignCenter);
        ++r;
    }
    tableScroll->setWidget(table);
    fitSidewaysBand(tableScroll);
    column->addWidget(tableScroll);

    // The rows above stay visible after a failed load, since they come from the page's values;
    // this line offers the retry, and saving stays off until the flag clears.
    if (m_currenciesFailed) {
        auto *failure = new QWidget(panel);
        failure->setObjectName(QStringLiteral("currenciesFailure"));
        auto *line = new QHBoxLayout(failure);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(new TilloraIcon(QStringLiteral("error_outline"), 20, false, failure));
        line->addWidget(
            text(QStringLiteral(
                     "The currency list could not be loaded, so currencies cannot be saved now."),
                 13, 500, false, failure),
            1);
        auto *retry = new TilloraButton(
            QStringLiteral("Retry"),
            [self] {
                if (self) self->reloadCurrencies();
            },
            TilloraButtonVariant::outline, QStringLiteral("refresh"), failure);
        retry->setObjectName(QStringLiteral("currenciesRetry"));
        line->addWidget(retry);
        column->addWidget(failure);
    }
    auto *add = new TilloraButton(QStringLiteral("Add Currency"), panel);
    add->setObjectName(QStringLiteral("addCurrency"));
    add->setVariant(TilloraButtonVariant::outline);
    add->setIconName(QStringLiteral("add"));
    // Without a currency left to add, the button is drawn but gets no handler.
    if (!m_values.availableFor(std::nullopt).isEmpty())
        add->setOnPressed([self] {
            if (self) self->addCurrency();
        });
    column->addWidget(add, 0, Qt::AlignLeft);
    if (m_values.currencyOptions.isEmpty() && !m_currenciesFailed)
        column->addWidget(new TilloraLoadingBar(2, std::nullopt, panel));
    // Saving needs the loaded currency list. While the list is empty and nothing has failed, the
    // loading bar shows and the button is off; after a failure the retry line shows and it is off
    // too, even if an earlier list is still there. Otherwise it is on.
    addSaveButton(column, QStringLiteral("saveCurrencies"),
                  saving(self, &BusinessSettingsValues::currenciesBody), panel,
                  !m_currenciesFailed && !m_values.currencyOptions.isEmpty());
    return panel;
}

// Three panels, each with its own save button and its own body function. The controls have already
// stored their edits in m_values, so pressing one button reads that panel's body from them, and
// edits made in another panel wait there for their own button. None of these controls needs a
// redraw, because each one shows its own new state.
QWidget *BusinessSettingsPage::operationsSection(QWidget *parent)
{
    QPointer<BusinessSettingsPage> self(this);
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    BusinessSettingsValues &v = m_values;

    QVBoxLayout *c1 = nullptr;
    QWidget *modules = formBody(
        QStringLiteral("Modules & Display"),
        QStringLiteral(
            "Turn optional modules on and choose how money is displayed across the workspace."),
        box, &c1);
    c1->addWidget(boundToggle(
        self, QStringLiteral("Enable Services"),
        QStringLiteral("Show and allow the Services module for this business. Turn it off for "
                       "businesses that do not sell services."),
        &BusinessSettingsValues::servicesEnabled, QStringLiteral("servicesEnabled"), modules));
    c1->addWidget(boundToggle(
        self, QStringLiteral("Auto Exchange to Header Currency"),
        QStringLiteral("When enabled, screens can display amounts in the currency selected in the "
                       "top header."),
        &BusinessSettingsValues::autoCurrencyExchangeEnabled, QStringLiteral("autoExchange"),
        modules));
    addSaveButton(c1, QStringLiteral("saveModules"),
                  saving(self, &BusinessSettingsValues::modulesBody), modules);
    column->addWidget(modules);

    QVBoxLayout *c2 = nullptr;
    QWidget *inventory =
        formBody(QStringLiteral("Inventory Behaviour"),
                 QStringLiteral("Control stock rules and the product experience."), box, &c2);
    auto *fields = new ResponsiveFields(inventory);
    fields->add(selectField(QStringLiteral("Consumption Mode"),
                            {{QStringLiteral("log_only"), QStringLiteral("Log Only")},
                             {QStringLiteral("deduct"), QStringLiteral("Deduct Stock")}},
                            v.inventoryConsumptionMode, QStringLiteral("consumptionMode"),
                            keep(self, &BusinessSettingsValues::inventoryConsumptionMode), fields));
    c2->addWidget(fields);
    c2->addWidget(boundToggle(self, QStringLiteral("Allow Negative Stock"),
                              QStringLiteral("Allow inventory transactions to move below zero."),
                              &BusinessSettingsValues::inventoryAllowNegative,
                              QStringLiteral("allowNegative"), inventory));
    c2->addWidget(boundToggle(
        self, QStringLiteral("Use Product Images"),
        QStringLiteral("Show product images in product lists and supported pickers."),
        &BusinessSettingsValues::productImagesEnabled, QStringLiteral("productImages"), inventory));
    addSaveButton(c2, QStringLiteral("saveInventory"),
                  saving(self, &BusinessSettingsValues::inventoryBody), inventory);
    column->addWidget(inventory);

    QVBoxLayout *c3 = nullptr;
    QWidget *sales =
        formBody(QStringLiteral("Sales Rules"),
                 QStringLiteral("Set the defaults applied to sales and POS activity."), box, &c3);
    auto *salesFields = new ResponsiveFields(sales);
    auto *tax = textField(QStringLiteral("Default Tax Rate"), v.salesDefaultTaxRate,
                          QStringLiteral("taxRate"),
                          keep(self, &BusinessSettingsValues::salesDefaultTaxRate), salesFields, 1,
                          QStringLiteral("0.00"));
    // Limits the characters to digits, dots and spaces, so a letter or a minus sign cannot be
    // typed. An empty field is allowed too. The rate stays text in the page's values, exactly as
    // typed.
    tax->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9. ]*")), tax));
    salesFields->add(tax);
    // The codes are compared with their case, so "SHIFT" selects "Per Shift" while "shift" would
    // match nothing and leave the box empty.
    salesFields->add(selectField(QStringLiteral("Daily Cash Mode"),
                                 {{QStringLiteral("DAILY"), QStringLiteral("Daily")},
                                  {QStringLiteral("SHIFT"), QStringLiteral("Per Shift")}},
                                 v.dailycashMode, QStringLiteral("dailycashMode"),
                                 keep(self, &BusinessSettingsValues::dailycashMode), salesFields));
    c3->addWidget(salesFields);
    c3->addWidget(boundToggle(self, QStringLiteral("Allow Discounts"),
                              QStringLiteral("Allow authorized users to apply sales discounts."),
                              &BusinessSettingsValues::salesAllowDiscount,
                              QStringLiteral("allowDiscounts"), sales));
    c3->addWidget(
        boundToggle(self, QStringLiteral("Require Cash Session for POS"),
                    QStringLiteral("Require an open cash session before recording POS sales."),
                    &BusinessSettingsValues::requireCashSessionForPos,
                    QStringLiteral("requireSession"), sales));
    addSaveButton(c3, QStringLiteral("saveSalesRules"),
                  saving(self, &BusinessSettingsValues::salesRulesBody), sales);
    column->addWidget(sales);
    return box;
}

// Shows the workspace look in one panel and the documents' numbering, footer and colours in
// another. The mode, accent and document colours redraw the section once picked, so previews and
// labels follow the edited values before anything is saved. The text fields store quietly and keep
// the focus.
QWidget *BusinessSettingsPage::appearanceSection(QWidget *parent)
{
    QPointer<BusinessSettingsPage> self(this);
    // Shared by the handlers below, and put off to the event loop because the control that calls
    // it is replaced by the redraw. The page is the timer's context, so callers first check that
    // it is still alive; the inner check covers the time until the timer fires.
    auto rerender = [self] {
        QTimer::singleShot(0, self, [self] {
            if (self) self->render();
        });
    };
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    BusinessSettingsValues &v = m_values;

    QVBoxLayout *c1 = nullptr;
    QWidget *appearance = formBody(
        QStringLiteral("System Appearance"),
        QStringLiteral("Manage the workspace mode and accent theme used across the system."), box,
        &c1);
    c1->addWidget(text(QStringLiteral("Workspace Mode"), 12, 600, false, appearance));
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    const QList<std::tuple<TilloraAppearanceMode, QString, QString>> modes{
        {TilloraAppearanceMode::light, QStringLiteral("Light"), QStringLiteral("light_mode")},
        {TilloraAppearanceMode::dark, QStringLiteral("Dark"), QStringLiteral("dark_mode")},
        {TilloraAppearanceMode::eyeComfort, QStringLiteral("Comfort"),
         QStringLiteral("visibility")}};
    for (const auto &[mode, label, icon] : modes) {
        auto *segment = new TilloraButton(label, appearance);
        segment->setObjectName(QStringLiteral("appearanceMode_") + storageKey(mode));
        segment->setIconName(icon);
        // The buttons keep no checked state of their own: the filled one is whichever matches
        // appearanceMode when the section is drawn, so a press shows only through the redraw.
        segment->setVariant(mode == v.appearanceMode ? TilloraButtonVariant::primary
                                                     : TilloraButtonVariant::outline);
        // The handler outlives the local list of modes, so it takes its own copy of the value.
        const TilloraAppearanceMode chosen = mode;
        segment->setOnPressed([self, chosen, rerender] {
            if (!self) return;
            self->m_values.appearanceMode = chosen;
            rerender();
        });
        segments->addWidget(segment, 1);
    }
    c1->addLayout(segments);
    c1->addWidget(text(QStringLiteral("Accent Theme"), 14, 600, false, appearance));
    c1->addSpacing(-10);
    c1->addWidget(
        text(QStringLiteral(
                 "Choose the system color used by shared headers, sidebar states, and controls."),
             12, 400, true, appearance));
    // Drawn from the edited theme and mode, not from what was last saved.
    auto *preview = new ThemePreview(v.themeName, v.appearanceMode, false, appearance);
    preview->setObjectName(QStringLiteral("systemThemePreview"));
    c1->addWidget(preview);
    c1->addWidget(makeThemePicker(
        v.themeName,
        [self, rerender](TilloraThemeName theme) {
            if (!self) return;
            self->m_values.themeName = theme;
            rerender();
        },
        QStringLiteral("accentTheme_"), appearance));
    addSaveButton(
        c1, QStringLiteral("saveAppearance"),
        [self] {
            if (self) self->saveAppearance();
        },
        appearance);
    column->addWidget(appearance);

    QVBoxLayout *c2 = nullptr;
    QWidget *documents =
        formBody(QStringLiteral("Document Numbering"),
                 QStringLiteral("Configure the prefixes and next numbers used for new documents."),
                 box, &c2);
    auto *fields = new ResponsiveFields(documents);
    // The inner handler copies the target pointer, since the locals are gone by the time the user
    // types. The pointer leads to a field inside the page's m_values, a direct member, so it stays
    // valid across redraws and reloads for as long as the page lives; that is why self is checked
    // before the write.
    auto prefix = [&](const QString &label, QString *target, const QString &name) {
        fields->add(textField(
            label, *target, name,
            [self, target](const QString &value) {
                if (self) *target = value;
            },
            fields));
    };
    auto number = [&](const QString &label, qint64 *target, const QString &name) {
        // The number the field opens with is kept as the fallback for text that is not a number. A
        // redraw builds the field again and takes the value of that time as the new start.
        const qint64 start = *target;
        fields->add(textField(
            label, QString::number(start), name,
            [self, target, start](const QString &value) {
                if (!self) return;
                bool ok = false;
                // Empty text, letters and numbers too large for 64 bits all leave ok false and put
                // the start value back, not the last good one. Opened at 120, typing "125" stores
                // 125, and going on to "125x" stores 120. The text in the field is left alone.
                const qint64 n = value.trimmed().toLongLong(&ok);
                *target = ok ? n : start;
            },
            fields));
    };
    // Each prefix is followed by its number so that the pair shares a row in the two-column grid:
    // the purchase order fields have indexes 6 and 7 and land in row 3, columns 0 and 1. Adding a
    // single field in between would split the pairs after it.
    prefix(QStringLiteral("Invoice Prefix"), &v.saleInvoicePrefix, QStringLiteral("invoicePrefix"));
    number(QStringLiteral("Next Invoice Number"), &v.saleInvoiceNextNo,
           QStringLiteral("invoiceNextNo"));
    prefix(QStringLiteral("Quotation Prefix"), &v.quotationPrefix,
           QStringLiteral("quotationPrefix"));
    number(QStringLiteral("Next Quotation Number"), &v.quotationNextNo,
           QStringLiteral("quotationNextNo"));
    prefix(QStringLiteral("Service Receipt Prefix"), &v.serviceReceiptPrefix,
           QStringLiteral("serviceReceiptPrefix"));
    number(QStringLiteral("Next Service Receipt Number"), &v.serviceReceiptNextNo,
           QStringLiteral("serviceReceiptNextNo"));
    prefix(QStringLiteral("Purchase Order Prefix"), &v.purchaseOrderPrefix,
           QStringLiteral("purchaseOrderPrefix"));
    number(QStringLiteral("Next Purchase Order Number"), &v.purchaseOrderNextNo,
           QStringLiteral("purchaseOrderNextNo"));
    c2->addWidget(fields);
    c2->addWidget(textField(QStringLiteral("Receipt Footer"), v.receiptFooter,
                            QStringLiteral("receiptFooter"),
                            keep(self, &BusinessSettingsValues::receiptFooter), documents, 3));
    c2->addWidget(text(QStringLiteral("Document Colors"), 14, 600, false, documents));
    c2->addSpacing(-10);
    c2->addWidget(text(
        QStringLiteral("Choose a separate accent color for each invoice and receipt document."), 12,
        400, true, documents));
    auto *pickers = new ResponsiveFields(documents);
    // Adds one card that shows the palette in target and lets the user change it. The pointer
    // leads into m_values as with the numbering fields, and name is the stem of the object names,
    // giving for example "documentQuotationLabel", "documentQuotationSample" and
    // "documentQuotationChoose".
    auto picker = [&](const QString &label, TilloraThemeName *target, const QString &name) {
        auto *card = new Panel(pickers, 10);
        card->setObjectName(name);
        // The label, the palette's name and its sample on the left; "Choose Color" beside them.
        auto *row = new PickerRow(card);
        QBoxLayout *line = row->box();
        auto *texts = new QVBoxLayout;
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(2);
        texts->addWidget(text(label, 14, 600, false, row));
        // The namespace is spelled out because the parameter called label hides the function of
        // that name.
        auto *paletteLabel = text(mirvanto::label(*target), 12, 400, true, row);
        paletteLabel->setObjectName(name + QStringLiteral("Label"));
        texts->addWidget(paletteLabel);
        texts->addSpacing(6);
        auto *sample = new InvoiceThemeSample(*target, label, false, row);
        sample->setObjectName(name + QStringLiteral("Sample"));
        texts->addWidget(sample);
        line->addLayout(texts, 1);
        card->layout()->addWidget(row);
        auto *choose = new TilloraButton(QStringLiteral("Choose Color"), row);
        choose->setObjectName(name + QStringLiteral("Choose"));
        choose->setVariant(TilloraButtonVariant::outline);
        choose->setIconName(QStringLiteral("palette"));
        choose->setOnPressed([self, label, target, rerender]() -> void {
            if (!self) return;
            // The coroutine captures nothing and takes all it needs as parameters by value,
            // because parameters are copied into its frame while captures stay in the lambda
            // object. That object is a temporary, gone once the handler returns, when the dialog
            // may still be open.
            [](QPointer<BusinessSettingsPage> page, QString document, TilloraThemeName *slot,
               std::function<void()> redraw) -> QCoro::Task<> {
                // The dialog starts from the palette held now, read through the slot while the
                // page is known to be alive.
                QCoro::Task<std::optional<TilloraThemeName>> choosing =
                    showDocumentThemeDialog(page, document, *slot);
                // The user may take any time here, and the page can be closed meanwhile. The slot
                // lies inside the page, so the check has to come before the write; a dialog left
                // without a choice changes nothing and skips the redraw.
                const std::optional<TilloraThemeName> picked = co_await choosing;
                if (!page || !picked) co_return;
                *slot = *picked;
                redraw();
            }(self, label, target, rerender);
        });
        // The alignment keeps the button at its natural size at the top left of its space, so it
        // does not stretch across the card when the row turns into a column.
        line->addWidget(choose, 0, Qt::AlignTop | Qt::AlignLeft);
        pickers->add(card);
    };
    picker(QStringLiteral("Sales Invoice"), &v.salesInvoiceTheme,
           QStringLiteral("documentSalesInvoice"));
    picker(QStringLiteral("Quotation"), &v.quotationTheme, QStringLiteral("documentQuotation"));
    picker(QStringLiteral("Service Receipt"), &v.serviceReceiptTheme,
           QStringLiteral("documentServiceReceipt"));
    picker(QStringLiteral("Purchase Order / Invoice"), &v.purchaseOrderTheme,
           QStringLiteral("documentPurchaseOrder"));
    c2->addWidget(pickers);
    addSaveButton(c2, QStringLiteral("saveDocuments"),
                  saving(self, &BusinessSettingsValues::documentsBody), documents);
    column->addWidget(documents);
    return box;
}

} // namespace mirvanto
