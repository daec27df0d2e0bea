// DiskLensModel: removal of the marked nodes, emptying the Trash, and the hover and search the
// views write.
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"

#include <algorithm>

namespace vuzavo {

using daziru::clutter::RemovalOutcome;
using daziru::clutter::RemovalRefusal;
using daziru::platform::logLine;

// Has no default label, so a compiler that checks enum switches can point out a refusal added
// later. The return after the switch catches a value that matches no case.
LensKeptReason DiskLensModel::keptReason(RemovalRefusal refusal) {
    switch (refusal) {
    case RemovalRefusal::outsideScannedRoot:
        return LensKeptReason::outside;
    case RemovalRefusal::systemPath:
        return LensKeptReason::system;
    case RemovalRefusal::protectedLocation:
        return LensKeptReason::protectedLocation;
    case RemovalRefusal::photosLibrary:
        return LensKeptReason::photos;
    // Disk Lens removes what it shows, beside nothing.
    case RemovalRefusal::keptCopyGone:
    case RemovalRefusal::keptCopyChanged:
    case RemovalRefusal::copyChanged:
    case RemovalRefusal::bestShotGone:
    case RemovalRefusal::bestShotChanged:
        return LensKeptReason::failed;
    case RemovalRefusal::changedSinceScan:
        return LensKeptReason::changed;
    }
    return LensKeptReason::failed;
}

LensKeptReason DiskLensModel::keptReason(const daziru::clutter::ClutterFileError& error) {
    using Cause = daziru::platform::RemovalCause;
    // The flag is read before the cause, so a full Trash is reported as such whatever cause the
    // error carries with it.
    if (error.trashFull) return LensKeptReason::trashFull;
    switch (error.cause) {
    case Cause::permission:
        return LensKeptReason::permission;
    case Cause::missing:
        return LensKeptReason::missing;
    case Cause::diskFull:
        return LensKeptReason::diskFull;
    case Cause::readOnly:
        return LensKeptReason::readOnly;
    case Cause::noTrash:
        return LensKeptReason::noTrash;
    case Cause::trashFull:
        return LensKeptReason::trashFull;
    case Cause::changed:
        return LensKeptReason::changed;
    case Cause::other:
        break;
    }
    return LensKeptReason::failed;
}

// MARK: Hover and search

void DiskLensModel::setChartHover(const LensHover& hover) {
    // The index has to fit the layout as it is now: with 5 arcs, 0 to 4 pass, while -1 or 5 return
    // and leave the present hover as it was.
    if (!layout_ || hover.arc < 0 || static_cast<std::size_t>(hover.arc) >= layout_->arcs.size()) return;
    const LensArc& arc = layout_->arcs[static_cast<std::size_t>(hover.arc)];
    Transaction change(changes_);
    write(hover_, std::optional<LensHover>(hover));
    // A folded bucket has no node, so this becomes null while the row below can still be found
    // through the bucket's owner.
    write(hoveredNode_, arc.node);
    // The focus's child that holds the arc; a folded bucket counts as its owner.
    const DiskNode* row = arc.node ? arc.node : arc.owner;
    while (row && row->parent() && row->parent() != layout_->focus) row = row->parent();
    if (row == layout_->focus) row = nullptr;
    // Compared before hoveredRow_ is written, or the change would go unseen. Moving between arcs
    // of the same row leaves the flag alone, so it tells who last changed the row.
    if (row != hoveredRow_) rowHoverFromChart_ = true;
    write(hoveredRow_, row);
}

void DiskLensModel::clearChartHover() {
    if (!hover_) return; // a hover that came from a list row stays
    Transaction change(changes_);
    clear(hover_);
    write(hoveredNode_, static_cast<const DiskNode*>(nullptr));
    write(hoveredRow_, static_cast<const DiskNode*>(nullptr));
}

// Writes the row and the node alike and leaves hover_ alone. With no chart hover set, a later
// clearChartHover() returns early and keeps this one; null ends the row's hover.
void DiskLensModel::setRowHover(const DiskNode* node) {
    if (node != hoveredRow_) rowHoverFromChart_ = false;
    Transaction change(changes_);
    write(hoveredRow_, node);
    write(hoveredNode_, node);
}

void DiskLensModel::setSearch(std::string text) { write(search_, std::move(text)); }

const DiskLensModel::DiskNode* DiskLensModel::rowFor(const DiskNode& node) const {
    const DiskNode* row = &node;
    while (row->parent() && row->parent() != focus_) row = row->parent();
    return row;
}

void DiskLensModel::reveal(const std::string& path) {
    logLine("lens", "reveal " + path);
    // The log line above is written even when no revealer has been set.
    if (revealer_) revealer_(path);
}

// MARK: Removal

void DiskLensModel::requestRemoval() {
    // This snapshot fixes the order of the whole removal: pending_, the plan's items and the
    // pairing in apply() all follow it.
    auto nodes = selectedNodes();
    if (nodes.empty() || isRemoving_) return;
    logLine("lens",
            "confirm " + std::to_string(nodes.size()) + " items, " + std::to_string(selectedBytes()) + " bytes");
    Transaction change(changes_, Animation::spring(0.35, 0.85));
    write(pending_, std::optional<std::vector<const DiskNode*>>(std::move(nodes)));
}

void DiskLensModel::cancel() {
    Transaction change(changes_, Animation::easeOut(0.2));
    clear(pending_);
}

void DiskLensModel::confirm() {
    // A second confirm finds pending_ already cleared and returns, so one confirmation starts one
    // run.
    if (!pending_ || !tree_ || isRemoving_) return;
    // Copied, because pending_ is cleared before the plan is built. The pointers lead into tree_,
    // so that tree has to stay in place until apply() has used them.
    std::vector<const DiskNode*> nodes = *pending_;
    {
        Transaction change(changes_, Animation::easeOut(0.2));
        clear(pending_);
        // While this is set, requestRemoval(), confirm(), requestEmptyTrash() and
        // confirmEmptyTrash() all return at once. It is lowered in apply(), on the main thread.
        write(isRemoving_, true);
    }
    services_.speak("clean", "lens: removal started", true, std::nullopt);
    services_.whoosh();

    daziru::clutter::RemovalPlan plan;
    // Each node as the scan saw it: what was replaced or written since stays.
    for (const DiskNode* node : nodes)
        plan.items.push_back(daziru::clutter::scannedRemovalItem(*node, overlay_.size(*node)));
    const std::string root = tree_->root().path();
    plan.allowedRoots = {root};
    logLine("lens", "removing " + std::to_string(nodes.size()) + " items, root " + root);

    daziru::clutter::RemovalExecutor executor(environment_.operations, environment_.home);
    // The job owns its executor and plan and reads no member of the model. Nodes and this only
    // travel through it to the post, which runs apply() back on the main thread.
    scheduler_.runDetached(
        [post = tasks_.poster(), executor = std::move(executor), plan = std::move(plan), nodes, this] {
            auto report = executor.execute(plan);
            post([this, report = std::move(report), nodes] { apply(report, nodes); });
        },
        TaskPriority::userInitiated);
}

// Pairs nodes and outcomes by index, gathers the changes in a local overlay and result, then
// publishes overlay, marks, focus and layout in one step. The result follows as a step of its own,
// once the volumes have been read again.
void DiskLensModel::apply(const daziru::clutter::RemovalReport& report, const std::vector<const DiskNode*>& nodes) {
    LensResult result;
    auto overlay = overlay_;
    // The shorter list sets the limit, so the index stays inside both: 5 nodes with 3 outcomes
    // handle 0 to 2.
    const std::size_t count = std::min(nodes.size(), report.outcomes.size());
    for (std::size_t i = 0; i < count; ++i) {
        const DiskNode& node = *nodes[i];
        const RemovalOutcome& outcome = report.outcomes[i].outcome;
        const std::string path = node.path();
        std::optional<LensKeptReason> kept;
        switch (outcome.kind) {
        case RemovalOutcome::Kind::trashed:
            logLine("lens", "trashed " + path + " -> " + outcome.trashPath.value_or("Trash"));
            // The size is read before remove() takes the node out of the overlay. It is what the
            // scan found less earlier removals, not a fresh look at the disk: nodes of 300 and 200
            // bytes give freed 500 and trashedCount 2.
            result.freed += overlay.size(node);
            result.trashedCount += 1;
            overlay.remove(node);
            break;
        case RemovalOutcome::Kind::refused: {
            // A refusal that carries no reason is reported as lying outside the scanned root.
            auto refusal = outcome.refusal.value_or(RemovalRefusal::outsideScannedRoot);
            logLine("lens", "refused " + path + " (" + std::string(daziru::clutter::rawValue(refusal)) + ")");
            kept = keptReason(refusal);
            break;
        }
        case RemovalOutcome::Kind::failed: {
            auto error = outcome.error.value_or(daziru::clutter::ClutterFileError{});
            logLine("lens", "failed " + path + " (" + std::string(daziru::platform::rawValue(error.cause)) + ", " +
                                error.domain + " " + std::to_string(error.code) + ")" +
                                (error.message.empty() ? "" : ": " + error.message));
            kept = keptReason(error);
            break;
        }
        // The item leaves the chart as a trashed one does, but adds nothing to freed or
        // trashedCount and is listed as missing.
        case RemovalOutcome::Kind::alreadyGone:
            logLine("lens", "already gone " + path);
            overlay.remove(node);
            kept = LensKeptReason::missing;
            break;
        // Its folder accounts for it, so it is neither counted nor listed as kept. It is not put
        // into the overlay itself, which is one reason to look at ancestors when a new focus is
        // sought.
        case RemovalOutcome::Kind::coveredByParent:
            logLine("lens", "gone with its folder " + path);
            break;
        // The node stays in the overlay's sizes and in the chart, and the result lists it as
        // failed.
        case RemovalOutcome::Kind::cancelled:
            logLine("lens", "not attempted " + path);
            kept = LensKeptReason::failed;
            break;
        }
        if (kept) result.kept.push_back({path, *kept});
    }
    // With a focus the chart eases into its rebuilt layout; without one the end of the removal
    // is published with the overlay.
    const bool refocus = focus_ && tree_;
    {
        Transaction change(changes_, refocus ? std::optional(Animation::easeInOut(0.4)) : std::nullopt);
        // Has to come before the search for a focus and the new layout, since both read overlay_.
        write(overlay_, std::move(overlay));
        logLine("lens", "removal done, " + std::to_string(result.trashedCount) + " trashed, " +
                            std::to_string(result.freed) + " bytes, " + std::to_string(result.kept.size()) + " kept");
        // Drops all marks, also those of nodes that stayed, so a retry needs them marked again.
        writeSelection({});
        if (refocus) {
            const DiskNode* root = &tree_->root();
            // A folder can hold the focus when neither it nor a folder above it was removed and
            // canEnter() still accepts it. The root passes without these tests, which gives the
            // climb below a sure end.
            auto usable = [&](const DiskNode& node) {
                if (&node == root) return true;
                if (overlay_.removed.contains(&node)) return false;
                for (auto* up = node.parent(); up; up = up->parent()) {
                    if (overlay_.removed.contains(up)) return false;
                }
                return canEnter(node);
            };
            // Climbs to the nearest usable folder. With the focus on /a/b/c and /a/b removed, c
            // fails through its parent and b fails itself, so /a is next, provided it can still be
            // entered.
            const DiskNode* focus = focus_;
            while (focus->parent() && !usable(*focus)) focus = focus->parent();
            write(focus_, focus);
            // The transition draws layouts from before the removal, and both hover values are
            // indexes into the old arcs, so none of them may outlive the rebuild.
            clear(transition_);
            clear(hover_);
            write(hoveredNode_, static_cast<const DiskNode*>(nullptr));
            write(hoveredRow_, static_cast<const DiskNode*>(nullptr));
            write(pretendHover_, std::optional<int>());
            layout_.emplace(*focus, overlay_); // layouts hold pointers: always rebuilt, never compared
            // emplace() goes past write(), so the transaction has to be told that something
            // changed.
            changes_.touch();
        } else {
            write(isRemoving_, false);
        }
    }
    // With a focus the flag falls only here, after the animated step has closed. Without one it is
    // already false and this changes nothing.
    write(isRemoving_, false);
    // What went to the Trash still takes its space: the free figures say what the disk says now.
    refreshVolumes();
    {
        Transaction change(changes_, Animation::spring(0.4, 0.85));
        write(result_, std::optional<LensResult>(std::move(result)));
    }
    services_.speak("done", "lens: removal done", true, std::nullopt);
    services_.impact();
    services_.finishFeedback();
}

void DiskLensModel::dismissResult() {
    Transaction change(changes_, Animation::easeOut(0.25));
    clear(result_);
}

// MARK: Emptying the Trash

void DiskLensModel::requestEmptyTrash() {
    if (isRemoving_) return;
    scheduler_.runDetached(
        [post = tasks_.poster(), this] {
            TrashBin::Contents contents;
            try {
                contents = TrashBin::contents();
            } catch (const std::exception&) {
                // The prompt still opens after a failed count, but confirmEmptyTrash() refuses
                // contents that are empty or not readable.
                contents = {0, 0, false};
            }
            post([this, contents] {
                logLine("lens", "confirm emptying the Trash, " + std::to_string(contents.count) + " entries, " +
                                    std::to_string(contents.bytes) + " bytes");
                Transaction change(changes_, Animation::spring(0.35, 0.85));
                write(trashConfirm_, std::optional<TrashBin::Contents>(contents));
            });
        },
        TaskPriority::userInitiated);
}

void DiskLensModel::cancelEmptyTrash() {
    Transaction change(changes_, Animation::easeOut(0.2));
    clear(trashConfirm_);
}

void DiskLensModel::confirmEmptyTrash() {
    // isRemoving_ is tested again because a removal may have started while the Trash was being
    // counted or the prompt was open.
    if (!trashConfirm_ || !trashConfirm_->readable || trashConfirm_->count <= 0 || isRemoving_) return;
    TrashBin::Contents counted = *trashConfirm_; // what the user confirmed, and nothing trashed since
    {
        Transaction change(changes_, Animation::easeOut(0.2));
        clear(trashConfirm_);
        write(isRemoving_, true);
    }
    services_.whoosh();
    scheduler_.runDetached(
        [post = tasks_.poster(), this, counted = std::move(counted)] {
            auto emptied = TrashBin::empty(counted);
            post([this, emptied] {
                logLine("lens", "Trash emptied, " + std::to_string(emptied.freed) + " bytes freed, " +
                                    std::to_string(emptied.failed) + " entries stayed");
                write(isRemoving_, false);
                refreshVolumes();
                services_.impact();
                services_.finishFeedback();
                services_.speak("trash_empty", "lens: trash emptied", true, std::nullopt);
                // The tree was scanned before the Trash was emptied, so a new scan replaces it
                // instead of an overlay being patched. Entries that stayed are only logged; no
                // LensResult is written.
                startScan();
            });
        },
        TaskPriority::userInitiated);
}

} // namespace vuzavo
