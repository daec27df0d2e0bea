#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace vuzavo::testing {

// Every text a person can meet in `root` as it stands: what its visible widgets draw (recorded
// from a render of it, pictures kept by the widgets included), their tooltips, accessible names
// and descriptions, and the texts of label and button widgets.
QStringList shownTexts(QWidget& root);

} // namespace vuzavo::testing
