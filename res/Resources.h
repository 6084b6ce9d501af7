#pragma once
// The program's resources by id. All are compiled into the executable.

#include "framework/core/DialogTemplate.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <initializer_list>

class QIcon;

// A string of the string table; empty when there is none with that id.
QByteArray LoadResourceString(unsigned id);

// LoadResourceString of a format with "%s" placeholders filled in order. The
// arguments are inserted as they are: nothing in them is ever read as a
// placeholder. A placeholder without an argument becomes empty.
QByteArray FormatResourceString(unsigned id, std::initializer_list<QByteArray> args);

// A dialog template; null when there is none with that id.
const DialogTemplate* FindDialogTemplate(int id);

// The Qt resource path of an icon (an .ico file with 32x32 and 16x16
// images); empty when there is none with that id.
QString IconResourcePath(int id);

// The sizes an icon is drawn at besides the 32x32 and 16x16 of its .ico file,
// for trays that show icons at those sizes (or at twice 12, 16, 24 and 32).
inline constexpr int ICON_EXTRA_SIZES[] = {22, 24, 48, 64};

// Every image of an icon: the .ico file first, then one PNG file per size of
// ICON_EXTRA_SIZES; empty when there is no icon with that id.
QStringList IconResourceFiles(int id);

// The name under which the installed program's icon theme files hold an
// icon's pictures (data/icons/hicolor); empty when there is no icon with that
// id.
QString IconThemeName(int id);

// The bytes of a WAVE resource; empty when there is none with that id.
QByteArray LoadSoundResource(int id);

// Gives the framework these resources (fw::SetProgramResources); done once
// at start, before the first window. The pictures of the icons are the
// caller's (app/TrayIconImages.h): without widgets, none (for the tools and
// tests that show none).
void RegisterProgramResources(QIcon (*iconPictures)(int id) = nullptr);

// The product's home page, the text of the main window's link label: the web
// address the build was given, or else the user's guide installed with the
// program, as a file:// address of its place beside the program file.
const char* HomePageAddress();
// The same for a given web address (none: null or empty) and program file.
QByteArray HomePageAddressFor(const char* webAddress, const QString& programFile);

// The version number, as the build sets it.
extern const char* const BRIGHTMERE_VERSION_TEXT;
