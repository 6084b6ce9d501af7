#pragma once
// Announcements through the desktop's notification service
// (org.freedesktop.Notifications on the session bus), for sessions where a
// window can neither be placed nor follow the pointer (Wayland).

#include "framework/core/WinTypes.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QDBusServiceWatcher;

namespace fw {

// Whether the session is a Wayland one (XDG_SESSION_TYPE or WAYLAND_DISPLAY),
// whatever platform Qt itself talks to: through XWayland the pointer is
// known only over X windows.
bool IsWaylandSession();

class DesktopNotifier : public QObject {
public:
    // Hands the plain-text announcement to the service, in place of the one
    // it shows for us now, if any: a burst of announcements fills one
    // notification. False, and nothing sent, when no service is on the bus
    // (nor can be started by it), and when the service did not take an
    // announcement and no owner of its name has come onto the bus since.
    // An announcement the service does not take after all (its start
    // failed, or it answered with an error) goes to notTaken, the newest of
    // those waiting to be sent in its place.
    bool announce(const QString& text, HICON icon, std::function<void(const QString&)> notTaken);

private:
    void sendPending();
    // Who owns the service name now: another owner (or none) has its own
    // notifications and its own ways.
    void setOwner(const QString& owner);
    // The service did not take `text`: it and what waits go to the caller
    // instead, and the service is left alone until an owner comes.
    void notTaken(const QString& text, const QString& sentTo, const QString& why);

    // Follows the service's owner from the bus's own notices, so that an
    // announcement needs no call to the bus to learn it.
    QDBusServiceWatcher* m_ownerWatcher = nullptr;
    QString m_owner;                   // the service's unique name on the bus
    quint32 m_shownId = 0;             // the service's id of our notification
    bool m_waiting = false;            // for the service's reply
    std::optional<bool> m_markup;      // whether the service reads markup in the body
    std::optional<QString> m_pending;  // the newest text not yet sent
    HICON m_icon = 0;                  // its picture
    std::function<void(const QString&)> m_notTaken;  // of the newest announcement
    // The service did not take an announcement, and no owner of its name
    // has come onto the bus since: it is not asked again until one does.
    bool m_refused = false;
};

} // namespace fw
