/*
 * Keeps one process-wide copy of the program's lookup functions and ids, and answers each query
 * from it, with an empty, null or zero result where the field is unset.
 */
#include "framework/core/ProgramResources.h"

namespace fw {

namespace {
ProgramResources registered;
} // namespace

void SetProgramResources(const ProgramResources& resources)
{
    // Replaces the whole set, so a field left unset here clears an earlier one; desktopEntry is
    // copied as a pointer, so its text must stay alive.
    registered = resources;
}

QByteArray ResourceString(unsigned id)
{
    return registered.string ? registered.string(id) : QByteArray();
}

QByteArray ResourceFormatted(unsigned id, std::initializer_list<QByteArray> args)
{
    return registered.formatString ? registered.formatString(id, args) : QByteArray();
}

const DialogTemplate* ResourceDialogTemplate(int id)
{
    return registered.dialogTemplate ? registered.dialogTemplate(id) : nullptr;
}

QStringList ResourceIconFiles(int id)
{
    return registered.iconFiles ? registered.iconFiles(id) : QStringList();
}

QByteArray ResourceSound(int id)
{
    return registered.sound ? registered.sound(id) : QByteArray();
}

IconPicturesLookup ResourceIconPictures()
{
    // Handed out uncalled, so QIcon can stay an incomplete type here; the caller checks for null.
    return registered.iconPictures;
}

QString ResourceIconName(int id)
{
    return registered.iconName ? registered.iconName(id) : QString();
}

int ProgramIcon()
{
    return registered.programIcon;
}

QString ProgramName()
{
    // Id 0 means no name and is never looked up.
    return registered.programName ? QString::fromUtf8(ResourceString(registered.programName)) : QString();
}

QString DesktopEntryName()
{
    return registered.desktopEntry ? QString::fromLatin1(registered.desktopEntry) : QString();
}

unsigned NoTrayHintString()
{
    return registered.noTrayHint;
}

} // namespace fw
