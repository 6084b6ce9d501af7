#pragma once
// Dialog templates as data: what CDialog builds its widgets from.
// Rectangles are in dialog units of the template's font.

#include <span>

enum class ControlKind { PushButton, CheckBox, Edit, Static, ListView };

// Style bits of controls and dialogs (our own values).
namespace ds {
constexpr unsigned VISIBLE       = 1u << 0;
constexpr unsigned TABSTOP       = 1u << 1;
constexpr unsigned GROUP         = 1u << 2;
constexpr unsigned BORDER        = 1u << 3;
constexpr unsigned DEFPUSHBUTTON = 1u << 4;   // push button: the Enter key presses it
constexpr unsigned AUTOCHECKBOX  = 1u << 5;   // check box toggles itself
constexpr unsigned NUMBER        = 1u << 6;   // edit: digits only
constexpr unsigned AUTOHSCROLL   = 1u << 7;   // edit: scrolls horizontally
constexpr unsigned REPORT        = 1u << 8;   // list view: report view
constexpr unsigned SINGLESEL     = 1u << 9;   // list view: one row selected at most
constexpr unsigned SS_LEFT       = 0;         // static: left-aligned (no bit)
constexpr unsigned SS_CENTER     = 1u << 10;  // static: centred
constexpr unsigned SS_RIGHT      = 1u << 11;  // static: right-aligned
constexpr unsigned SS_CENTERIMAGE = 1u << 12; // static: centred vertically
constexpr unsigned SS_NOTIFY     = 1u << 13;  // static: reports clicks

// Dialog window styles.
constexpr unsigned POPUP         = 1u << 16;
constexpr unsigned CAPTION       = 1u << 17;
constexpr unsigned SYSMENU       = 1u << 18;
constexpr unsigned MODALFRAME    = 1u << 19;
constexpr unsigned EX_APPWINDOW  = 1u << 20;  // a task-bar button while visible
} // namespace ds

struct ControlTemplate {
    int id;
    ControlKind kind;
    const char* className;  // the control's class as the template names it
    const char* text;
    int x, y, cx, cy;
    unsigned style;
};

struct DialogTemplate {
    int id;
    const char* title;
    int x, y, cx, cy;
    const char* fontName;
    int pointSize;
    unsigned style;
    std::span<const ControlTemplate> controls;  // in template (and Tab) order
};
