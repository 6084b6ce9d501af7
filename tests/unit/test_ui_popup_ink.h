#pragma once
// Shared by the tests of the pop-up: where its painted text lies, read from
// its pixels.

#include "ui/NotifyPopupWnd.h"

#include <QFontMetricsF>
#include <QImage>
#include <QList>

#include <utility>

// The pop-up's text as it lays it out in its text area: its window's text,
// from the desktop's font.
inline PopupText TextAreaLayout(CNotifyPopupWnd& popup)
{
    const QSize area(POPUP_WIDTH - 2 * POPUP_TEXT_INSET, POPUP_HEIGHT - 2 * POPUP_TEXT_INSET);
    return LayOutPopupText(popup.GetWindowText(), CNotifyPopupWnd::DesktopFont(), area);
}

// The rows of the pop-up's text area that hold ink, as bands of rows
// (first, last) top down.
inline QList<std::pair<int, int>> InkBands(const QImage& popup)
{
    QList<std::pair<int, int>> bands;
    for (int y = POPUP_TEXT_INSET; y < POPUP_HEIGHT - POPUP_TEXT_INSET; ++y) {
        bool ink = false;
        for (int x = POPUP_TEXT_INSET; x < POPUP_WIDTH - POPUP_TEXT_INSET && !ink; ++x)
            ink = qGray(popup.pixel(x, y)) < 100;
        if (!ink)
            continue;
        if (!bands.isEmpty() && bands.last().second == y - 1)
            bands.last().second = y;
        else
            bands.append({y, y});
    }
    return bands;
}

// Empty when the ink is where the laid-out text puts it: every line has ink
// inside its own box, and there is none outside the boxes of the lines (an
// underscore may stand apart from its line, inside the box). Otherwise what
// is wrong.
inline QString InkMatchesLines(const QImage& popup, const PopupText& shown)
{
    const auto bands = InkBands(popup);
    const qreal height = QFontMetricsF(shown.font).height();
    const auto boxTop = [&](qsizetype i) { return int(POPUP_TEXT_INSET + shown.tops[i]); };
    const auto boxBottom = [&](qsizetype i) { return int(POPUP_TEXT_INSET + shown.tops[i] + height); };
    for (qsizetype i = 0; i < shown.lines.size(); ++i) {
        bool inked = false;
        for (const auto& [first, last] : bands)
            inked |= first >= boxTop(i) && last <= boxBottom(i);
        if (!inked)
            return QStringLiteral("no ink for line %1 (\"%2\")").arg(i).arg(shown.lines[i]);
    }
    for (const auto& [first, last] : bands) {
        bool inLine = false;
        for (qsizetype i = 0; i < shown.lines.size(); ++i)
            inLine |= first >= boxTop(i) && last <= boxBottom(i);
        if (!inLine)
            return QStringLiteral("ink in rows %1 to %2 outside every line").arg(first).arg(last);
    }
    return {};
}
