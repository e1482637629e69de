/*
 * Asks for a server address and closes as accepted once the address has been read, allowed and
 * checked, switching to it if it differs from the current one. The widgets are made before the
 * dialog itself, because the base class takes the content and buttons in its constructor; the
 * second constructor then fills and connects them. The button and Enter in either text field all
 * lead to connectToServer(). m_checking marks a running check and blocks both a second one and
 * Cancel. A failed reading, refusal or check leaves the dialog open with the reason under the
 * fields.
 */
#include "features/auth/server_dialog.h"

#include "core/network/api_client.h"
#include "core/network/server_address.h"
#include "core/network/server_check.h"
#include "core/theme/theme_roles.h"
#include "features/auth/server_switch.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_text_field.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

TilloraTitledDialog::Options dialogOptions(QWidget *content, TilloraButton *cancel,
                                           TilloraButton *connect)
{
    TilloraTitledDialog::Options o;
    o.title = QStringLiteral("Server");
    o.icon = QStringLiteral("dns");
    o.content = content;
    o.actions = {cancel, connect};
    o.maxWidth = 460;
    return o;
}

} // namespace

// Carries the widgets from makeParts() to the constructor. These are plain pointers: the struct
// owns nothing and can be dropped once the members have been set.
struct ServerDialog::Parts
{
    QWidget *content = nullptr;
    QComboBox *scheme = nullptr;
    TilloraTextField *host = nullptr;
    TilloraTextField *port = nullptr;
    TilloraLabel *error = nullptr;
    TilloraButton *cancel = nullptr;
    TilloraButton *connect = nullptr;
};

// Runs before the dialog exists, so nothing here may use its members. That is why the content has
// no parent yet and the two buttons get empty callbacks, which the constructor replaces.
ServerDialog::Parts ServerDialog::makeParts()
{
    Parts parts;

    auto *content = parts.content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *intro =
        new TilloraLabel(QStringLiteral("The server of your business. Mirvanto signs out of the "
                                        "current one when you change it."),
                         tilloraTextStyle(13, 400), TilloraLabel::onSurfaceVariant(), content);
    intro->setWordWrap(true);
    column->addWidget(intro);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    parts.scheme = new QComboBox(content);
    parts.scheme->setObjectName(QStringLiteral("serverSchemeChoice"));
    parts.scheme->addItem(QStringLiteral("https"));
    parts.scheme->addItem(QStringLiteral("http"));
    parts.scheme->setMinimumHeight(44);
    parts.scheme->setAccessibleName(QStringLiteral("Scheme"));
    styleTilloraInput(parts.scheme, 14);
    row->addWidget(parts.scheme, 0, Qt::AlignBottom);

    TilloraTextField::Options host;
    host.label = QStringLiteral("Host");
    host.hint = QStringLiteral("pos.example.com");
    // Refuses only a blank host. Whether the text forms a usable address is decided in
    // connectToServer().
    host.validator = [](const QString &text) -> std::optional<QString> {
        if (text.trimmed().isEmpty()) return QStringLiteral("Enter the host name");
        return std::nullopt;
    };
    parts.host = new TilloraTextField(host, content);
    parts.host->setObjectName(QStringLiteral("serverHostField"));
    row->addWidget(parts.host, 1);

    TilloraTextField::Options port;
    port.label = QStringLiteral("Port");
    port.hint = QStringLiteral("443");
    // Limits typing to the valid port numbers. The field may still be left empty, which
    // connectToServer() passes on as 0.
    port.inputValidator = new QIntValidator(1, 65535);
    parts.port = new TilloraTextField(port, content);
    parts.port->setObjectName(QStringLiteral("serverPortField"));
    parts.port->setFixedWidth(96);
    row->addWidget(parts.port);
    column->addLayout(row);

    if (ServerAddress::insecureAllowed()) {
        auto *note = new TilloraLabel(
            QStringLiteral("Started with --allow-insecure-server: plain http:// is "
                           "accepted for any server, and passwords then travel "
                           "unencrypted."),
            tilloraTextStyle(12, 500), &theme_role::danger, content);
        note->setObjectName(QStringLiteral("serverInsecureNote"));
        note->setWordWrap(true);
        column->addWidget(note);
    }
    parts.error =
        new TilloraLabel(QString(), tilloraTextStyle(12, 500), &theme_role::danger, content);
    parts.error->setObjectName(QStringLiteral("serverDialogError"));
    parts.error->setWordWrap(true);
    parts.error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    parts.error->hide();
    column->addWidget(parts.error);

    parts.cancel = new TilloraButton(
        QStringLiteral("Cancel"), [] {}, TilloraButtonVariant::outline);
    parts.cancel->setObjectName(QStringLiteral("serverDialogCancel"));
    parts.connect = new TilloraButton(
        QStringLiteral("Connect"), [] {}, TilloraButtonVariant::primary, QStringLiteral("link"));
    parts.connect->setObjectName(QStringLiteral("serverDialogConnect"));
    return parts;
}

// Delegates so that makeParts() runs once and the same widgets reach both the base class and the
// members.
ServerDialog::ServerDialog(QWidget *context)
    : ServerDialog(context, makeParts())
{}

ServerDialog::ServerDialog(QWidget *context, const Parts &parts)
    : TilloraTitledDialog(context, dialogOptions(parts.content, parts.cancel, parts.connect))
    , m_scheme(parts.scheme)
    , m_host(parts.host)
    , m_port(parts.port)
    , m_error(parts.error)
    , m_connect(parts.connect)
    , m_cancel(parts.cancel)
{
    setObjectName(QStringLiteral("serverDialog"));
    // The card grows with the failure text under the fields.
    setFollowContent(true);
    const QUrl now(ApiClient::serverAddress());
    // Anything other than http selects https, including an address without a readable scheme.
    m_scheme->setCurrentText(now.scheme() == QStringLiteral("http") ? QStringLiteral("http")
                                                                    : QStringLiteral("https"));
    m_host->setText(now.host());
    // QUrl::port() gives -1 when the address names no port; the field then stays empty and shows
    // its hint. An address with port 8443 fills in "8443".
    if (now.port() > 0) m_port->setText(QString::number(now.port()));
    m_cancel->setOnPressed([this] {
        if (!m_checking) reject();
    });
    m_connect->setOnPressed([this] { connectToServer(); });
    connect(m_host, &TilloraTextField::submitted, this, [this] { connectToServer(); });
    connect(m_port, &TilloraTextField::submitted, this, [this] { connectToServer(); });
    QTimer::singleShot(0, m_host, [this] { m_host->setFocus(); });
}

QString ServerDialog::errorText() const
{
    // isVisibleTo() ignores whether the dialog itself is on screen, so the text can be read before
    // it is shown.
    return m_error->isVisibleTo(this) ? m_error->plainText() : QString();
}

// An empty text hides the label, so the same call both reports and clears a failure.
void ServerDialog::setError(const QString &text)
{
    m_error->setPlainText(text);
    m_error->setVisible(!text.isEmpty());
}

// Locks the inputs together with the buttons, so the fields keep showing the address that is being
// checked. Each way out of connectToServer() after locking must unlock again while the dialog
// exists.
void ServerDialog::setChecking(bool checking)
{
    m_checking = checking;
    setBusy(checking);
    m_connect->setLoading(checking);
    m_connect->setEnabled(!checking);
    m_cancel->setEnabled(!checking);
    m_scheme->setEnabled(!checking);
    m_host->setEnabled(!checking);
    m_port->setEnabled(!checking);
}

QCoro::Task<> ServerDialog::connectToServer()
{
    // Enter in a field can call this while a check is running, so the flag is tested here as well
    // as on the button.
    if (m_checking || !m_host->validate()) co_return;
    const QString portText = m_port->text().trimmed();
    QString error;
    // A host typed as an address ("https://pos.example.com:8443") is read whole.
    std::optional<QString> address;
    // In that case the scheme choice and the port field are ignored, even if they are filled in.
    if (m_host->text().contains(QStringLiteral("://")))
        address = ServerAddress::normalize(m_host->text(), &error);
    else
        address = ServerAddress::fromParts(m_scheme->currentText(), m_host->text(),
                                           portText.isEmpty() ? 0 : portText.toInt(), &error);
    if (!address) {
        setError(error);
        co_return;
    }
    // Applied before any network call, so a refused address is not contacted.
    if (const auto refusal = ServerAddress::refusal(*address, ServerAddress::insecureAllowed())) {
        setError(*refusal);
        co_return;
    }
    // Removes the message of an earlier attempt before the wait starts.
    setError(QString());
    setChecking(true);
    QPointer self(this);
    const auto problem = co_await ServerCheck::problem(*address);
    if (!self) co_return;
    if (problem) {
        // Unlocks first, so the user can correct the address and try again.
        setChecking(false);
        setError(*problem);
        co_return;
    }
    // Compared with the normalized current address, so spelling differences there do not count.
    // Entering the current server again just closes the dialog, without a switch.
    if (*address != ServerAddress::normalize(ApiClient::serverAddress()).value_or(QString()))
        co_await ServerSwitch::switchTo(*address);
    // The switch is a second wait during which the dialog may be destroyed, so the pointer is
    // tested again.
    if (!self) co_return;
    setChecking(false);
    // LoginScreen::changeServer() waits for this result, then clears its banner and shows the
    // address anew.
    accept();
}

} // namespace mirvanto
