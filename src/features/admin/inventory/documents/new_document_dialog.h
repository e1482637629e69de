#pragma once

#include "features/admin/inventory/documents/stock_document_text.h"
#include "features/admin/inventory/inventory_dialog.h"
#include "features/admin/inventory/pages/inventory_stock_text.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_toasts.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace mirvanto {

// A "New ..." dialog of a stock document. With a submit, its create button hands the pick to
// it and the dialog stays open and busy until it answers: true closes it, false keeps what was
// chosen and typed. It cannot be closed while it saves.
template <typename Pick> class NewDocumentDialog : public InventoryDialog
{
public:
    NewDocumentDialog(QWidget *context, const QString &title, const QString &icon,
                      TilloraButton *cancel, TilloraButton *create)
        : InventoryDialog(context, title, icon, new QWidget, {cancel, create},
                          InventoryDialog::kWideWidth)
        , m_cancel(cancel)
        , m_create(create)
    {
        cancel->setOnPressed([this] { reject(); });
        create->setOnPressed([this] { confirm(); });
    }

    virtual std::optional<Pick> pick() const = 0;

    void setSubmit(std::function<QCoro::Task<bool>(Pick)> submit) { m_submit = std::move(submit); }
    bool isSaving() const { return m_saving; }

    void reject() override
    {
        if (!m_saving) InventoryDialog::reject();
    }

protected:
    // The dialog's own fields, off while it saves.
    virtual void setFieldsEnabled(bool enabled) = 0;
    TilloraButton *createButton() const { return m_create; }

private:
    QCoro::Task<> confirm()
    {
        const std::optional<Pick> chosen = pick();
        if (m_saving || !chosen) co_return;
        if (!m_submit) {
            this->accept();
            co_return;
        }
        QPointer<NewDocumentDialog> self(this);
        setSaving(true);
        QCoro::Task<bool> saving = m_submit(*chosen);
        const bool saved = co_await std::move(saving);
        if (!self) co_return;
        setSaving(false);
        if (saved) this->accept();
    }

    void setSaving(bool saving)
    {
        m_saving = saving;
        TilloraDialogShell::setBusy(saving);
        m_create->setLoading(saving);
        m_cancel->setEnabled(!saving);
        setFieldsEnabled(!saving);
    }

    TilloraButton *m_cancel = nullptr;
    TilloraButton *m_create = nullptr;
    std::function<QCoro::Task<bool>(Pick)> m_submit;
    bool m_saving = false;
};

// The "Cancel" and "Create <kind>" buttons of a "New <kind>" dialog, named "new<kind>Cancel"
// and "new<kind>Create".
struct NewDocumentButtons
{
    TilloraButton *cancel = nullptr;
    TilloraButton *create = nullptr;
};

inline NewDocumentButtons newDocumentButtons(const QString &kind)
{
    NewDocumentButtons buttons;
    buttons.cancel = new TilloraButton(QStringLiteral("Cancel"), {}, TilloraButtonVariant::outline);
    buttons.cancel->setObjectName(QStringLiteral("new") + kind + QStringLiteral("Cancel"));
    buttons.create = new TilloraButton(QStringLiteral("Create ") + kind, {},
                                       TilloraButtonVariant::primary, QStringLiteral("add"));
    buttons.create->setObjectName(QStringLiteral("new") + kind + QStringLiteral("Create"));
    return buttons;
}

// What a "New ..." dialog's submit came to: whether the server answered, and the id it gave.
struct NewDocumentOutcome
{
    bool answered = false;
    std::optional<qint64> created;
};

// The submit of a "New ..." dialog on `page`: `create` makes the document. After a failure
// whose answer was lost, the next press first reads `drafts` (the drafts the create may have
// made) and takes one made since the dialog opened with the same note and no lines instead of
// creating again.
template <typename Pick>
std::function<QCoro::Task<bool>(Pick)>
newDocumentSubmit(QWidget *page, QString kind,
                  std::function<QCoro::Task<QJsonObject>(const Pick &)> create,
                  std::function<QCoro::Task<QList<QJsonObject>>(const Pick &)> drafts,
                  std::shared_ptr<NewDocumentOutcome> outcome)
{
    QPointer<QWidget> self(page);
    auto unknown = std::make_shared<bool>(false);
    const QDateTime openedAt = QDateTime::currentDateTimeUtc();
    return [self, kind, create, drafts, outcome, unknown,
            openedAt](Pick pick) -> QCoro::Task<bool> {
        if (!self) co_return false;
        if (*unknown) {
            try {
                QCoro::Task<QList<QJsonObject>> listing = drafts(pick);
                const QList<QJsonObject> rows = co_await std::move(listing);
                if (!self) co_return false;
                outcome->created = stock_document_text::createdSince(rows, openedAt, pick.note);
            } catch (...) {
                if (self)
                    showTilloraError(
                        self, QStringLiteral("It is not known whether the ") + kind +
                                  QStringLiteral(" was created: ") +
                                  stock_document_text::failureText(std::current_exception()));
                co_return false;
            }
            if (outcome->created) {
                outcome->answered = true;
                co_return true;
            }
            *unknown = false;
        }
        try {
            QCoro::Task<QJsonObject> request = create(pick);
            const QJsonObject reply = co_await std::move(request);
            if (!self) co_return false;
            outcome->created = inventory_text::idOf(reply.value(QStringLiteral("id")));
            outcome->answered = true;
            co_return true;
        } catch (...) {
            if (self) {
                *unknown = stock_document_text::answerLost(std::current_exception());
                showTilloraError(self, QStringLiteral("Error: ") + stock_document_text::failureText(
                                                                       std::current_exception()));
            }
        }
        co_return false;
    };
}

} // namespace mirvanto
