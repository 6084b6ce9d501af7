#pragma once
// A static text control of a dialog, once attached.

#include "Wnd.h"

class CStatic : public CWnd {
public:
    CStatic();
    ~CStatic() override;

    // The control's style bits (ds:: flags of framework/core/DialogTemplate.h).
    unsigned GetStyle() const;
    void ModifyStyle(unsigned remove, unsigned add);
};
