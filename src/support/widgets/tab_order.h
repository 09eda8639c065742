// Setting the tab order of widget chains, button groups included.
#pragma once

#include <vector>

#include <QObject>

class QWidget;

void setTabOrderChain(const std::vector<QWidget*>& widgets);
// Returns the last widget of the chain (first when the list holds none).
QWidget* setTabOrderRecursive(QWidget* first, const QObjectList& objects);
