#include "Dialog.h"

#include "ControlProperties.h"
#include "DataExchange.h"
#include "ListCtrl.h"
#include "WinApp.h"
#include "framework/core/ProgramResources.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <cmath>
#include <vector>

namespace fw {

QFont DialogFont(const DialogTemplate& dialogTemplate)
{
    const QString family = QString::fromLatin1(dialogTemplate.fontName);
    QFont font = QFontDatabase::hasFamily(family)
                     ? QFont(family)
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(dialogTemplate.pointSize);
    return font;
}

QSize DialogBaseUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The average of the 52 letters, rounded to the nearest pixel.
    return QSize((letters / 26 + 1) / 2, metrics.height());
}

QRect DialogUnitsToPixels(const QRect& dialogUnits, const QSize& baseUnits)
{
    const auto horizontal = [&](int units) {
        return static_cast<int>(std::lround(units * baseUnits.width() / 4.0));
    };
    const auto vertical = [&](int units) {
        return static_cast<int>(std::lround(units * baseUnits.height() / 8.0));
    };
    return QRect(horizontal(dialogUnits.x()), vertical(dialogUnits.y()),
                 horizontal(dialogUnits.width()), vertical(dialogUnits.height()));
}

// The window of a dialog: Escape, the close box and the buttons go to the
// dialog object's handlers; Enter presses the default button (QDialog's own
// key handling).
class DialogWidget : public QDialog {
    Q_OBJECT
public:
    // A dialog without an owner is a window of its own: X11 window managers
    // give a "dialog" a transient-for hint and no task-bar entry.
    explicit DialogWidget(QWidget* parent)
        : QDialog(parent, (parent ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint |
                              Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowCloseButtonHint)
    {
        connect(qApp, &QApplication::focusChanged, this, &DialogWidget::focusMoved);
    }
    // The controls, deleted after this destructor, give up the focus on the
    // way: by then this is no DialogWidget any more.
    ~DialogWidget() override { disconnect(qApp, nullptr, this, nullptr); }

    CDialog* owner() const { return static_cast<CDialog*>(WindowOf(this)); }

    // Makes the template's controls; false when one cannot be made.
    bool buildControls(const DialogTemplate& dialogTemplate, const QSize& baseUnits);

    // The first control in template order that is a tab stop and can take
    // the focus (shown and enabled); null when there is none.
    QWidget* firstTabStop() const
    {
        for (QObject* child : children()) {
            auto* control = qobject_cast<QWidget*>(child);
            if (control && !control->isWindow() &&
                (fw::ControlStyle(control) & ds::TABSTOP) && !control->isHidden() &&
                control->isEnabled())
                return control;
        }
        return nullptr;
    }

    void reject() override
    {
        if (CDialog* dialog = owner())
            dialog->OnCancel();
    }

public slots:
    void listDoubleClicked()
    {
        if (CDialog* dialog = owner())
            dialog->OnDblClk(UINT(fw::ControlId(sender()).value_or(0)));
    }

    void listTipRequested(int row)
    {
        if (CDialog* dialog = owner())
            dialog->OnGetInfoTip(UINT(fw::ControlId(sender()).value_or(0)), row);
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        if (CDialog* dialog = owner())
            dialog->OnCancel();
    }

    // A push button with the focus has taken Enter itself (it is an
    // auto-default button); from any other control Enter presses the
    // template's default button. QDialog would press whichever button shows
    // as the default, which is stale when the focus moved while the window
    // was inactive.
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool enter =
            (event->key() == Qt::Key_Return && event->modifiers() == Qt::NoModifier) ||
            (event->key() == Qt::Key_Enter &&
             (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier);
        if (!enter || !m_defaultButton || !m_defaultButton->isVisible()) {
            QDialog::keyPressEvent(event);
            return;
        }
        if (m_defaultButton->isEnabled())
            m_defaultButton->click();
    }

private:
    // The focus moved to a control that is not a push button: the template's
    // default button shows as the default again. (A push button that takes
    // the focus shows itself as the default.)
    void focusMoved(QWidget* /*old*/, QWidget* now)
    {
        if (now && now->window() == this && m_defaultButton && !qobject_cast<QPushButton*>(now))
            m_defaultButton->setDefault(true);
    }

    QPointer<QPushButton> m_defaultButton;
    QWidget* makeControl(const ControlTemplate& control);
    void command(int controlId)
    {
        if (CDialog* dialog = owner())
            dialog->OnCommand(static_cast<UINT>(controlId));
    }
};

QWidget* DialogWidget::makeControl(const ControlTemplate& control)
{
    const QString text = QString::fromUtf8(control.text);
    const unsigned style = control.style;
    switch (control.kind) {
    case ControlKind::PushButton: {
        auto* button = new QPushButton(text, this);
        // A push button with the focus takes Enter and shows as the default
        // meanwhile; elsewhere Enter goes to the template's default button.
        button->setAutoDefault(true);
        if (style & ds::DEFPUSHBUTTON) {
            button->setDefault(true);
            m_defaultButton = button;
        }
        connect(button, &QPushButton::clicked, this, [this, id = control.id] { command(id); });
        return button;
    }
    case ControlKind::CheckBox: {
        auto* box = new QCheckBox(text, this);
        if (!(style & ds::AUTOCHECKBOX))
            box->setCheckable(false);
        connect(box, &QCheckBox::clicked, this, [this, id = control.id] { command(id); });
        return box;
    }
    case ControlKind::Edit: {
        auto* edit = new QLineEdit(text, this);
        edit->setFrame(style & ds::BORDER);
        if (style & ds::NUMBER)
            edit->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        return edit;
    }
    case ControlKind::Static: {
        auto* label = new QLabel(this);
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
        Qt::Alignment alignment = Qt::AlignLeft;
        if (style & ds::SS_CENTER)
            alignment = Qt::AlignHCenter;
        else if (style & ds::SS_RIGHT)
            alignment = Qt::AlignRight;
        alignment |= (style & ds::SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop;
        label->setAlignment(alignment);
        return label;
    }
    case ControlKind::ListView: {
        QWidget* list = CListCtrl::CreateListWidget(this, style);
        if (list) {
            connect(list, SIGNAL(listDoubleClicked()), this, SLOT(listDoubleClicked()));
            connect(list, SIGNAL(itemTipRequested(int)), this, SLOT(listTipRequested(int)));
        }
        return list;
    }
    }
    return nullptr;
}

namespace {

// A static text that names the edit box next to it: the one just before it
// in template order, or else the one just after it on the same line (a text
// to the right of a short field, "[ 5 ] seconds ...").
const ControlTemplate* LabelOfEdit(std::span<const ControlTemplate> controls, std::size_t index)
{
    const ControlTemplate& edit = controls[index];
    const auto sameLine = [&edit](const ControlTemplate& other) {
        return other.y < edit.y + edit.cy && edit.y < other.y + other.cy;
    };
    if (index > 0 && controls[index - 1].kind == ControlKind::Static && *controls[index - 1].text)
        return &controls[index - 1];
    if (index + 1 < controls.size() && controls[index + 1].kind == ControlKind::Static &&
        *controls[index + 1].text && sameLine(controls[index + 1]))
        return &controls[index + 1];
    return nullptr;
}

} // namespace

bool DialogWidget::buildControls(const DialogTemplate& dialogTemplate, const QSize& baseUnits)
{
    std::vector<QWidget*> widgets;
    for (const ControlTemplate& control : dialogTemplate.controls) {
        QWidget* widget = makeControl(control);
        if (!widget)
            return false;
        widgets.push_back(widget);
        fw::SetControlId(widget, control.id);
        fw::SetControlStyle(widget, control.style);
        widget->setGeometry(DialogUnitsToPixels(
            QRect(control.x, control.y, control.cx, control.cy), baseUnits));
        if (control.kind != ControlKind::Static)
            widget->setFocusPolicy((control.style & ds::TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
        // Created in template order, so Tab follows the template.
        widget->setVisible(control.style & ds::VISIBLE);
    }
    // A screen reader names an edit box by its label: the label's buddy is
    // the edit (Qt's accessibility then reports the "labelled by" relation
    // and takes the edit's name from it).
    const auto controls = dialogTemplate.controls;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (controls[i].kind != ControlKind::Edit)
            continue;
        if (const ControlTemplate* label = LabelOfEdit(controls, i)) {
            auto* labelWidget = static_cast<QLabel*>(widgets[label - controls.data()]);
            labelWidget->setBuddy(widgets[i]);
            widgets[i]->setAccessibleName(labelWidget->text());
        }
    }
    return true;
}

} // namespace fw

CDialog::CDialog(UINT templateId, CWnd* parent) : m_templateId(templateId), m_pParent(parent) {}

CDialog::~CDialog() = default;

BOOL CDialog::Create(UINT templateId, CWnd* parent)
{
    if (IsWindow())
        return FALSE;
    const DialogTemplate* dialogTemplate = fw::ResourceDialogTemplate(static_cast<int>(templateId));
    if (!dialogTemplate)
        return FALSE;
    m_templateId = templateId;
    m_pParent = parent;

    auto* widget = new fw::DialogWidget(parent ? parent->GetSafeHwnd() : nullptr);
    widget->setWindowTitle(QString::fromUtf8(dialogTemplate->title));
    const QFont font = fw::DialogFont(*dialogTemplate);
    widget->setFont(font);
    const QSize baseUnits = fw::DialogBaseUnits(font);
    if (!widget->buildControls(*dialogTemplate, baseUnits)) {
        delete widget;
        return FALSE;
    }
    const QRect frame = fw::DialogUnitsToPixels(
        QRect(dialogTemplate->x, dialogTemplate->y, dialogTemplate->cx, dialogTemplate->cy),
        baseUnits);
    widget->setFixedSize(frame.size());
    widget->move(frame.topLeft());
    AdoptWidget(widget, true);

    // OnInitDialog may destroy the window, and a heap dialog then deletes
    // itself.
    const fw::WindowGuard guard(*this);
    const BOOL focusFirstTabStop = OnInitDialog();
    if (!guard.WindowExists())
        return FALSE;
    // Unless OnInitDialog chose the focus itself (it returned FALSE), the
    // first tab stop of the template has it when the window first shows.
    if (focusFirstTabStop) {
        if (QWidget* first = widget->firstTabStop())
            first->setFocus(Qt::TabFocusReason);
    }
    return TRUE;
}

INT_PTR CDialog::DoModal()
{
    CWnd* owner = m_pParent;
    if (!owner && AfxGetApp())
        owner = AfxGetApp()->GetMainWnd();
    m_modal = true;
    m_nModalResult = -1;
    if (!Create(m_templateId, owner)) {
        m_modal = false;
        return -1;
    }
    if (m_nModalResult == -1) {  // OnInitDialog may already have ended it
        QWidget* widget = GetSafeHwnd();
        // Modal to its owner, as a dialog disables only the window that owns
        // it: the tray icon still takes a click, which brings the owner and
        // the dialog above it back to the front.
        widget->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
        widget->show();
        QEventLoop loop;
        m_pModalLoop = &loop;
        loop.exec();
        m_pModalLoop = nullptr;
    }
    const int result = m_nModalResult == -1 ? IDCANCEL : m_nModalResult;
    m_modal = false;
    DestroyWindow();
    return result;
}

BOOL CDialog::DestroyWindow()
{
    // The loop of a modal run would otherwise wait on for a window that is
    // gone. Ended before the window goes: a heap dialog may delete itself
    // on the way.
    if (m_pModalLoop)
        m_pModalLoop->exit(0);
    return CWnd::DestroyWindow();
}

void CDialog::EndDialog(int result)
{
    m_nModalResult = result;
    if (QWidget* widget = GetSafeHwnd())
        widget->hide();
    if (m_pModalLoop)
        m_pModalLoop->exit(0);
}

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    return exchange.Failed() ? FALSE : TRUE;
}

void CDialog::GotoDlgCtrl(int controlId, bool selectAll)
{
    QWidget* control = GetDlgItem(controlId);
    if (!control)
        return;
    control->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(control); edit && selectAll)
        edit->selectAll();
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange* /*pDX*/) {}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

BOOL CDialog::OnCommand(UINT controlId)
{
    switch (controlId) {
    case IDOK: OnOK(); return TRUE;
    case IDCANCEL: OnCancel(); return TRUE;
    default: return FALSE;
    }
}

void CDialog::OnDblClk(UINT /*controlId*/) {}

void CDialog::OnGetInfoTip(UINT /*controlId*/, int /*row*/) {}

void DDX_Control(CDataExchange* pDX, int controlId, CWnd& control)
{
    if (control.IsWindow())
        return;
    control.Attach(pDX->m_pDlgWnd->GetDlgItem(controlId));
}

#include "Dialog.moc"
