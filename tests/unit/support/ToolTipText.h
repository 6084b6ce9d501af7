#pragma once
// What the tool tip on screen says, as its label renders it: the text itself,
// or, where the text looks like markup, what the markup shows.

#include <QString>
#include <QTextDocument>
#include <QToolTip>

inline QString RenderedToolTipText()
{
    const QString text = QToolTip::text();
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}
