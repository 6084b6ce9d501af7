#pragma once
// Shared by the tests of the server list window: a window whose inside the
// tests may read, an application object that records the tray pictures, and
// helpers for reports and preferences.

#include "support/TestSupport.h"

#include "discovery/ServerReport.h"
#include "framework/WinApp.h"
#include "res/resource.h"
#include "settings/Preferences.h"
#include "ui/ServerListDlg.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QWidget>

#include <functional>

// The application object of the tests: the tray pictures asked for, in order,
// and a hook run at each request.
class RecordingApp : public CWinApp {
public:
    QList<UINT> icons;
    std::function<void(UINT)> onIcon;
    void SetTrayIcon(UINT iconId)
    {
        if (onIcon)
            onIcon(iconId);
        icons << iconId;
    }
};

// The tray icon's switch that a window of the tests is handed: the pictures
// go to the RecordingApp when one is the application object.
inline void RecordTrayIcon(UINT iconId)
{
    if (auto* app = dynamic_cast<RecordingApp*>(AfxGetApp()))
        app->SetTrayIcon(iconId);
}

// The window with its members in reach, and a flag telling when it is gone.
class ProbeDlg : public CServerListDlg {
public:
    explicit ProbeDlg(bool* deleted = nullptr) : CServerListDlg(RecordTrayIcon), m_deleted(deleted) {}
    ~ProbeDlg() override
    {
        if (m_deleted)
            *m_deleted = true;
    }
    using CServerListDlg::m_listServers;
    using CServerListDlg::m_pSocket;
    using CServerListDlg::m_table;
    using CServerListDlg::m_wndPopup;

    int rows() const { return m_listServers.GetItemCount(); }
    QByteArray text(int row, int column) const { return m_listServers.GetItemText(row, column); }
    // The row's fresh flag: 1 when it answered since the last sweep.
    UINT_PTR fresh(int row) const { return m_table.Answered(row) ? 1 : 0; }
    // Column 0 of every row, top down.
    QList<QByteArray> addresses() const
    {
        QList<QByteArray> all;
        for (int i = 0; i < rows(); ++i)
            all << text(i, 0);
        return all;
    }

private:
    bool* m_deleted;
};

inline ServerReport Report(const QByteArray& address, const QByteArray& serverName = "Arena",
                           const QByteArray& clients = "3", const QByteArray& maxClients = "16",
                           const QByteArray& gameType = "Free for All",
                           const QByteArray& mapName = "oa_dm1", const QByteArray& hostLabel = "")
{
    return ServerReport{address, hostLabel, gameType, clients, maxClients, mapName, serverName};
}

// Forgets every stored preference of this test program.
inline void ClearPreferences()
{
    QDir(QDir(scratchDir()).filePath(QStringLiteral("config/Vessick"))).removeRecursively();
}
