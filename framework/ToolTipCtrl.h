#pragma once
// A tool tip that shows a plain text while the pointer rests on a control.

#include "framework/core/WinTypes.h"

#include <QRect>
#include <QString>

#include <memory>

class CWnd;

class CToolTipCtrl {
public:
    CToolTipCtrl();
    ~CToolTipCtrl();

    BOOL Create(CWnd* owner);
    BOOL AddTool(CWnd* control, const QString& text, const QRect& rect, UINT toolId);
    QString GetText(UINT toolId) const;
    void DestroyWindow();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
