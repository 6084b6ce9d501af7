#include "DesktopNotifier.h"

#include "SystemDesktop.h"
#include "framework/core/ProgramResources.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QVariantMap>

#include <cstdio>

namespace {

const QString SERVICE = QStringLiteral("org.freedesktop.Notifications");
const QString PATH = QStringLiteral("/org/freedesktop/Notifications");
const QString INTERFACE = QStringLiteral("org.freedesktop.Notifications");
// As long as the pop-up stays on screen.
constexpr int EXPIRE_MS = 5000;
// A service that has not answered by then is taken as gone.
constexpr int REPLY_WAIT_MS = 5000;
constexpr int ICON_PIXELS = 48;

// The "image-data" hint: (iiibiiay) width, height, row stride, alpha, bits
// per sample, channels, RGBA bytes.
struct NotificationImage {
    QImage image;
};

} // namespace

Q_DECLARE_METATYPE(NotificationImage)

namespace {

QDBusArgument& operator<<(QDBusArgument& argument, const NotificationImage& value)
{
    const QImage image = value.image.convertToFormat(QImage::Format_RGBA8888);
    argument.beginStructure();
    argument << image.width() << image.height() << int(image.bytesPerLine()) << true << 8 << 4
             << QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, NotificationImage&)
{
    return argument;  // never read back
}

} // namespace

namespace fw {

namespace {

// Whether a reply came from the service: an error the bus gives in its
// place (the service could not be started, has no owner) comes from the bus
// itself, and one made here (no answer in time, no bus) from no one.
bool AnsweredByTheService(const QDBusMessage& reply)
{
    const QString sender = reply.service();
    return !sender.isEmpty() && sender != QLatin1String("org.freedesktop.DBus");
}

// The name the program registered for the user to read, or else the one it
// runs under.
QString SenderName()
{
    const QString name = ProgramName();
    return name.isEmpty() ? QCoreApplication::applicationName() : name;
}

} // namespace

bool IsWaylandSession()
{
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool DesktopNotifier::announce(const QString& text, HICON icon,
                               std::function<void(const QString&)> notTaken)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (!m_ownerWatcher) {
        // Watched before it is asked, so that no change of owner falls
        // between the two. A call to the bus takes a round trip; a burst of
        // announcements would wait for one each.
        m_ownerWatcher = new QDBusServiceWatcher(
            SERVICE, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_ownerWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString&, const QString&, const QString& owner) { setOwner(owner); });
        setOwner(bus.interface()->serviceOwner(SERVICE).value());
    }
    // A service that did not take the last announcement (one the bus could
    // not start, say) is not asked again until it is seen on the bus.
    if (m_refused)
        return false;
    // With no owner, the bus may still start the service for the call.
    if (m_owner.isEmpty() && !bus.interface()->activatableServiceNames().value().contains(SERVICE))
        return false;
    m_pending = text;
    m_icon = icon;
    m_notTaken = std::move(notTaken);
    if (!m_waiting)
        sendPending();
    return true;
}

void DesktopNotifier::setOwner(const QString& owner)
{
    if (owner == m_owner)
        return;
    m_owner = owner;
    m_shownId = 0;
    m_markup.reset();
    if (!owner.isEmpty())
        m_refused = false;
}

void DesktopNotifier::notTaken(const QString& text, const QString& sentTo, const QString& why)
{
    std::fprintf(stderr,
                 "%s: the notification service did not take the announcement (%s); "
                 "the pop-up shows it\n",
                 qPrintable(SenderName()), qPrintable(why));
    m_shownId = 0;
    m_markup.reset();
    // An owner that came after the call went out is a service to ask again.
    if (m_owner.isEmpty() || m_owner == sentTo)
        m_refused = true;
    const QString shown = m_pending.value_or(text);
    m_pending.reset();
    if (m_notTaken)
        m_notTaken(shown);
}

void DesktopNotifier::sendPending()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString sentTo = m_owner;
    if (!m_markup) {
        // Whether "<" in a body is read as markup is the service's choice.
        m_waiting = true;
        auto* watcher = new QDBusPendingCallWatcher(
            bus.asyncCall(QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE,
                                                         QStringLiteral("GetCapabilities")),
                          REPLY_WAIT_MS),
            this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, sentTo] {
            watcher->deleteLater();
            const QDBusPendingReply<QStringList> reply = *watcher;
            m_waiting = false;
            // An error from the service itself (it has no such call) still
            // leaves a service to notify; one from the bus (the service
            // could not be started) or from no one (no answer in time) does
            // not.
            if (reply.isError() && !AnsweredByTheService(reply.reply())) {
                if (m_pending)
                    notTaken(*m_pending, sentTo, reply.error().message());
                return;
            }
            // Escaped text read as plain shows the escapes; plain text read
            // as markup could hide or restyle part of a server's name: where
            // the service does not say, escape.
            m_markup = reply.isError() || reply.value().contains(QStringLiteral("body-markup"));
            if (m_pending)
                sendPending();
        });
        return;
    }

    const QString text = *m_pending;
    m_pending.reset();
    static const QMetaType imageType = qDBusRegisterMetaType<NotificationImage>();
    Q_UNUSED(imageType);
    QVariantMap hints;
    // The program plays its own sound.
    hints.insert(QStringLiteral("suppress-sound"), true);
    // The service finds the program's entry (its name, its icon, the user's
    // settings for its notifications) by the entry's name, the one the
    // program's windows carry.
    const QString entry = QGuiApplication::desktopFileName();
    if (!entry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), entry);
    const QImage icon = IconPictures(m_icon).pixmap(ICON_PIXELS).toImage();
    if (!icon.isNull())
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(NotificationImage{icon}));

    QDBusMessage call =
        QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, QStringLiteral("Notify"));
    // Sent by the program and headed with its name, with its own icon by
    // its name in the desktop's icon theme.
    const QString name = SenderName();
    call << name << m_shownId << ResourceIconName(ProgramIcon()) << name
         << (*m_markup ? text.toHtmlEscaped() : text)
         << QStringList() << hints << EXPIRE_MS;
    m_waiting = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, REPLY_WAIT_MS), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, text, sentTo] {
        watcher->deleteLater();
        const QDBusPendingReply<quint32> reply = *watcher;
        m_waiting = false;
        if (reply.isError()) {
            notTaken(text, sentTo, reply.error().message());
            return;
        }
        m_shownId = reply.value();
        // A newer text that came meanwhile replaces this one.
        if (m_pending)
            sendPending();
    });
}

} // namespace fw
