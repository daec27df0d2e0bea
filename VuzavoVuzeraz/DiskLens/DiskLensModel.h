#pragma once

// Why this header is wide: volumes, the scan, the chart's navigation and focus, the removal
// overlay and the removal itself are Disk Lens's own operations, plus the pointer operations the
// scripted run uses in place of a mouse. Marks live in LensSelection.

#include "DaziruClutter/DiskTree.h"
#include "DaziruClutter/RemovalExecutor.h"
#include "VuzavoVuzeraz/DiskLens/DiskLensEnvironment.h"
#include "VuzavoVuzeraz/DiskLens/LensSelection.h"
#include "VuzavoVuzeraz/DiskLens/SunburstLayout.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Shell/ModelChanges.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"
#include "VuzavoVuzeraz/Shell/SelectionState.h"
#include "VuzavoVuzeraz/Shell/TrashBin.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vuzavo {

enum class LensPhase { idle, scanning, ready, failed };

// One segment of the live ring: a top-level folder, or (no name) the folded rest.
struct LensLiveEntry {
    std::optional<std::string> name;
    std::int64_t bytes = 0;
    std::int64_t files = 0;
    double start = 0; // fractions of a turn
    double end = 0;
    RGB color;
    bool operator==(const LensLiveEntry&) const = default;
};

// The live ring of a running scan. `previous` holds each segment's range in the report before,
// by name (the folded rest under `foldedKey`), so a view can ease from old to new ranges.
struct LensLive {
    static inline const std::string foldedKey = "\x01other";

    std::int64_t bytes = 0;
    std::int64_t files = 0;
    std::string path;
    std::vector<LensLiveEntry> entries;
    std::map<std::string, std::pair<double, double>> previous;
    std::optional<double> stamp; // scheduler seconds; none is the distant past
    bool operator==(const LensLive&) const = default;
};

// The hovered chart arc: an index into the layout's arcs and the pointer position.
struct LensPoint {
    double x = 0;
    double y = 0;
    bool operator==(const LensPoint&) const = default;
};
struct LensHover {
    int arc = 0;
    LensPoint point;
    bool operator==(const LensHover&) const = default;
};

// A running zoom of the sunburst: the chart eases between the wider and the narrower layout
// through the segment where the narrower focus sits inside the wider one. Focus and layout have
// already changed when it starts; only the drawing is animated.
struct LensTransition {
    LensLayout outer; // the wider view: left on a zoom in, entered on a zoom out
    LensLayout inner; // the narrower view: entered on a zoom in, left on a zoom out
    double start = 0; // fractions of a turn where the inner focus lies inside the outer one
    double end = 0;
    int depth = 0; // ring of that segment counted from the outer focus (1 = innermost)
    RGB tint;
    bool zoomsIn = true; // also for a jump between unrelated folders
    bool fades = false;  // a cross-fade in place of the geometric zoom
    double began = 0;    // scheduler seconds
    double duration = 0; // seconds
    bool operator==(const LensTransition&) const = default;
};

// The file icon of a node as theme icon names; the views turn them into pictures.
struct LensIcon {
    std::string name;    // the specific icon, for example "application-pdf"
    std::string generic; // the family's icon when the theme lacks the specific one
    bool operator==(const LensIcon&) const = default;
};

// Why a node chosen for removal stayed. `trashFull`: the Trash had no free name left for it;
// `permission`, `diskFull`, `readOnly`, `noTrash`: the move failed for that reason; `changed`: it
// is no longer the item the scan saw (replaced, written to, or its folder moved away); `failed`:
// for another, or it was not tried. ("protected" is a keyword.)
enum class LensKeptReason {
    system,
    protectedLocation,
    photos,
    outside,
    missing,
    failed,
    trashFull,
    permission,
    diskFull,
    readOnly,
    noTrash,
    changed,
};

struct LensKeptItem {
    std::string url; // the node's absolute path
    LensKeptReason reason = LensKeptReason::failed;
    bool operator==(const LensKeptItem&) const = default;
};

// The outcome of one removal: what was trashed and what stayed, in the order the nodes were pending.
struct LensResult {
    std::int64_t freed = 0;
    int trashedCount = 0;
    std::vector<LensKeptItem> kept;
    bool operator==(const LensResult&) const = default;
};

// What the Disk Lens model does besides the file system; entries left empty take the live ones.
struct LensServices {
    using Speak = std::function<void(const std::string& group, const std::string& trigger, bool interrupt,
                                     std::optional<int> prefer)>;

    Scheduler* scheduler = nullptr;
    std::function<bool()> fullDiskAccess;
    Speak speak;
    std::function<void()> alignmentFeedback;
    std::function<void()> tick;
    std::function<void()> impact;
    std::function<void()> whoosh;
    std::function<void()> finishFeedback;
    // From the launch hooks (LensHooks): a zoom's length, and the seconds between replayed scan
    // frames (none: the scan's own pace).
    double zoomSeconds = 0.6;
    std::optional<double> replay;

    static LensServices live();
};

// The Disk Lens module's state: the volumes on offer, the scan of the chosen one with its live
// ring of top-level folders, and the finished tree laid out as a sunburst. Used on the main
// thread; the scanner runs on its own workers and its events come back by posts.
//
// `changed()` is emitted at the end of a step that really changed an observed value;
// `animation()` tells the views how that change animates.
class DiskLensModel : public QObject {
    Q_OBJECT
public:
    using DiskNode = daziru::clutter::DiskNode;
    using DiskTree = daziru::clutter::DiskTree;
    // A top-level folder of a progress report: name, allocated bytes, files.
    struct ReportEntry {
        std::string name;
        std::int64_t bytes = 0;
        std::int64_t files = 0;
        bool operator==(const ReportEntry&) const = default;
    };

    // Reads the volume list; starts no work.
    explicit DiskLensModel(LensEnvironment environment = LensEnvironment::make(), LensServices services = {},
                           QObject* parent = nullptr);
    ~DiskLensModel() override;

    const LensEnvironment& environment() const { return environment_; }

    // Observed state.
    const std::vector<LensVolume>& volumes() const { return volumes_; }
    const LensVolume& volume() const { return volume_; }
    bool crossesVolumes() const { return crossesVolumes_; }
    bool pickerOpen() const { return pickerOpen_; }
    LensPhase phase() const { return phase_; }
    const LensLive& live() const { return live_; }
    const std::optional<DiskTree>& tree() const { return tree_; }
    const std::optional<LensVolume>& scannedVolume() const { return scannedVolume_; }
    bool needsAccess() const { return needsAccess_; }
    const DiskNode* focus() const { return focus_; }
    const std::optional<LensLayout>& layout() const { return layout_; }
    const std::optional<double>& revealStart() const { return revealStart_; }
    const LensOverlay& overlay() const { return overlay_; }
    const DiskNode* hoveredNode() const { return hoveredNode_; }
    const std::optional<LensHover>& hover() const { return hover_; }
    const DiskNode* hoveredRow() const { return hoveredRow_; }
    const std::map<const DiskNode*, const DiskNode*>& selection() const { return selection_.marks(); }
    const std::set<const DiskNode*>& partial() const { return selection_.partial(); }
    const std::string& search() const { return search_; }
    const std::optional<std::vector<const DiskNode*>>& pending() const { return pending_; }
    bool isRemoving() const { return isRemoving_; }
    const std::optional<TrashBin::Contents>& trashConfirm() const { return trashConfirm_; }
    const std::optional<LensResult>& result() const { return result_; }
    const std::optional<int>& pretendHover() const { return pretendHover_; }
    const std::optional<LensPoint>& pretendPointer() const { return pretendPointer_; }
    const std::optional<LensPoint>& pretendClick() const { return pretendClick_; }
    const std::optional<LensTransition>& transition() const { return transition_; }

    // Unobserved state.
    bool hasScanTask() const { return scanTask_ != nullptr; }
    const std::map<std::string, int>& liveColors() const { return liveColors_; }
    bool rowHoverFromChart() const { return rowHoverFromChart_; }

    std::optional<Animation> animation() const { return changes_.animation(); }
    // The clock of transitions, reveals and live stamps.
    double now() const { return scheduler_.now(); }

    // Operations.
    void refreshVolumes();
    // Closes the picker; another volume than the current one stops a scan and clears the chart.
    void choose(const LensVolume& volume);
    void setPickerOpen(bool open);
    void toggleCrossVolumes();
    void startScan();
    void stopScan();

    // Navigation of the finished tree.
    // A plain folder with something left in it; packages are never entered.
    bool canEnter(const DiskNode& node) const;
    // The focused folder's children for the folder panel, largest first, without removed and
    // excluded ones, filtered by the search text (blanks trimmed, any case); empty without focus.
    // Kept until the tree, the focus, the search or the removals change.
    const std::vector<const DiskNode*>& rows() const;
    // Grows whenever rows() are rebuilt: equal numbers, the same rows.
    std::uint64_t rowsGeneration() const;
    // The node's name; the root is named after the scanned volume.
    std::string name(const DiskNode& node) const;
    // The icon of the node's file, looked up once per path.
    const LensIcon& icon(const DiskNode& node);
    // The colour of the node's segment in the current layout; none when it is not drawn.
    std::optional<RGB> color(const DiskNode& node) const;
    // Makes the node the sunburst's focus at once and starts the zoom transition toward it.
    void zoom(const DiskNode& node);

    // Selection of nodes for removal. Marks never overlap: marking a folder drops the marks
    // beneath it, and nothing under a marked folder can be marked on its own.
    // At or below the Trash folder: the fixture home's ".Trash", else the freedesktop home Trash;
    // the folder is resolved once per scan.
    bool isInTrash(const DiskNode& node) const;
    // Not in the Trash, not the root, not a symbolic link, neither excluded nor on another volume,
    // and no place the removal refuses: what is offered is what the run may take.
    bool isSelectable(const DiskNode& node) const;
    // Why the removal would refuse the node (a system or protected folder); nothing for the root
    // and for what it may take.
    std::optional<daziru::clutter::RemovalRefusal> refusal(const DiskNode& node) const;
    static LensKeptReason keptReason(daziru::clutter::RemovalRefusal refusal);
    static LensKeptReason keptReason(const daziru::clutter::ClutterFileError& error);
    // Marks or unmarks one node; refused (silently) when it is not selectable or lies under a mark.
    void toggle(const DiskNode& node);
    // Marks or unmarks every selectable row not lying under a mark; unmarking also drops the
    // marks beneath those rows.
    void selectAll(bool on);
    // The folder panel's select-all control; kept until the rows or the marks change.
    SelectionState listSelectionState() const;
    // The marked nodes, largest first (sizes after removals), equal sizes by path.
    std::vector<const DiskNode*> selectedNodes() const;
    // What the marked nodes still hold after earlier removals.
    std::int64_t selectedBytes() const;

    // Hover written by the chart (an arc and the pointer) or by a folder row (the row's node).
    void setChartHover(const LensHover& hover);
    void clearChartHover();
    void setRowHover(const DiskNode* node);
    void setSearch(std::string text);

    // Writes "lens: reveal <path>" and shows the item in the file manager through the revealer the
    // screen sets (the model itself needs no widgets).
    void reveal(const std::string& path);
    void setRevealer(std::function<void(const std::string&)> revealer) { revealer_ = std::move(revealer); }

    // Removal of the marked nodes and emptying of the Trash.
    void requestRemoval();
    void cancel();
    void confirm();
    void dismissResult();
    void requestEmptyTrash();
    void cancelEmptyTrash();
    void confirmEmptyTrash();

    // The screen is shown (announced to whoever scripts a run).
    void appear() { emit appeared(); }
    // What a scripted run shows as the user's: the node's segment hovered (false when it has none),
    // the pointer at a point, a click at a point.
    bool pretendHover(const DiskNode& node);
    void pretendPointer(LensPoint point) { write(pretendPointer_, std::optional<LensPoint>(point)); }
    void pretendClick(LensPoint point) { write(pretendClick_, std::optional<LensPoint>(point)); }
    // The node at a path relative to the scanned root ("" is the root); none without a tree.
    const DiskNode* node(std::string_view relativePath) const;
    // The folder-panel row that holds a node: the node itself when its parent is the focus, else
    // its ancestor whose parent is the focus (the topmost one reached when the focus is not above).
    const DiskNode* rowFor(const DiskNode& node) const;

    // The tint of a transition when no segment colour is found.
    static constexpr RGB defaultTint{0.36, 0.38, 0.5};

    // A zoom's length (the services' `zoomSeconds`).
    double zoomDuration() const { return services_.zoomSeconds; }

signals:
    void changed();
    void appeared();
    // A scan's tree is ready (after its "scan finished" voice).
    void scanned();

private:
    friend struct DiskLensModelTestAccess; // applies removals to the overlay in tests
    using Transaction = ModelChanges<Animation>::Transaction;
    template <typename T>
    bool write(T& field, std::type_identity_t<T> value) {
        return changes_.write(field, std::move(value));
    }
    template <typename T>
    bool clear(std::optional<T>& field) {
        return changes_.clear(field);
    }

    struct ScanTask;
    void cancelScanTask();
    void clearTree();
    void report(std::int64_t bytes, std::int64_t files, std::string path, const std::vector<ReportEntry>& entries);
    void scanEvent(const std::shared_ptr<ScanTask>& task, std::function<void()> apply);
    void scanFailed(const std::shared_ptr<ScanTask>& task, const std::string& error);
    void scanFinished(const std::shared_ptr<ScanTask>& task, DiskTree tree);
    void replayFrame(const std::shared_ptr<ScanTask>& task, std::shared_ptr<const DiskTree> tree, long long step,
                     long long steps);
    void finish(DiskTree tree, LensVolume volume);
    bool hasMarkedAncestor(const DiskNode& node) const;
    void apply(const daziru::clutter::RemovalReport& report, const std::vector<const DiskNode*>& nodes);
    void resolveTrash();
    void findTrash(); // the Trash's node in a fresh tree
    void writeSelection(LensSelection selection);

    LensEnvironment environment_;
    LensServices services_;
    Scheduler& scheduler_;
    TaskScope tasks_;

    std::vector<LensVolume> volumes_;
    LensVolume volume_;
    bool crossesVolumes_ = false;
    bool pickerOpen_ = false;
    LensPhase phase_ = LensPhase::idle;
    LensLive live_;
    std::optional<DiskTree> tree_;
    std::optional<LensVolume> scannedVolume_;
    bool needsAccess_ = false;
    const DiskNode* focus_ = nullptr;
    std::optional<LensLayout> layout_;
    std::optional<double> revealStart_;
    LensOverlay overlay_;
    const DiskNode* hoveredNode_ = nullptr;
    std::optional<LensHover> hover_;
    const DiskNode* hoveredRow_ = nullptr;
    bool rowHoverFromChart_ = false;
    LensSelection selection_;
    std::string search_;
    std::optional<std::vector<const DiskNode*>> pending_;
    bool isRemoving_ = false;
    std::optional<TrashBin::Contents> trashConfirm_;
    std::optional<LensResult> result_;
    std::function<void(const std::string&)> revealer_;
    std::string trashPath_;               // the Trash folder, links resolved; read when a scan finishes
    const DiskNode* trashNode_ = nullptr; // its node in the tree, if the scan reached it
    bool rootInTrash_ = false;            // the whole tree lies in the Trash
    std::optional<daziru::clutter::RemovalRules> removalRules_; // the removal's, over the scanned root
    std::uint64_t treeGeneration_ = 0;
    std::uint64_t selectionGeneration_ = 0;
    struct RowsKey {
        std::uint64_t tree = 0;
        const DiskNode* focus = nullptr;
        std::string search;
        std::size_t removed = 0; // removals only grow within one tree
        bool operator==(const RowsKey&) const = default;
    };
    mutable std::optional<RowsKey> rowsKey_;
    mutable std::vector<const DiskNode*> rows_;
    mutable std::uint64_t rowsGeneration_ = 0;
    mutable std::optional<std::pair<std::uint64_t, std::uint64_t>> listStateKey_; // rows, selection
    mutable SelectionState listState_ = SelectionState::none;
    std::shared_ptr<ScanTask> scanTask_;
    std::map<std::string, int> liveColors_;
    std::optional<int> pretendHover_;
    std::optional<LensPoint> pretendPointer_;
    std::optional<LensPoint> pretendClick_;
    std::optional<LensTransition> transition_;
    std::map<std::string, LensIcon> icons_;
    unsigned long long zooms_ = 0; // tells a zoom's clean-up whether a later zoom replaced it

    ModelChanges<Animation> changes_{[this] { emit changed(); }};
};

} // namespace vuzavo
