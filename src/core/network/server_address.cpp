#include "core/network/server_address.h"

#include <QStringList>
#include <QUrl>

#ifndef MIRVANTO_SERVER_URL
// Used when the build defines no address; as it is loopback, its plain http passes refusal().
#define MIRVANTO_SERVER_URL "http://127.0.0.1:8765"
#endif

namespace mirvanto {

const QString ServerAddress::kChosenKey = QStringLiteral("server_address");
const QString ServerAddress::kDataServerKey = QStringLiteral("server_address_of_data");

namespace {

struct RunOptions
{
    ServerAddress::Source source = ServerAddress::Source::Build;
    bool allowInsecure = false;
};

// Holds Build and false until setRunOptions() is called. There is no lock, so set it before other
// threads read it.
RunOptions &runOptions()
{
    static RunOptions options;
    return options;
}

bool given(const std::optional<QString> &text)
{
    return text && !text->trimmed().isEmpty();
}

bool isLoopbackIpv4(const QString &host)
{
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4) return false;
    for (const QString &part : parts) {
        bool ok = false;
        const int n = part.toInt(&ok);
        if (!ok || part.isEmpty() || part.size() > 3 || n < 0 || n > 255) return false;
    }
    return parts.first().toInt() == 127;
}

} // namespace

ServerAddress::Choice ServerAddress::resolve(const std::optional<QString> &commandLine,
                                             const std::optional<QString> &environment,
                                             const std::optional<QString> &chosen,
                                             const QString &build)
{
    if (given(commandLine)) return {commandLine->trimmed(), Source::CommandLine};
    if (given(environment)) return {environment->trimmed(), Source::Environment};
    if (given(chosen)) return {chosen->trimmed(), Source::Chosen};
    return {build.trimmed(), Source::Build};
}

std::optional<QString> ServerAddress::normalize(const QString &text, QString *error)
{
    const auto fail = [error](const QString &why) -> std::optional<QString> {
        if (error) *error = why;
        return std::nullopt;
    };
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return fail(QStringLiteral("Enter the server's address."));
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || scheme.isEmpty())
        return fail(QStringLiteral("\"%1\" is not a server address: write it as "
                                   "https://host or https://host:port.")
                        .arg(trimmed));
    // "localhost:8000" ends here: without "//" the part before the colon is read as the scheme.
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))
        return fail(QStringLiteral("The server's address must start with https:// (or http:// "
                                   "for this computer)."));
    const QString host = url.host().toLower();
    if (host.isEmpty()) return fail(QStringLiteral("The server's address has no host name."));
    if (!url.userInfo().isEmpty())
        return fail(QStringLiteral("The server's address must not hold a user name or password."));
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (!(path.isEmpty() || path == QStringLiteral("/api")) || url.hasQuery() || url.hasFragment())
        return fail(QStringLiteral("The server's address is its scheme, host and port only "
                                   "(such as https://pos.example.com:8443)."));
    return fromParts(scheme, host, url.port(0), error);
}

std::optional<QString> ServerAddress::fromParts(const QString &scheme, const QString &host,
                                                int port, QString *error)
{
    const QString s = scheme.trimmed().toLower();
    const QString h = host.trimmed().toLower();
    if (s != QStringLiteral("http") && s != QStringLiteral("https")) {
        if (error) *error = QStringLiteral("Choose https or http.");
        return std::nullopt;
    }
    // 0 means that no port was given, and passes.
    if (port < 0 || port > 65535) {
        if (error) *error = QStringLiteral("The port is a number from 1 to 65535.");
        return std::nullopt;
    }
    QUrl url;
    url.setScheme(s);
    url.setHost(h, QUrl::StrictMode);
    if (h.isEmpty() || !url.isValid() || url.host().isEmpty()) {
        if (error) *error = QStringLiteral("\"%1\" is not a host name.").arg(host.trimmed());
        return std::nullopt;
    }
    const bool schemePort = (s == QStringLiteral("http") && port == 80) ||
                            (s == QStringLiteral("https") && port == 443);
    if (port > 0 && !schemePort) url.setPort(port);
    return url.toString(QUrl::FullyEncoded);
}

bool ServerAddress::isLoopbackHost(const QString &host)
{
    QString h = host.trimmed().toLower();
    // Brackets and a closing dot are removed so that "[::1]" and "localhost." match too. The dot
    // in ".localhost" matters: "pos.localhost" is this computer, "mylocalhost" is not.
    if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']'))) h = h.mid(1, h.size() - 2);
    if (h.endsWith(QLatin1Char('.'))) h.chop(1);
    return h == QStringLiteral("localhost") || h.endsWith(QStringLiteral(".localhost")) ||
           h == QStringLiteral("::1") || isLoopbackIpv4(h);
}

std::optional<QString> ServerAddress::refusal(const QString &address, bool allowInsecure)
{
    QString error;
    const auto normal = normalize(address, &error);
    if (!normal) return error;
    const QUrl url(*normal);
    if (url.scheme() == QStringLiteral("https") || allowInsecure || isLoopbackHost(url.host()))
        return std::nullopt;
    return QStringLiteral("%1 is not safe: plain http:// sends passwords and data unencrypted, "
                          "so it is used for this computer only. Use https://, or start "
                          "Mirvanto with --allow-insecure-server.")
        .arg(*normal);
}

QString ServerAddress::buildAddress()
{
    return QStringLiteral(MIRVANTO_SERVER_URL);
}

std::optional<QString> ServerAddress::environmentAddress()
{
    const QString value = qEnvironmentVariable("MIRVANTO_SERVER_URL").trimmed();
    // A variable that is set but blank counts as not set, as in resolve().
    if (value.isEmpty()) return std::nullopt;
    return value;
}

void ServerAddress::setRunOptions(Source source, bool allowInsecure)
{
    runOptions() = RunOptions{source, allowInsecure};
}

ServerAddress::Source ServerAddress::runSource()
{
    return runOptions().source;
}

bool ServerAddress::insecureAllowed()
{
    return runOptions().allowInsecure;
}

QString ServerAddress::describe(Source source)
{
    switch (source) {
    case Source::CommandLine:
        return QStringLiteral("given with --server");
    case Source::Environment:
        return QStringLiteral("given by MIRVANTO_SERVER_URL");
    case Source::Chosen:
        return QStringLiteral("chosen on this computer");
    // Leaves the text to the last line, which a value outside the enum reaches too.
    case Source::Build:
        break;
    }
    return QStringLiteral("this build's default");
}

} // namespace mirvanto
