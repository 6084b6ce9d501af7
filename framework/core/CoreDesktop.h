#pragma once
// The desktop of a command-line tool: real reverse lookups (HostResolver) and
// real program starts; nothing graphical. Message boxes become one line on
// standard error.

#include "framework/core/Desktop.h"

namespace fw {

class CoreDesktop : public Desktop {
public:
    bool startSocketLayer() override { return true; }
    void messageBox(const QString& text, const QString& caption) override;
    bool trayAdd(UINT, HICON, const QByteArray&, TrayCallback) override { return false; }
    bool trayChange(HICON) override { return false; }
    void trayRemove() override {}
    void playSound(int) override {}
    int startProgram(const QString& program, const QStringList& arguments,
                     const QString& workingDirectory) override;
    void openAddress(const QString& address, OpenCallback done) override;
    quint32 startReverseLookup(const QByteArray& address, LookupCallback done) override;
    void cancelReverseLookup(quint32 handle) override;
    bool pointerPosition(QPoint*) override { return false; }
    void beep() override {}
};

} // namespace fw
