#pragma once
// The program's resources as the framework reads them: strings, dialog
// templates, icons and sounds by id. The framework has none of its own; the
// program registers its lookups (SetProgramResources) before it makes a
// window. A lookup that is not registered finds nothing.

#include "DialogTemplate.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <initializer_list>

class QIcon;

namespace fw {

// An icon's pictures by its id.
using IconPicturesLookup = QIcon (*)(int id);

struct ProgramResources {
    QByteArray (*string)(unsigned id) = nullptr;
    QByteArray (*formatString)(unsigned id, std::initializer_list<QByteArray> args) = nullptr;
    const DialogTemplate* (*dialogTemplate)(int id) = nullptr;
    QStringList (*iconFiles)(int id) = nullptr;
    QByteArray (*sound)(int id) = nullptr;
    // An icon's pictures as the desktop shows them (in the tray, on the
    // windows, in notifications); only the graphical part of the framework
    // asks for them.
    IconPicturesLookup iconPictures = nullptr;
    // An icon's name in the desktop's icon theme; empty where it has none.
    QString (*iconName)(int id) = nullptr;
    // The icon that stands for the program itself (on its windows, in task
    // bars and window switchers, beside its notifications).
    int programIcon = 0;
    // The string that names the program to the user: the sender of its
    // notifications, and of its lines on standard error.
    unsigned programName = 0;
    // The name of the program's desktop entry without ".desktop": the
    // desktop matches windows to the entry by it.
    const char* desktopEntry = nullptr;
    // The string that tells, on standard error, that no tray appeared: a
    // format whose one "%s" is the seconds waited.
    unsigned noTrayHint = 0;
};

void SetProgramResources(const ProgramResources& resources);

// A string of the string table; empty when there is none.
QByteArray ResourceString(unsigned id);
// A string with its "%s" placeholders filled in order.
QByteArray ResourceFormatted(unsigned id, std::initializer_list<QByteArray> args);
// A dialog template; null when there is none.
const DialogTemplate* ResourceDialogTemplate(int id);
// Every image file of an icon, the .ico first; empty when there is none.
QStringList ResourceIconFiles(int id);
// The bytes of a WAVE sound; empty when there is none.
QByteArray ResourceSound(int id);
// The registered lookup of icons' pictures; null when there is none.
IconPicturesLookup ResourceIconPictures();
// An icon's theme name; empty when there is none.
QString ResourceIconName(int id);
// The program's own icon's id; 0 when the program names none.
int ProgramIcon();
// The program's name as the user reads it; empty when it has none.
QString ProgramName();
// The program's desktop entry's name; empty when it has none.
QString DesktopEntryName();
// The no-tray line's string id; 0 when the program has none.
unsigned NoTrayHintString();

} // namespace fw
