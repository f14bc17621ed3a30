#pragma once
// The constraint engine behind the layout pass.
//
// One engine per root of a view tree (the window, or the top of a tree not in a window) solves
// every active constraint among the views of that tree. Each view that takes part -- named by a
// constraint, or an ancestor of such a view -- has four variables (left, top, width, height) in the
// root's coordinates (bounds origins, i.e. scrolling, left out); frames are their differences.
//   - The root keeps its own size.
//   - Views that translate their autoresizing mask keep the frame they have, following their
//     superview's size the way autoresizing does (the same shares of a size change as the
//     view's own autoresizing); the engine never sets their frames, autoresizing does.
//   - The other views are placed by the solution: the engine sets their bounds size and centre
//     (transform-safe, and animated when the pass runs inside an animation block), and adds
//     content-hugging / compression-resistance constraints for their intrinsic content size.
//   - A view's safe-area guide is its frame inset by safeAreaInsets().
// Position attributes with a multiplier other than 1 are measured from the origin of the two
// items' nearest common ancestor (so `centerX = 0.5 * superview.centerX` means a quarter across).
//
// Changes are incremental: a constant change is a constant update of the solver's tableau, and a
// pass that finds nothing changed only looks at the view being laid out and its subviews.
#include "Platform/UI/LayoutConstraint.h"
#include "Platform/UI/LayoutSolver.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace UI {

class View;
struct ViewLayoutState;

class LayoutEngine : public std::enable_shared_from_this<LayoutEngine> {
public:
    // Puts the engine into the views' layout pass (idempotent; activating a constraint does it).
    static void install();

    // Process-wide counters (tests and benchmarks).
    struct Statistics {
        std::uint64_t solverAdds = 0;
        std::uint64_t solverRemoves = 0;
        std::uint64_t constantUpdates = 0;
        std::uint64_t passes = 0;
        std::uint64_t framesSet = 0;
        std::uint64_t unsatisfiable = 0;
    };
    static Statistics statistics();

    // The engine of the tree `view` is in, if it has one.
    static std::shared_ptr<LayoutEngine> engineFor(const View& view);
    std::size_t viewCount() const { return records_.size(); }
    std::size_t solverConstraintCount() const { return solver_.constraintCount(); }

    explicit LayoutEngine(View& root);
    ~LayoutEngine();
    LayoutEngine(const LayoutEngine&) = delete;
    LayoutEngine& operator=(const LayoutEngine&) = delete;

    // ---- used by LayoutConstraint, the views' hook and the per-view state ----
    static void constraintActivated(LayoutConstraint& c);
    static void constraintDeactivated(LayoutConstraint& c);
    static void constraintChanged(LayoutConstraint& c, bool priorityChanged);
    static void solve(View& view);
    static void place(const std::shared_ptr<LayoutConstraint>& c);
    static bool hasCommonAncestor(const LayoutConstraint& c);
    static void viewMoved(View& view);
    static void intrinsicSizeChanged(View& view);
    static void contentPrioritiesChanged(View& view);
    static void viewStateDestroyed(ViewLayoutState& state);

private:
    using Var = LayoutSolver::Variable;
    using Id = LayoutSolver::ConstraintId;

    LayoutRecord* acquire(View& view);
    void release(LayoutRecord* record);
    void acquireGuide(LayoutRecord* record);
    void releaseGuide(LayoutRecord* record);
    void setUpOwn(LayoutRecord* record);
    void removeOwn(LayoutRecord* record);
    void addTranslation(LayoutRecord* record);
    void updateIntrinsic(LayoutRecord* record);
    void updateGuideInsets(LayoutRecord* record, bool force);
    Id addInternal(const LayoutSolver::Expression& e, LayoutSolver::Relation r, double priority, LayoutRecord* record,
                   const char* kind);
    void removeInternal(Id& id);

    void install(const std::shared_ptr<LayoutConstraint>& c, bool quiet);
    void uninstall(LayoutConstraint& c);
    void releaseRefs(LayoutConstraint& c);
    void breakConstraint(const std::shared_ptr<LayoutConstraint>& c, const std::vector<Id>& conflicts, bool quiet);
    void updateConstant(LayoutConstraint& c);
    void detachSubtree(LayoutRecord* top);
    void dissolve();

    void layout(View& view);
    bool sync(LayoutRecord* record);
    void write(LayoutRecord* record);
    bool guidesMoved();
    std::string describe(Id id) const;

    View* root_;
    LayoutSolver solver_;
    std::unordered_map<const View*, std::unique_ptr<LayoutRecord>> records_;
    std::unordered_map<Id, std::weak_ptr<LayoutConstraint>> installed_;
    std::unordered_map<Id, std::pair<LayoutRecord*, const char*>> internal_;
    std::vector<std::weak_ptr<LayoutConstraint>> broken_;
    std::vector<LayoutRecord*> guides_;
    bool dirty_ = true;          // look at every view on the next pass
    bool solved_ = true;         // the solution changed since frames were last written
    bool retryBroken_ = false;   // a constraint went away; broken ones may fit now
    bool failed_ = false;        // numerical trouble: rebuild on the next pass
    bool inLayout_ = false;
};

} // namespace UI
