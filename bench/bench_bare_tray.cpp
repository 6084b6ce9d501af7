// The baseline of bench_idle.sh: a bare Qt program that shows one tray icon
// (the program's own picture) and nothing else, on the same event loop and
// platform as the real program.

#include "res/Resources.h"
#include "res/resource.h"

#include <QApplication>
#include <QIcon>
#include <QSystemTrayIcon>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QSystemTrayIcon icon(QIcon(IconResourcePath(IDI_NOSERVERS)));
    icon.setToolTip(QStringLiteral("bare"));
    icon.show();
    return QApplication::exec();
}
