#pragma once

#include "VuzavoVuzeraz/Monitor/VolumeInfo.h"
#include "VuzavoVuzeraz/Monitor/Views/DetailPage.h"

#include <functional>
#include <memory>
#include <vector>

namespace vuzavo {

class DetailRows;
class Scheduler;
class TaskScope;

// The disk page: free space, reads above and writes below the zero line, the session's totals
// and the mounted volumes, read again 10 s after each reading while the page is shown.
class DiskDetail : public DetailPage {
    Q_OBJECT
public:
    using Loader = std::function<std::vector<VolumeInfo>()>;

    // `load` reads the volumes on a worker thread (VolumeInfo::load when left empty).
    explicit DiskDetail(std::optional<double> hover = std::nullopt, Loader load = {}, Scheduler* scheduler = nullptr,
                        QWidget* parent = nullptr);
    ~DiskDetail() override;
    void setData(const DetailData& data) override;

    static constexpr double refreshPeriod = 10;

    const std::vector<VolumeInfo>& volumes() const { return volumes_; }
    TimeChart* chart() const { return chart_; }
    const DetailPages::Disk& shown() const { return shown_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void apply(std::vector<VolumeInfo> volumes);

    Loader load_;
    std::unique_ptr<TaskScope> tasks_;
    bool running_ = false;
    std::vector<VolumeInfo> volumes_;
    DetailData data_;
    DetailPages::Disk shown_;
    TimeChart* chart_;
    DetailRows* list_;
};

} // namespace vuzavo
