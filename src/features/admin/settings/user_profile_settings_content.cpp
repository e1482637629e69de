#include "features/admin/settings/user_profile_settings_content.h"

#include "core/network/api_client.h"
#include "core/network/error_message.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_roles.h"
#include "features/admin/settings/company_profile_section.h"
#include "features/admin/settings/models/settings_values.h"
#include "features/admin/settings/settings_colors.h"
#include "features/admin/settings/settings_ui.h"
#include "features/admin/settings/summary_card_parts.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_initials_avatar.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_titled_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

using settings_ui::text;

namespace {

QWidget *tile(const QString &icon, QWidget *parent, int size = 36)
{
    return settings_ui::iconTile(icon, size, size * 5 / 9, settings_ui::primary(0.1),
                                 Qt::transparent, parent);
}

QWidget *pill(const QString &icon, const QString &label, const QColor &colour, QWidget *parent)
{
    auto *p = new settings_ui::Panel(parent, 0);
    p->setObjectName(QStringLiteral("profilePill"));
    p->setProperty("label", label);
    p->setFill(module_kit::fade(colour, 0.10));
    p->setBorderColor(module_kit::fade(colour, 0.22));
    auto *row = new QHBoxLayout;
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(5);
    row->addWidget(new TilloraIcon(icon, 15, false, p));
    row->addWidget(settings_ui::coloured(label, 12, 700, colour, p));
    static_cast<QVBoxLayout *>(p->layout())->addLayout(row);
    p->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return p;
}

QWidget *detailsTable(const QList<profile_rules::DetailItem> &items, bool table, QWidget *parent)
{
    settings_ui::DetailsLook look;
    look.valueName = QStringLiteral("profileValue_");
    look.tableIcon = 17;
    look.labelWeight = 400;
    look.valueWeight = 700;
    look.labelStretch = 4;
    look.valueStretch = 5;
    look.cardIcon = 17;
    look.cardValueSize = 12;
    QWidget *box = settings_ui::detailsTable(QStringLiteral("profileDetailsTable"), items, table,
                                             look, parent);
    box->setProperty("table", table);
    return box;
}

QCoro::Task<> showDetails(QWidget *context, QString icon, QString title,
                          QList<profile_rules::DetailItem> items)
{
    TilloraTitledDialog::Options o;
    o.title = title;
    o.icon = icon;
    o.maxWidth = 620;
    o.content = new QWidget;
    auto *column = new QVBoxLayout(o.content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(detailsTable(items, false, o.content));
    auto *close = new TilloraButton(QStringLiteral("Close"));
    close->setVariant(TilloraButtonVariant::ghost);
    close->setIconName(QStringLiteral("close"));
    o.actions = {close};
    auto *dialog = new TilloraTitledDialog(context, o);
    dialog->setObjectName(QStringLiteral("profileDetailsDialog"));
    close->setOnPressed([dialog] { dialog->reject(); });
    QCoro::Task<int> showing = awaitDialog(dialog);
    co_await showing;
}

} // namespace

UserProfileSettingsContent::UserProfileSettingsContent(QWidget *parent)
    : settings_ui::RebuiltSection(QStringLiteral("userProfileSettingsContent"), {680, 760}, 980,
                                  parent)
{
    start([this] { load(); });
}

void UserProfileSettingsContent::applyProfile(const QJsonObject &profile)
{
    m_profile = profile;
    m_edits = profile_rules::Edits::of(profile);
}

QCoro::Task<> UserProfileSettingsContent::load()
{
    QPointer<UserProfileSettingsContent> self(this);
    m_loading = true;
    m_error.reset();
    rebuild();
    try {
        QCoro::Task<std::optional<QJsonObject>> reading = m_service.currentUserProfile();
        const std::optional<QJsonObject> profile = co_await reading;
        if (!self) co_return;
        if (profile) {
            applyProfile(*profile);
            m_loaded = true;
        } else {
            m_error = QStringLiteral("Your profile could not be loaded.");
        }
    } catch (...) {
        if (!self) co_return;
        m_error = failureOwnText(std::current_exception(), QStringLiteral("Network error"));
    }
    m_loading = false;
    rebuild();
}

QCoro::Task<bool> UserProfileSettingsContent::save()
{
    QPointer<UserProfileSettingsContent> self(this);
    if (m_saving || !m_loaded) co_return false;
    m_saving = true;
    m_error.reset();
    rebuild();
    rebuildForm();
    const QJsonObject body = profile_rules::changedBody(m_edits, m_profile);
    bool ok = false;
    try {
        QJsonObject reply;
        if (!body.isEmpty()) {
            QCoro::Task<QJsonObject> sending = m_service.updateCurrentUserProfile(body);
            reply = co_await sending;
            if (!self) co_return false;
        }
        if (reply.isEmpty()) {
            // No profile in the reply: read it back rather than show an empty one.
            QCoro::Task<std::optional<QJsonObject>> reading = m_service.currentUserProfile();
            const std::optional<QJsonObject> fresh = co_await reading;
            if (!self) co_return false;
            if (fresh) reply = *fresh;
        }
        if (!reply.isEmpty()) applyProfile(reply);
        ok = true;
        TilloraSnackBar bar = tilloraSnackBar(QStringLiteral("Profile updated."));
        showTilloraSnackBar(this, bar);
    } catch (...) {
        if (!self) co_return false;
        m_error = failureOwnText(std::current_exception(), QStringLiteral("Network error"));
    }
    m_saving = false;
    rebuild();
    rebuildForm();
    co_return ok;
}

QCoro::Task<> UserProfileSettingsContent::openEditDialog()
{
    QPointer<UserProfileSettingsContent> self(this);
    if (!m_loaded || m_dialog) co_return;
    m_edits = profile_rules::Edits::of(m_profile);
    m_error.reset();
    rebuild();
    TilloraTitledDialog::Options o;
    o.title = QStringLiteral("Edit Profile");
    o.icon = QStringLiteral("person");
    o.maxWidth = 620;
    o.content = new QWidget;
    auto *column = new QVBoxLayout(o.content);
    column->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(o.content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumHeight(300);
    m_formHolder = new QWidget;
    new QVBoxLayout(m_formHolder);
    m_formHolder->layout()->setContentsMargins(0, 0, 8, 0);
    scroll->setWidget(m_formHolder);
    column->addWidget(scroll);
    auto *cancel = new TilloraButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("profileCancel"));
    cancel->setVariant(TilloraButtonVariant::outline);
    cancel->setIconName(QStringLiteral("close"));
    auto *save = new TilloraButton(QStringLiteral("Save profile"));
    save->setObjectName(QStringLiteral("profileSaveButton"));
    save->setIconName(QStringLiteral("save"));
    o.actions = {cancel, save};
    auto *dialog = new TilloraTitledDialog(this, o);
    dialog->setObjectName(QStringLiteral("editProfileDialog"));
    dialog->setMaximumCardSize([](const QSize &window) {
        return QSize(std::min(620, window.width() - 40), window.height() - 48);
    });
    cancel->setOnPressed([dialog] { dialog->reject(); });
    save->setOnPressed([self, dialog] {
        if (!self) return;
        QPointer<TilloraTitledDialog> guard(dialog);
        [](QPointer<UserProfileSettingsContent> page,
           QPointer<TilloraTitledDialog> box) -> QCoro::Task<> {
            QCoro::Task<bool> saving = page->save();
            const bool ok = co_await saving;
            if (ok && box) box->accept();
        }(self, guard);
    });
    m_dialog = dialog;
    rebuildForm();
    QCoro::Task<int> showing = awaitDialog(dialog);
    co_await showing;
    if (!self) co_return;
    m_formHolder = nullptr;
    m_edits = profile_rules::Edits::of(m_profile);
}

void UserProfileSettingsContent::rebuildForm()
{
    if (!m_dialog || !m_formHolder) return;
    if (auto *save = m_dialog->findChild<TilloraButton *>(QStringLiteral("profileSaveButton")))
        save->setLoading(m_saving);
    if (auto *cancel = m_dialog->findChild<TilloraButton *>(QStringLiteral("profileCancel")))
        cancel->setEnabled(!m_saving);
    QLayout *column = m_formHolder->layout();
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    QPointer<UserProfileSettingsContent> self(this);
    auto *form = new QWidget(m_formHolder);
    auto *formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(8);
    if (m_error) {
        auto *error = settings_ui::coloured(*m_error, 13, 500, theme_role::danger, form);
        error->setObjectName(QStringLiteral("profileFormError"));
        formColumn->addWidget(error);
    }
    const bool two = m_dialog->hostSize().width() >= 680;
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    QList<QWidget *> fields;
    const auto textField = [&](const QString &label, QString profile_rules::Edits::*member,
                               const QString &name, bool hidden = false, bool code = false) {
        TilloraTextField::Options o;
        o.label = label;
        o.obscureText = hidden;
        if (code)
            o.inputValidator =
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,6}")));
        auto *f = new TilloraTextField(o, form);
        f->setObjectName(name);
        f->setText(m_edits.*member);
        QObject::connect(f, &TilloraTextField::changed, f, [self, member](const QString &v) {
            if (!self) return;
            self->m_edits.*member = v;
        });
        return f;
    };
    fields << textField(QStringLiteral("Full name"), &profile_rules::Edits::fullName,
                        QStringLiteral("profileFullName"));
    fields << textField(QStringLiteral("Username"), &profile_rules::Edits::username,
                        QStringLiteral("profileUsername"));
    auto *email = textField(QStringLiteral("Email"), &profile_rules::Edits::email,
                            QStringLiteral("profileEmail"));
    QObject::connect(email, &TilloraTextField::changed, email, [self] {
        if (!self) return;
        // The password box follows the e-mail as it is typed.
        const bool changed = profile_rules::emailChanged(self->m_edits, self->m_profile);
        if (changed != self->m_emailBoxShown)
            QTimer::singleShot(0, self, [self] {
                if (self) self->rebuildForm();
            });
    });
    fields << email;
    fields << textField(QStringLiteral("Phone"), &profile_rules::Edits::phone,
                        QStringLiteral("profilePhone"));
    const auto choice = [&](const QString &label, const QList<QPair<QString, QString>> &items,
                            QString profile_rules::Edits::*member, const QString &name) {
        auto *box = new QWidget(form);
        auto *c = new QVBoxLayout(box);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(4);
        c->addWidget(text(label, 12, 400, true, box));
        auto *combo = new QComboBox(box);
        combo->setObjectName(name);
        combo->setMinimumHeight(40);
        styleTilloraInput(combo, 14);
        for (const auto &item : items)
            combo->addItem(item.second, item.first);
        combo->setCurrentIndex(combo->findData(m_edits.*member));
        QObject::connect(combo, &QComboBox::activated, combo, [self, combo, member](int index) {
            if (self) self->m_edits.*member = combo->itemData(index).toString();
        });
        c->addWidget(combo);
        return box;
    };
    fields << choice(QStringLiteral("Gender"),
                     {{QStringLiteral("male"), QStringLiteral("Male")},
                      {QStringLiteral("female"), QStringLiteral("Female")}},
                     &profile_rules::Edits::gender, QStringLiteral("profileGender"));
    fields << choice(QStringLiteral("Dashboard mode"),
                     {{QStringLiteral("lite"), QStringLiteral("Lite")},
                      {QStringLiteral("pro"), QStringLiteral("Pro")}},
                     &profile_rules::Edits::dashboardMode, QStringLiteral("profileDashboardMode"));
    const int columns = two ? 2 : 1;
    for (int i = 0; i < fields.size(); ++i)
        grid->addWidget(fields.at(i), i / columns, i % columns);
    formColumn->addLayout(grid);
    m_emailBoxShown = profile_rules::emailChanged(m_edits, m_profile);
    if (m_emailBoxShown) {
        auto *box = new settings_ui::Panel(form, 10);
        box->setObjectName(QStringLiteral("emailChangeBox"));
        box->setFill(settings_ui::primary(0.06));
        auto *inner = static_cast<QVBoxLayout *>(box->layout());
        inner->addWidget(text(
            QStringLiteral("Confirm the email change with your password and 2FA code if enabled."),
            12, 500, false, box));
        auto *row = new QGridLayout;
        row->setHorizontalSpacing(10);
        auto *password =
            textField(QStringLiteral("Current password"), &profile_rules::Edits::password,
                      QStringLiteral("profileCurrentPassword"), true);
        password->setParent(box);
        auto *code = textField(QStringLiteral("Authenticator code"), &profile_rules::Edits::code,
                               QStringLiteral("profileCode"), false, true);
        code->setParent(box);
        row->addWidget(password, 0, 0);
        row->addWidget(code, two ? 0 : 1, two ? 1 : 0);
        inner->addLayout(row);
        formColumn->addWidget(box);
    }
    column->addWidget(form);
    static_cast<QVBoxLayout *>(column)->addStretch(1);
}

void UserProfileSettingsContent::rebuild()
{
    QVBoxLayout *column = newBody(14);
    QPointer<UserProfileSettingsContent> self(this);
    if (m_loading) {
        column->addWidget(new TilloraLoadingPanel(QString(), 300, m_body));
        return;
    }
    const int w = width() > 0 ? width() : 980;

    auto *header = new QHBoxLayout;
    header->addWidget(tile(QStringLiteral("person"), m_body, 40));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = settings_ui::coloured(QStringLiteral("My Profile"), 22, 700,
                                        settings_ui::primary(), m_body);
    title->setObjectName(QStringLiteral("sectionTitle"));
    titles->addWidget(title);
    titles->addWidget(
        text(QStringLiteral("Manage your account information and profile preferences."), 12, 400,
             true, m_body));
    header->addLayout(titles, 1);
    // Narrow, the button goes under the titles so neither is cut off.
    const bool stacked = w < kHeaderRowFrom;
    if (m_loaded) {
        auto *edit = new TilloraButton(
            QStringLiteral("Edit Profile"),
            [self] {
                if (self) self->openEditDialog();
            },
            TilloraButtonVariant::outline, QStringLiteral("edit"), m_body);
        edit->setObjectName(QStringLiteral("editUserProfile"));
        if (!stacked) header->addWidget(edit, 0, Qt::AlignVCenter);
        column->addLayout(header);
        if (stacked) column->addWidget(edit, 0, Qt::AlignLeft);
    } else {
        column->addLayout(header);
    }

    if (!m_loaded) {
        auto *failure = new TilloraLoadFailurePanel(QStringLiteral("Unable to load your profile."),
                                                    200, m_body);
        failure->setObjectName(QStringLiteral("profileLoadFailure"));
        failure->setMessage(m_error.value_or(QString()));
        failure->setOnRetry([self] {
            if (self) self->load();
        });
        column->addWidget(failure);
        return;
    }
    if (m_error) {
        auto *box = new settings_ui::Panel(m_body, 10);
        box->setObjectName(QStringLiteral("profileError"));
        const QColor red = theme_role::danger();
        box->setFill(module_kit::fade(red, 0.08));
        box->setBorderColor(red);
        auto *l = settings_ui::coloured(*m_error, 13, 500, theme_role::danger, box);
        l->setObjectName(QStringLiteral("profileErrorText"));
        box->layout()->addWidget(l);
        column->addWidget(box);
    }

    // Summary card.
    const QJsonObject &p = m_profile;
    const int score = profile_rules::score(p);
    const int missing = int(profile_rules::missing(p).size());
    const bool wide = w >= 760 + 50;
    auto *card = new settings_ui::Panel(m_body, 24);
    card->setObjectName(QStringLiteral("profileSummaryCard"));
    QWidget *scoreBlock = settings_ui::scoreColumn(QStringLiteral("Profile Score"),
                                                   new BusinessScoreRing(score, card), card);
    auto *identity = new QWidget(card);
    auto *idColumn = new QVBoxLayout(identity);
    idColumn->setContentsMargins(0, 0, 0, 0);
    auto *who = new QHBoxLayout;
    const QString image = settings_readers::absoluteMediaUrl(
        p.value(QStringLiteral("profile_image")), ApiClient::baseUrl());
    auto *avatar = new TilloraInitialsAvatar(profile_rules::initials(p), 54, image, identity);
    avatar->setObjectName(QStringLiteral("profileAvatar"));
    avatar->setProperty("initials", profile_rules::initials(p));
    who->addWidget(avatar);
    auto *names = new QVBoxLayout;
    auto *display = text(profile_rules::displayName(p), 16, 700, false, identity);
    display->setObjectName(QStringLiteral("profileDisplayName"));
    names->addWidget(display);
    names->addWidget(
        text(profile_rules::value(p.value(QStringLiteral("email"))), 12, 400, true, identity));
    who->addLayout(names, 1);
    idColumn->addLayout(who);
    auto *headline = text(profile_rules::headline(score, missing), 18, 800, false, identity);
    headline->setObjectName(QStringLiteral("profileHeadline"));
    idColumn->addWidget(headline);
    auto *remaining = text(profile_rules::remainingLine(missing), 13, 400, true, identity);
    remaining->setObjectName(QStringLiteral("profileRemaining"));
    idColumn->addWidget(remaining);
    // The pills wrap onto a second line where the card is narrow.
    auto *pillBox = new QWidget(identity);
    pillBox->setObjectName(QStringLiteral("profilePills"));
    auto *pills = new TilloraFlowLayout(pillBox, 8);
    pills->setContentsMargins(0, 0, 0, 0);
    pills->addWidget(pill(QStringLiteral("insights"), profile_rules::status(score, missing),
                          settings_ui::primary(), pillBox));
    const QString role = profile_rules::label(p.value(QStringLiteral("role")), QString());
    if (!role.isEmpty())
        pills->addWidget(
            pill(QStringLiteral("admin_panel_settings"), role, settings_ui::primary(), pillBox));
    if (profile_rules::asBool(p.value(QStringLiteral("is_email_verified"))))
        pills->addWidget(pill(QStringLiteral("verified"), QStringLiteral("Verified"),
                              theme_role::success(), pillBox));
    idColumn->addWidget(pillBox);
    settings_ui::layScoreCard(card, scoreBlock, identity, QStringLiteral("person"), 170, wide);
    column->addWidget(card);

    // Rows.
    const bool verified = profile_rules::asBool(p.value(QStringLiteral("is_email_verified")));
    const bool approved = profile_rules::asBool(p.value(QStringLiteral("is_approved")));
    const bool strong = profile_rules::asBool(p.value(QStringLiteral("two_factor_enabled"))) &&
                        profile_rules::asBool(p.value(QStringLiteral("has_security_question")));
    struct Row
    {
        const char *icon;
        QString title;
        QString subtitle;
        std::optional<QString> dot;
        QString dialogTitle;
        QList<profile_rules::DetailItem> items;
    };
    const QList<Row> rows{
        {"badge", QStringLiteral("Personal Information"),
         profile_rules::value(p.value("full_name"), QStringLiteral("Name not set")) +
             QStringLiteral(" - ") +
             profile_rules::value(p.value("username"), QStringLiteral("Username not set")),
         std::nullopt, QStringLiteral("Personal information"), profile_rules::personalItems(p)},
        {"mail", QStringLiteral("Contact Details"),
         profile_rules::value(p.value("email"), QStringLiteral("Email not set")) +
             QStringLiteral(" - ") +
             profile_rules::value(p.value("phone"), QStringLiteral("Phone not set")),
         verified ? std::optional<QString>(QStringLiteral("Verified")) : std::nullopt,
         QStringLiteral("Contact details"), profile_rules::contactItems(p)},
        {"admin_panel_settings", QStringLiteral("Account Access"),
         profile_rules::label(p.value("role"), QStringLiteral("Role not set")) +
             QStringLiteral(" - ") +
             profile_rules::value(p.value("business_name"), QStringLiteral("Business not set")) +
             QStringLiteral(" - ") +
             profile_rules::label(p.value("dashboard_mode"), QStringLiteral("Lite")) +
             QStringLiteral(" dashboard"),
         approved ? std::optional<QString>(QStringLiteral("Approved")) : std::nullopt,
         QStringLiteral("Account access"), profile_rules::accountItems(p)},
        {"security", QStringLiteral("Security Status"),
         strong ? QStringLiteral("2FA and security question are active")
                : QStringLiteral("Security setup is not complete"),
         strong ? std::optional<QString>(QStringLiteral("Strong")) : std::nullopt,
         QStringLiteral("Security status"), profile_rules::securityItems(p)}};
    int index = 0;
    for (const Row &row : rows) {
        std::function<void()> open;
        if (!m_saving) {
            const QString icon = QString::fromLatin1(row.icon);
            const QString dialogTitle = row.dialogTitle;
            const auto items = row.items;
            open = [self, icon, dialogTitle, items] {
                if (self) showDetails(self, icon, dialogTitle, items);
            };
        }
        auto *rowCard = new settings_ui::PressablePanel(open, m_body);
        rowCard->setObjectName(QStringLiteral("profileRow%1").arg(index++));
        auto *line = new QHBoxLayout;
        line->addWidget(tile(QString::fromLatin1(row.icon), rowCard));
        auto *rowTexts = new QVBoxLayout;
        rowTexts->setSpacing(2);
        rowTexts->addWidget(text(row.title, 14, 700, false, rowCard));
        auto *subtitle = text(row.subtitle, 12, 400, true, rowCard);
        subtitle->setObjectName(rowCard->objectName() + QStringLiteral("Subtitle"));
        rowTexts->addWidget(subtitle);
        line->addLayout(rowTexts, 1);
        if (row.dot)
            line->addWidget(
                settings_ui::coloured(*row.dot, 12, 600, settings_colors::rowState, rowCard));
        line->addWidget(new TilloraIcon(QStringLiteral("chevron_right"), 20, true, rowCard));
        static_cast<QVBoxLayout *>(rowCard->layout())->addLayout(line);
        column->addWidget(rowCard);
    }

    auto *details = new settings_ui::Panel(m_body, 16);
    details->setObjectName(QStringLiteral("profileDetails"));
    details->layout()->addWidget(text(QStringLiteral("Profile Details"), 14, 700, false, details));
    details->layout()->addWidget(
        detailsTable(profile_rules::personalItems(p) + profile_rules::contactItems(p) +
                         profile_rules::accountItems(p) + profile_rules::securityItems(p),
                     w >= 680 + 32, details));
    column->addWidget(details);
}

} // namespace mirvanto
