// DDX_Check and DDX_Text. DDX_Control lives with CDialog.

#include "DataExchange.h"

#include "Dialog.h"
#include "WinApp.h"

#include <QCheckBox>
#include <QLineEdit>

#include <limits>
#include <optional>

namespace {

template <typename Widget>
Widget* dialogControl(CDataExchange* pDX, int controlId)
{
    return pDX->m_pDlgWnd ? qobject_cast<Widget*>(pDX->m_pDlgWnd->GetDlgItem(controlId)) : nullptr;
}

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

// An unsigned decimal number as a dialog accepts it: blanks or tabs, an
// optional plus sign, digits, blanks or tabs, nothing else; only the first 31
// characters are looked at. A value of zero counts only when its text starts
// with the digit 0, so a field that is empty, blank or just "+" is refused.
// Too many digits for 32 bits give the largest value.
std::optional<DWORD> parseUnsigned(const QString& fieldText)
{
    const QString text = fieldText.left(31);
    qsizetype i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    const qsizetype start = i;
    if (i < text.size() && text[i] == u'+')
        ++i;
    quint64 value = 0;
    bool saturated = false;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        value = value * 10 + static_cast<unsigned>(text[i].unicode() - u'0');
        if (value > std::numeric_limits<DWORD>::max()) {
            saturated = true;
            value = 0;  // keeps the arithmetic in range; the result is fixed
        }
        ++i;
    }
    while (i < text.size() && isBlank(text[i]))
        ++i;
    if (i != text.size())
        return std::nullopt;
    if (saturated)
        return std::numeric_limits<DWORD>::max();
    if (value == 0 && (start == text.size() || text[start] != u'0'))
        return std::nullopt;
    return static_cast<DWORD>(value);
}

} // namespace

void DDX_Check(CDataExchange* pDX, int controlId, int& value)
{
    if (pDX->Failed())
        return;
    QCheckBox* box = dialogControl<QCheckBox>(pDX, controlId);
    if (pDX->m_bSaveAndValidate) {
        if (box)
            value = box->isChecked() ? 1 : 0;
        return;
    }
    if (value < 0 || value > 2)
        value = 0;
    // The program's check boxes have two states. A 2 is the third state that
    // a three-state box would show; the program reads every setting that is
    // not 0 as switched on, so a two-state box shows it ticked (and it reads
    // back as 1), rather than showing clear something that is in force.
    if (box)
        box->setChecked(value != 0);
}

void DDX_Text(CDataExchange* pDX, int controlId, DWORD& value)
{
    if (pDX->Failed())
        return;
    QLineEdit* edit = dialogControl<QLineEdit>(pDX, controlId);
    if (!edit)
        return;
    if (!pDX->m_bSaveAndValidate) {
        edit->setText(QString::number(value));
        return;
    }
    if (const std::optional<DWORD> parsed = parseUnsigned(edit->text())) {
        value = *parsed;
        return;
    }
    AfxMessageBox(QStringLiteral("Please enter a positive integer."));
    pDX->m_pDlgWnd->GotoDlgCtrl(controlId, true);
    pDX->Fail();
}
