#pragma once

#include "shared/ui/tillora_dialog_shell.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <QCoroTask>

#include <optional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;

namespace mirvanto {

class TilloraButton;
class TilloraSwitch;

// Creates or edits one cash bucket: a preset chip fills in the name and the currency; the name
// must hold more than blanks. Accepted only after the server took the save. The currencies
// offered are `currencies` (the business's enabled ones, the base first); a preset in another
// currency keeps the one chosen. Without them (not known) it offers the currencies the accounts
// and the bucket name, and a preset's own.
class BucketDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    BucketDialog(QWidget *context, const QList<QJsonObject> &accounts,
                 std::optional<QJsonObject> bucket, const QStringList &currencies = {});

    QString selectedPresetKey() const { return m_presetKey; }
    // The body a save sends.
    QJsonObject body() const;
    void applyPreset(const QString &key);
    QCoro::Task<> save();
    bool isSaving() const { return m_saving; }

private:
    void refreshChips();

    QList<QJsonObject> m_accounts;
    std::optional<QJsonObject> m_bucket;
    bool m_currenciesKnown = false;
    QString m_presetKey;
    bool m_saving = false;
    QLineEdit *m_name = nullptr;
    QLabel *m_nameError = nullptr;
    QComboBox *m_currency = nullptr;
    QComboBox *m_account = nullptr;
    QLineEdit *m_number = nullptr;
    TilloraSwitch *m_active = nullptr;
    TilloraButton *m_save = nullptr;
    QList<QWidget *> m_chips;
};

} // namespace mirvanto
