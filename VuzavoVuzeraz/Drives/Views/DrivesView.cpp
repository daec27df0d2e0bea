#include "VuzavoVuzeraz/Drives/Views/DrivesView.h"

#include "VuzavoVuzeraz/Drives/DrivesModel.h"

namespace vuzavo {

void DrivesView::showEvent(QShowEvent* event) {
    PlaceholderScreen::showEvent(event);
    model_.start();
}

} // namespace vuzavo
