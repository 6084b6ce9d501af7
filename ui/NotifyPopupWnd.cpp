#include "NotifyPopupWnd.h"

#include "framework/core/Desktop.h"
#include "res/resource.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>

#include <algorithm>

namespace {

const QColor POPUP_BACKGROUND(128, 128, 196);
const QChar ELLIPSIS(0x2026);

// At the smallest font no more than this many characters fit in the text
// area; a longer text (an answer may hold kilobytes) is cut to it before it
// is laid out at all.
constexpr qsizetype LONGEST_LAID_OUT = 512;

// The lines of the text wrapped into the area's width, or nothing when they
// do not fit in its height.
std::optional<PopupText> wrap(const QString& text, const QFont& font, const QSize& area)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    PopupText result{font, {}, {}, false};
    qreal top = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(area.width());
        line.setPosition(QPointF(0, top));
        if (top + line.height() > area.height()) {
            layout.endLayout();
            return std::nullopt;
        }
        // A line ends with the blank or line break that ended it: not painted.
        QString shown = text.mid(line.textStart(), line.textLength());
        while (!shown.isEmpty() && (shown.back().isSpace() || shown.back() == QChar::LineSeparator))
            shown.chop(1);
        result.lines << shown;
        result.tops << top;
        top += line.height();
    }
    layout.endLayout();
    return result;
}

// The longest of the first `count` cuts of the text that fits with "…"
// after it; cutAt(i) is the length of the text kept by cut i, growing with i.
template <typename CutAt>
std::optional<PopupText> longestCutThatFits(const QString& text, qsizetype count, CutAt cutAt,
                                            const QFont& font, const QSize& area)
{
    std::optional<PopupText> best;
    qsizetype low = 0, high = count;  // the answer lies in [low, high)
    // A longer start never takes fewer lines, so the cuts that fit come first.
    while (low < high) {
        const qsizetype middle = (low + high) / 2;
        QString candidate = text.left(cutAt(middle));
        while (!candidate.isEmpty() && candidate.back().isSpace())
            candidate.chop(1);
        if (auto laidOut = wrap(candidate + ELLIPSIS, font, area)) {
            best = std::move(laidOut);
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (best)
        best->cut = true;
    return best;
}

} // namespace

PopupText LayOutPopupText(const QString& text, const QFont& desktopFont, const QSize& area)
{
    // A line break from the network breaks the line, as it does on screen
    // everywhere else.
    QString shown = text.left(LONGEST_LAID_OUT);
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);

    // At each size the desktop's font as it is, then a narrower cut of it: a
    // condensed face reads better than a smaller one.
    QFont font = desktopFont;
    const int largest = std::max(QFontInfo(desktopFont).pixelSize(), POPUP_SMALLEST_FONT_PIXELS);
    if (text.size() <= LONGEST_LAID_OUT) {
        for (int pixels = largest; pixels >= POPUP_SMALLEST_FONT_PIXELS; --pixels) {
            for (const int stretch : {desktopFont.stretch(), int(QFont::SemiCondensed)}) {
                font.setPixelSize(pixels);
                font.setStretch(stretch);
                if (auto laidOut = wrap(shown, font, area))
                    return *laidOut;
            }
        }
    }
    font.setPixelSize(POPUP_SMALLEST_FONT_PIXELS);
    font.setStretch(QFont::SemiCondensed);

    // Cut after a word: before a blank that follows a word.
    QList<qsizetype> wordEnds;
    for (qsizetype i = 1; i < shown.size(); ++i)
        if (shown[i].isSpace() && !shown[i - 1].isSpace())
            wordEnds << i;
    if (auto laidOut = longestCutThatFits(shown, wordEnds.size(),
                                          [&](qsizetype i) { return wordEnds[i]; }, font, area))
        return *laidOut;
    // Not even the first word fits: cut inside it.
    if (auto laidOut = longestCutThatFits(shown, shown.size(), [](qsizetype i) { return i; },
                                          font, area))
        return *laidOut;
    return PopupText{font, {}, {}, !text.isEmpty()};
}

QPoint PopupPlace(const QPoint& pointer, const QRect& screen)
{
    QPoint place = pointer + QPoint(POPUP_OFFSET, POPUP_OFFSET);
    if (screen.isEmpty())
        return place;
    // A pop-up wholly past the edge on one axis is seen nowhere, whatever
    // the other axis: at the tray icon in a corner, or at the edge by it.
    if (place.x() > screen.right() || place.x() + POPUP_WIDTH - 1 < screen.left())
        place.setX(pointer.x() - POPUP_OFFSET - POPUP_WIDTH);
    if (place.y() > screen.bottom() || place.y() + POPUP_HEIGHT - 1 < screen.top())
        place.setY(pointer.y() - POPUP_OFFSET - POPUP_HEIGHT);
    return place;
}

QFont CNotifyPopupWnd::DesktopFont()
{
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

CNotifyPopupWnd::CNotifyPopupWnd() : m_self(std::make_shared<CNotifyPopupWnd*>(this)) {}

CNotifyPopupWnd::~CNotifyPopupWnd()
{
    // An announcement the desktop hands back later finds no pop-up.
    *m_self = nullptr;
}

void CNotifyPopupWnd::ShowNotification(const QByteArray& text)
{
    // Where no window can follow the pointer, the desktop's own notification
    // service tells of the server instead; what it does not take after all
    // comes back to be shown here.
    const std::weak_ptr<CNotifyPopupWnd*> self = m_self;
    if (!IsWindow() &&
        fw::desktop().announce(QString::fromLatin1(text), IDI_SERVERS, [self](const QString& back) {
            if (const auto popup = self.lock(); popup && *popup)
                (*popup)->ShowInWindow(back.toLatin1());
        }))
        return;
    ShowInWindow(text);
}

void CNotifyPopupWnd::ShowInWindow(const QByteArray& text)
{
    m_messageText = text;
    m_shownText.reset();
    if (IsWindow()) {
        // A newer announcement takes the place of the one on screen in the
        // same window, where it stands, for five seconds from now: a burst of
        // new servers costs a new text each, not a new window each.
        SetWindowText(QString::fromLatin1(m_messageText));
        Invalidate();
        SetTimer(IDT_POPUP_CLOSE, POPUP_CLOSE_MS);
        return;
    }
    // The screen's top-left corner until the first follow tick.
    if (!CreateEx(WS_EX_TOPMOST, QString::fromLatin1(m_messageText), WS_POPUP | WS_VISIBLE,
                  QRect(0, 0, POPUP_WIDTH, POPUP_HEIGHT)))
        return;
    SetTimer(IDT_POPUP_CLOSE, POPUP_CLOSE_MS);
    SetTimer(IDT_POPUP_FOLLOW, POPUP_FOLLOW_MS);
}

const PopupText& CNotifyPopupWnd::ShownText()
{
    if (!m_shownText) {
        const QSize area(POPUP_WIDTH - 2 * POPUP_TEXT_INSET, POPUP_HEIGHT - 2 * POPUP_TEXT_INSET);
        m_shownText = LayOutPopupText(QString::fromLatin1(m_messageText), DesktopFont(), area);
    }
    return *m_shownText;
}

void CNotifyPopupWnd::OnPaint(QPainter& dc)
{
    const QRect client(0, 0, POPUP_WIDTH, POPUP_HEIGHT);
    dc.save();
    dc.fillRect(client, POPUP_BACKGROUND);
    // A one-pixel frame on the edge of the window.
    dc.fillRect(QRect(client.left(), client.top(), client.width(), 1), Qt::black);
    dc.fillRect(QRect(client.left(), client.bottom(), client.width(), 1), Qt::black);
    dc.fillRect(QRect(client.left(), client.top(), 1, client.height()), Qt::black);
    dc.fillRect(QRect(client.right(), client.top(), 1, client.height()), Qt::black);

    const QRect textArea =
        client.adjusted(POPUP_TEXT_INSET, POPUP_TEXT_INSET, -POPUP_TEXT_INSET, -POPUP_TEXT_INSET);
    dc.setClipRect(textArea);
    const PopupText& shown = ShownText();
    dc.setFont(shown.font);
    dc.setPen(Qt::black);
    dc.setBackgroundMode(Qt::TransparentMode);
    // Each line centred under the one before. Plain text: a name from the
    // network is never read as markup.
    for (qsizetype i = 0; i < shown.lines.size(); ++i) {
        const QRectF line = QRectF(textArea).adjusted(0, shown.tops[i], 0, 0);
        dc.drawText(line, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, shown.lines[i]);
    }
    dc.restore();
}

void CNotifyPopupWnd::OnTimer(UINT_PTR id)
{
    switch (id) {
    case IDT_POPUP_CLOSE: DestroyWindow(); break;
    case IDT_POPUP_FOLLOW: FollowPointer(); break;
    default: CWnd::OnTimer(id); break;
    }
}

void CNotifyPopupWnd::FollowPointer()
{
    QPoint pointer;
    if (!fw::desktop().pointerPosition(&pointer))
        return;
    // The monitor under the pointer, not the whole desktop: beside it another
    // monitor may stand, or none.
    const QScreen* screen = QGuiApplication::screenAt(pointer);
    const QPoint target = PopupPlace(pointer, screen ? screen->geometry() : QRect());
    const QRect window = GetWindowRect();
    // A still pointer touches neither the window nor the screen.
    if (window.topLeft() == target)
        return;
    MoveWindow(target.x(), target.y(), window.width(), window.height(), TRUE);
}
