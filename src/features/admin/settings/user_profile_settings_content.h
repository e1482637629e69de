#pragma once

#include "features/admin/settings/settings_ui.h"

#include "features/admin/settings/models/account_readers.h"
#include "features/auth/auth_service.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

class TilloraTitledDialog;

// The signed-in user's profile: the summary with its score, four rows that open their details,
// the details table, and the edit dialog. Nothing can be edited until a profile has loaded; a
// save sends only the fields that changed and reads the profile again when the reply is not
// the profile.
class UserProfileSettingsContent : public settings_ui::RebuiltSection
{
    Q_OBJECT
public:
    // From this width the header holds the title and "Edit Profile" on one row.
    static constexpr int kHeaderRowFrom = 520;
    explicit UserProfileSettingsContent(QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    bool hasProfile() const { return m_loaded; }
    std::optional<QString> error() const { return m_error; }
    const QJsonObject &profile() const { return m_profile; }
    profile_rules::Edits &edits() { return m_edits; }

    QCoro::Task<> load();
    // Opens "Edit Profile" (object name "editProfileDialog") from the stored profile.
    QCoro::Task<> openEditDialog();
    TilloraTitledDialog *editDialog() const { return m_dialog; }
    // Saves the edits; true when the server took them.
    QCoro::Task<bool> save();

private:
    void rebuild() override;
    void rebuildForm();
    void applyProfile(const QJsonObject &profile);

    AuthService m_service;
    QJsonObject m_profile;
    profile_rules::Edits m_edits;
    bool m_loading = true;
    bool m_loaded = false;
    bool m_saving = false;
    std::optional<QString> m_error;
    QPointer<TilloraTitledDialog> m_dialog;
    QWidget *m_formHolder = nullptr;
    bool m_emailBoxShown = false;
};

} // namespace mirvanto
