#include "Static.h"

#include "ControlProperties.h"

#include <QWidget>

CStatic::CStatic() = default;

CStatic::~CStatic() = default;

// The style travels with the control's widget, where the dialog that built it
// put it, so that it stays right whichever object is attached.
unsigned CStatic::GetStyle() const
{
    return fw::ControlStyle(GetSafeHwnd());
}

void CStatic::ModifyStyle(unsigned remove, unsigned add)
{
    QWidget* widget = GetSafeHwnd();
    if (!widget)
        return;
    fw::SetControlStyle(widget, (GetStyle() & ~remove) | add);
}
