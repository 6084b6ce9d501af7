#pragma once
// Choosing a row of a list widget as the user's click does: the row becomes
// the current one and the only one selected. With selected false, the row's
// selection is taken away (what a Ctrl+click on it does). False for a widget
// that is no list or a row it does not have.

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QWidget>

inline bool SelectListRow(QWidget* widget, int row, bool selected = true)
{
    auto* view = qobject_cast<QAbstractItemView*>(widget);
    if (!view || !view->model() || row < 0 || row >= view->model()->rowCount())
        return false;
    const QModelIndex cell = view->model()->index(row, 0);
    if (selected)
        view->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
    else
        view->selectionModel()->select(cell, QItemSelectionModel::Deselect);
    return true;
}
