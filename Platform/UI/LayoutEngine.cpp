/*
 * Maps layout constraints onto a linear solver, with one engine per root view. Activation puts a
 * constraint on a process-wide unplaced list. The next solve, reached through the hook this file
 * installs into View, places each pending constraint into the engine of its views' top view.
 * Placing creates reference-counted records holding four solver variables (left, top, width and
 * height in root coordinates) for each view involved and each of its ancestors. A record also
 * carries the view's own constraints: the fixed root size, the autoresizing translation, or
 * intrinsic hugging and compression. A layout pass syncs records from the views, retries broken
 * constraints and writes solved frames back, repeating while safe-area insets move. Moving or
 * destroying views sends constraints back to the unplaced list, or deactivates them.
 */
#include "Platform/UI/LayoutEngine.h"

#include "Platform/Foundation/Log.h"
#include "Platform/UI/View.h"

#include <algorithm>
#include <cmath>

namespace UI {

// ---- per-view data ----

struct ViewLayoutState {
    explicit ViewLayoutState(View* v) : view(v) {}
    // Runs when the view's layoutEngineState releases this state. Constraints tied to the view go
    // inactive, and its records leave their engine.
    ~ViewLayoutState() { LayoutEngine::viewStateDestroyed(*this); }

    View* view;
    // These shared_ptrs keep active constraints alive; each constraint is listed once per distinct
    // view it involves.
    std::vector<std::shared_ptr<LayoutConstraint>> constraints;  // active ones involving the view
    // Index 0 is horizontal and 1 vertical, as in axisIndex. The defaults are 250 for hugging and
    // 750 for compression resistance.
    float hugging[2] = {LayoutPriority::DefaultLow, LayoutPriority::DefaultLow};
    float compression[2] = {LayoutPriority::DefaultHigh, LayoutPriority::DefaultHigh};
    std::weak_ptr<LayoutEngine> engine;  // the engine holding `record`
    // Owned by the engine's records_ map; this is only a back link, cleared when the record goes.
    LayoutRecord* record = nullptr;
    // Set only on a view that became the top of a tree holding placed constraints; engineFor reads
    // it.
    std::shared_ptr<LayoutEngine> hosted;  // the engine of the tree this view is the root of
};

// Counted by constraints that use the view, and by child records, since each record holds one
// reference on its parent's record.
struct LayoutRecord {
    enum class Mode { Root, Translated, Positioned };
    View* view = nullptr;
    ViewLayoutState* state = nullptr;
    LayoutRecord* parent = nullptr;
    int refs = 0;
    Mode mode = Mode::Positioned;
    // Root coordinates: the root record is pinned at (0,0), and write subtracts the parent's l and
    // t to get frames in superview coordinates.
    LayoutSolver::Variable l, t, w, h;
    // Root: left, top, width, height. Translated: left, width, top, height.
    LayoutSolver::ConstraintId own[4] = {};
    // The mask the translation was built from; sync compares it to detect a changed mask.
    unsigned mask = 0;
    double shares[4] = {};  // translated: left, width, top, height shares of the superview's size
    // Positioned: intrinsic size constraints per axis.
    LayoutSolver::ConstraintId hug[2] = {}, compress[2] = {};
    // -1 means that axis has no intrinsic metric and no hugging or compression constraints.
    double intrinsic[2] = {-1, -1};
    // The priorities last used. updateIntrinsic compares them to decide between changing a
    // constant and rebuilding.
    float hugPriority[2] = {}, compressPriority[2] = {};
    bool intrinsicDirty = true;
    // Safe-area guide.
    int guideRefs = 0;
    LayoutSolver::Variable gl, gt, gw, gh;
    LayoutSolver::ConstraintId guide[4] = {};
    // The insets last applied; guidesMoved compares them with the view's current insets.
    EdgeInsets insets;
};

namespace {

struct Registry {
    // Weak, so constraints released while waiting drop out and are skipped by placeUnplaced.
    std::vector<std::weak_ptr<LayoutConstraint>> unplaced;
    LayoutEngine::Statistics stats;
    bool hookInstalled = false;
};

Registry& registry()
{
    static Registry r;
    return r;
}

// layoutEngineState is an opaque pointer on View; the cast relies on it holding a ViewLayoutState,
// as stateFor creates.
ViewLayoutState* stateOf(const View& v) { return static_cast<ViewLayoutState*>(v.layoutEngineState.get()); }

ViewLayoutState& stateFor(View& v)
{
    // Created on first need; reads through stateOf return null before that.
    if (!v.layoutEngineState) v.layoutEngineState = std::make_shared<ViewLayoutState>(&v);
    return *stateOf(v);
}

View* topOf(View* v)
{
    while (v->superview()) v = v->superview();
    return v;
}

View* commonAncestor(View* a, View* b)
{
    // A null b (a constant-only constraint) gives a. Otherwise it returns the first of b's
    // ancestors, b included, that lies on a's chain. For root→p→a and root→q→b that is root; views
    // in separate trees give null.
    if (!b || a == b) return a;
    std::vector<View*> chain;
    for (View* v = a; v; v = v->superview()) chain.push_back(v);
    for (View* v = b; v; v = v->superview())
        if (std::find(chain.begin(), chain.end(), v) != chain.end()) return v;
    return nullptr;
}

// A relative tolerance of 1e-9 × max(1, |a|). For example, 1000 and 1000.0000005 differ by 5e-7,
// which is within 1e-6, so they count as equal.
bool near(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(a)); }

void placeUnplaced(bool dropOnly = false);

// View calls into the engine only through this hook, installed by LayoutEngine::install.
class Hook : public LayoutEngineHook {
public:
    void solveIfNeeded(View& view) override { LayoutEngine::solve(view); }
    void viewDidMoveToSuperview(View& view) override { LayoutEngine::viewMoved(view); }
    void intrinsicContentSizeDidChange(View& view) override { LayoutEngine::intrinsicSizeChanged(view); }
};

void markNeedsLayout(const LayoutConstraint& c)
{
    // Marks the first view's superview, because layout of the superview writes its subviews'
    // frames. A view with no superview is marked itself.
    if (auto v = c.firstItem().lock()) {
        if (View* s = v->superview())
            s->setNeedsLayout();
        else
            v->setNeedsLayout();
    }
}

void removeFromState(View* v, const LayoutConstraint& c)
{
    if (!v) return;
    ViewLayoutState* s = stateOf(*v);
    if (!s) return;
    auto& list = s->constraints;
    // Matches the constraint by identity. This may drop the view's reference to it, so callers
    // that still use the constraint hold their own reference first.
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &c; }), list.end());
}

} // namespace

// ---- process-wide entry points ----

void LayoutEngine::install()
{
    auto& r = registry();
    // Reinstalls when the flag is set but View no longer has a hook.
    if (r.hookInstalled && View::layoutEngineHook()) return;
    View::setLayoutEngineHook(std::make_shared<Hook>());
    r.hookInstalled = true;
}

LayoutEngine::Statistics LayoutEngine::statistics() { return registry().stats; }

// Null until some constraint has been placed in this view's tree.
std::shared_ptr<LayoutEngine> LayoutEngine::engineFor(const View& view)
{
    View* top = topOf(const_cast<View*>(&view));
    ViewLayoutState* s = stateOf(*top);
    return s ? s->hosted : nullptr;
}

LayoutEngine::LayoutEngine(View& root) : root_(&root) {}

LayoutEngine::~LayoutEngine()
{
    // The solver goes with the engine; whatever is still placed here waits for its next home.
    for (auto& [id, weak] : installed_) {
        // Records die with the engine, so the record pointers are cleared and each constraint
        // still installed waits on the unplaced list to be placed again.
        if (auto c = weak.lock()) {
            c->placement_ = LayoutConstraint::Placement::Unplaced;
            c->solverId_ = 0;
            std::fill(std::begin(c->records_), std::end(c->records_), nullptr);
            registry().unplaced.push_back(c);
        }
    }
    for (auto& weak : broken_) {
        // Only constraints still marked Broken are re-queued; others in the list have already
        // moved on.
        if (auto c = weak.lock(); c && c->placement_ == LayoutConstraint::Placement::Broken) {
            c->placement_ = LayoutConstraint::Placement::Unplaced;
            registry().unplaced.push_back(c);
        }
    }
    for (auto& [view, record] : records_) {
        // Unlinks the views' states so they do not point into records that are about to be freed.
        if (record->state) {
            record->state->record = nullptr;
            record->state->engine.reset();
        }
    }
}

void LayoutEngine::constraintActivated(LayoutConstraint& c)
{
    // The hook is installed lazily at the first activation.
    install();
    auto self = c.shared_from_this();
    auto a = c.first_.lock();
    auto b = c.second_ ? c.second_->lock() : nullptr;
    stateFor(*a).constraints.push_back(self);
    // A constraint between a view and itself is listed once.
    if (b && b != a) stateFor(*b).constraints.push_back(self);
    c.placement_ = LayoutConstraint::Placement::Unplaced;
    // Not solved here: the next solve call places it, once its views' tree is known.
    registry().unplaced.push_back(self);
    markNeedsLayout(c);
}

void LayoutEngine::constraintDeactivated(LayoutConstraint& c)
{
    auto a = c.first_.lock();
    auto b = c.second_ ? c.second_->lock() : nullptr;
    // Uninstalling first, while the constraint's records are still valid, lets the engine release
    // its references correctly.
    if (auto e = c.engine_.lock()) e->uninstall(c);
    c.placement_ = LayoutConstraint::Placement::None;
    markNeedsLayout(c);
    // Last: the views' lists may hold the last reference to the constraint.
    auto keep = c.weak_from_this().lock();
    removeFromState(a.get(), c);
    removeFromState(b.get(), c);
}

void LayoutEngine::constraintChanged(LayoutConstraint& c, bool priorityChanged)
{
    markNeedsLayout(c);
    auto e = c.engine_.lock();
    // An unplaced constraint has no engine; its new value is picked up when it is placed.
    if (!e) return;
    auto self = c.shared_from_this();
    c.reported_ = false;
    // A constant change on an installed constraint is made in place. A priority change, or any
    // change to a broken constraint, reinstalls it, which retries a broken one against the new
    // values.
    if (c.placement_ == LayoutConstraint::Placement::Installed && !priorityChanged) {
        e->updateConstant(c);
    } else if (c.placement_ == LayoutConstraint::Placement::Installed ||
               c.placement_ == LayoutConstraint::Placement::Broken) {
        e->uninstall(c);
        e->install(self, false);
    }
}

namespace {
// Constraints waiting for an engine: activated ones, and ones whose views moved. With `dropOnly`
// only those whose views no longer share an ancestor are dealt with (deactivated); the rest wait
// for the next pass.
void placeUnplaced(bool dropOnly)
{
    auto& reg = registry();
    if (reg.unplaced.empty()) return;
    // The list is moved out first because place can push the constraint straight back onto
    // registry().unplaced when its records cannot be acquired.
    auto pending = std::move(reg.unplaced);
    reg.unplaced.clear();
    for (auto& weak : pending) {
        auto c = weak.lock();
        if (!c || !c->isActive()) continue;
        // With dropOnly, constraints that still have a common ancestor go back on the list
        // unchanged.
        if (dropOnly && LayoutEngine::hasCommonAncestor(*c)) {
            reg.unplaced.push_back(c);
            continue;
        }
        LayoutEngine::place(c);
    }
}
} // namespace

bool LayoutEngine::hasCommonAncestor(const LayoutConstraint& c)
{
    auto a = c.first_.lock();
    auto b = c.second_ ? c.second_->lock() : nullptr;
    // A constant-only constraint needs only its first view; when a second item exists but has
    // expired, the result is false.
    return a && (b || !c.second_) && commonAncestor(a.get(), b.get());
}

void LayoutEngine::place(const std::shared_ptr<LayoutConstraint>& c)
{
    // Only Unplaced constraints are placed; entries that were already placed, or were dropped, are
    // skipped.
    if (c->placement_ != LayoutConstraint::Placement::Unplaced) return;
    auto a = c->first_.lock();
    auto b = c->second_ ? c->second_->lock() : nullptr;
    View* ancestor = (a && (b || !c->second_)) ? commonAncestor(a.get(), b.get()) : nullptr;
    if (!ancestor) {
        // Its views were taken apart (or are gone): like removing a view from its superview.
        c->setActive(false);
        return;
    }
    View* top = topOf(ancestor);
    auto& state = stateFor(*top);
    // The engine lives on the top view and is created at the first placement in that tree.
    if (!state.hosted) state.hosted = std::make_shared<LayoutEngine>(*top);
    // Passing reported_ as quiet keeps a conflict that was already logged from being logged again
    // when the constraint is placed anew.
    state.hosted->install(c, c->reported_);
}

void LayoutEngine::solve(View& view)
{
    // Pending constraints are placed first, so a tree whose first constraints were just activated
    // gets its engine before the lookup.
    placeUnplaced();
    View* top = topOf(&view);
    ViewLayoutState* state = stateOf(*top);
    if (!state || !state->hosted) return;
    if (state->hosted->failed_) {
        // Numerical trouble: start over with a fresh solver.
        auto old = std::move(state->hosted);
        // Dissolving sends every constraint back to the unplaced list. The old engine is then
        // destroyed with nothing left to re-queue, and placeUnplaced rebuilds a fresh engine on
        // the same top view.
        old->dissolve();
        old.reset();
        placeUnplaced();
        if (!state->hosted) return;
        // Clears any failure flagged while rebuilding, so this pass runs on the new solver.
        state->hosted->failed_ = false;
    }
    // A local reference keeps the engine alive even if the pass replaces state->hosted.
    auto engine = state->hosted;
    engine->layout(view);
}

void LayoutEngine::viewMoved(View& view)
{
    ViewLayoutState* state = stateOf(view);
    if (!state) return;
    // Only a former top view that gained a superview dissolves its engine; the old engine is
    // destroyed when `old` leaves this block.
    if (state->hosted && view.superview()) {
        // This tree joined another one: its constraints move to the new root's engine.
        auto old = std::move(state->hosted);
        old->dissolve();
    }
    if (state->record) {
        // Installed constraints that touch the moved subtree, and all broken ones, go back to the
        // unplaced list.
        if (auto e = state->engine.lock()) e->detachSubtree(state->record);
    }
    // Constraints tying the subtree to views it no longer shares an ancestor with are deactivated
    // now; the others find their engine on the next pass.
    placeUnplaced(true);
}

void LayoutEngine::intrinsicSizeChanged(View& view)
{
    ViewLayoutState* state = stateOf(view);
    if (!state || !state->record) return;
    // Only marks the record. The new size is read in sync during the next pass, and dirty_ makes
    // that pass a full one.
    state->record->intrinsicDirty = true;
    if (auto e = state->engine.lock()) e->dirty_ = true;
}

void LayoutEngine::contentPrioritiesChanged(View& view)
{
    // updateIntrinsic sees the changed priorities on the next pass and rebuilds the hugging and
    // compression constraints.
    intrinsicSizeChanged(view);
    view.setNeedsLayout();
}

void LayoutEngine::viewStateDestroyed(ViewLayoutState& state)
{
    // The view is being destroyed: its constraints go inactive, its subtree leaves the engine.
    auto constraints = std::move(state.constraints);
    state.constraints.clear();
    for (auto& c : constraints) {
        if (!c->active_) continue;
        // The flag is cleared directly, not through setActive, so the constraint is not looked up
        // in this dying state again.
        c->active_ = false;
        if (auto e = c->engine_.lock()) e->uninstall(*c);
        c->placement_ = LayoutConstraint::Placement::None;
        for (const LayoutItem* item : {&c->first_, c->second_ ? &*c->second_ : nullptr}) {
            if (!item) continue;
            if (auto v = item->lock(); v && stateOf(*v) != &state) removeFromState(v.get(), *c);
        }
    }
    if (state.record) {
        if (auto e = state.engine.lock()) {
            e->detachSubtree(state.record);
            // Anything still holding the record (should be nothing) must not reach the view.
            if (auto it = e->records_.find(state.view); it != e->records_.end()) {
                it->second->state = nullptr;
                it->second->view = nullptr;
                auto orphan = std::move(it->second);
                e->records_.erase(it);
                // The orphan is re-keyed by its own address, so the map still owns it for any
                // constraint that holds it, and release erases it by that same key.
                e->records_.emplace(static_cast<const View*>(static_cast<const void*>(orphan.get())), std::move(orphan));
            }
        }
        state.record = nullptr;
    }
    if (state.hosted) {
        auto hosted = std::move(state.hosted);
        // A null root makes any later layout call on this engine return at once; the constraints
        // go to the unplaced list, to be re-placed or deactivated.
        hosted->root_ = nullptr;
        hosted->dissolve();
    }
}

// ---- records: the views' variables ----

LayoutRecord* LayoutEngine::acquire(View& view)
{
    auto it = records_.find(&view);
    // An existing record gains a reference, and no variables are added.
    if (it != records_.end()) {
        ++it->second->refs;
        return it->second.get();
    }
    LayoutRecord* parent = nullptr;
    if (&view != root_) {
        // A view outside this engine's tree, with no path up to root_, gets no record, and the
        // caller treats the constraint as unplaced.
        if (!view.superview()) return nullptr;
        // Acquiring the parent first gives each record exactly one reference on its parent, which
        // release gives back as it walks up.
        parent = acquire(*view.superview());
        if (!parent) return nullptr;
    }
    auto owned = std::make_unique<LayoutRecord>();
    LayoutRecord* r = owned.get();
    r->view = &view;
    r->parent = parent;
    r->refs = 1;
    r->l = solver_.addVariable();
    r->t = solver_.addVariable();
    r->w = solver_.addVariable();
    r->h = solver_.addVariable();
    auto& state = stateFor(view);
    r->state = &state;
    state.record = r;
    state.engine = weak_from_this();
    records_.emplace(&view, std::move(owned));
    // The record must already be in records_ and linked to its state before its own constraints
    // are added.
    setUpOwn(r);
    dirty_ = true;
    return r;
}

void LayoutEngine::release(LayoutRecord* r)
{
    // Releasing a record to zero frees its variables and then drops the reference it held on its
    // parent, which may free the parent in turn.
    while (r && --r->refs <= 0) {
        LayoutRecord* parent = r->parent;
        removeOwn(r);
        while (r->guideRefs > 0) releaseGuide(r);
        for (Var v : {r->l, r->t, r->w, r->h}) solver_.removeVariable(v);
        if (r->state) {
            r->state->record = nullptr;
            r->state->engine.reset();
        }
        // Orphans (whose view was destroyed) are keyed by their own address.
        records_.erase(r->view ? r->view : static_cast<const View*>(static_cast<const void*>(r)));
        r = parent;
    }
}

void LayoutEngine::setUpOwn(LayoutRecord* r)
{
    using E = LayoutSolver::Expression;
    using Rel = LayoutSolver::Relation;
    // The root is pinned with required priority at (0,0) with its current bounds size; sync
    // updates that size later.
    if (!r->parent) {
        r->mode = LayoutRecord::Mode::Root;
        Size s = r->view->bounds().size;
        r->own[0] = addInternal(E(r->l), Rel::Equal, 1000, r, "root position");
        r->own[1] = addInternal(E(r->t), Rel::Equal, 1000, r, "root position");
        // The expression w − width = 0; for a root 320 wide, w − 320 = 0.
        r->own[2] = addInternal(E(r->w).add(E(-s.width)), Rel::Equal, 1000, r, "root size");
        r->own[3] = addInternal(E(r->h).add(E(-s.height)), Rel::Equal, 1000, r, "root size");
    } else if (r->view->translatesAutoresizingMaskIntoConstraints()) {
        r->mode = LayoutRecord::Mode::Translated;
        addTranslation(r);
    } else {
        r->mode = LayoutRecord::Mode::Positioned;
        r->intrinsicDirty = true;
        updateIntrinsic(r);
    }
}

void LayoutEngine::removeOwn(LayoutRecord* r)
{
    // Hugging and compression ids are zero for non-positioned records, and removeInternal ignores
    // zero ids.
    for (auto& id : r->own) removeInternal(id);
    for (int a = 0; a < 2; ++a) {
        removeInternal(r->hug[a]);
        removeInternal(r->compress[a]);
        // Resetting the metric to -1 makes the next updateIntrinsic rebuild its constraints.
        r->intrinsic[a] = -1;
    }
}

namespace {
Rect modelFrame(const View& v)
{
    // A frame in superview coordinates from the center and bounds size; center (60,40) with size
    // 100×20 gives (10,30,100,20).
    Point c = v.center();
    Size s = v.bounds().size;
    return Rect(c.x - s.width / 2, c.y - s.height / 2, s.width, s.height);
}
} // namespace

void LayoutEngine::addTranslation(LayoutRecord* r)
{
    // The frame follows the superview's size as autoresizing does: a size change is shared out
    // equally among the flexible parts (leading margin, size, trailing margin) of each axis.
    using E = LayoutSolver::Expression;
    using Rel = LayoutSolver::Relation;
    Rect f = modelFrame(*r->view);
    Size s = r->parent->view->bounds().size;
    unsigned m = r->view->autoresizingMask();
    r->mask = m;
    // Splits a size change equally over the flexible parts of one axis. With a flexible left
    // margin and width, n is 2 and each part gets a share of 0.5. A frame x of 10 and width of 100
    // in a parent 300 wide, with the parent widening to 400, gives x = 60 and width = 150, while
    // the right margin stays 190. With no flexible part every share is 0 and the frame is fixed.
    auto shares = [](bool a, bool size, bool b, double& posShare, double& sizeShare) {
        int n = int(a) + int(size) + int(b);
        posShare = (n && a) ? 1.0 / n : 0.0;
        sizeShare = (n && size) ? 1.0 / n : 0.0;
    };
    shares(m & Autoresizing::FlexibleLeftMargin, m & Autoresizing::FlexibleWidth, m & Autoresizing::FlexibleRightMargin,
           r->shares[0], r->shares[1]);
    shares(m & Autoresizing::FlexibleTopMargin, m & Autoresizing::FlexibleHeight, m & Autoresizing::FlexibleBottomMargin,
           r->shares[2], r->shares[3]);
    LayoutRecord* p = r->parent;
    // left - parent.left - kx * parent.width = x - kx * s.width, and so on.
    r->own[0] = addInternal(E(r->l).add(p->l, -1).add(p->w, -r->shares[0]).add(E(-(f.x() - r->shares[0] * s.width))),
                            Rel::Equal, 1000, r, "autoresizing mask");
    r->own[1] = addInternal(E(r->w).add(p->w, -r->shares[1]).add(E(-(f.width() - r->shares[1] * s.width))),
                            Rel::Equal, 1000, r, "autoresizing mask");
    r->own[2] = addInternal(E(r->t).add(p->t, -1).add(p->h, -r->shares[2]).add(E(-(f.y() - r->shares[2] * s.height))),
                            Rel::Equal, 1000, r, "autoresizing mask");
    r->own[3] = addInternal(E(r->h).add(p->h, -r->shares[3]).add(E(-(f.height() - r->shares[3] * s.height))),
                            Rel::Equal, 1000, r, "autoresizing mask");
}

void LayoutEngine::updateIntrinsic(LayoutRecord* r)
{
    using E = LayoutSolver::Expression;
    using Rel = LayoutSolver::Relation;
    r->intrinsicDirty = false;
    Size size = r->view->intrinsicContentSize();
    for (int a = 0; a < 2; ++a) {
        double metric = a == 0 ? size.width : size.height;
        // A negative or non-finite metric means the view has no intrinsic size on that axis.
        if (!std::isfinite(metric) || metric < 0) metric = -1;
        float hugP = r->state->hugging[a], compP = r->state->compression[a];
        Var v = a == 0 ? r->w : r->h;
        bool present = r->hug[a] != 0;
        if (metric < 0) {
            if (present) {
                removeInternal(r->hug[a]);
                removeInternal(r->compress[a]);
                solved_ = true;
            }
            r->intrinsic[a] = -1;
            continue;
        }
        // For example, an intrinsic width of 80 gives w <= 80 at the hugging priority and w >= 80
        // at the compression priority. With unchanged priorities, only the constants change in
        // place (−80); a changed priority rebuilds both.
        if (present && hugP == r->hugPriority[a] && compP == r->compressPriority[a]) {
            if (metric != r->intrinsic[a]) {
                for (Id id : {r->hug[a], r->compress[a]}) {
                    // setConstant takes the expression's constant term, hence −metric, matching
                    // the E(−metric) used when adding.
                    auto res = solver_.setConstant(id, -metric);
                    ++registry().stats.constantUpdates;
                    if (res.status == LayoutSolver::Status::Failed) failed_ = true;
                }
                solved_ = true;
            }
        } else {
            removeInternal(r->hug[a]);
            removeInternal(r->compress[a]);
            r->hug[a] = addInternal(E(v).add(E(-metric)), Rel::LessOrEqual, hugP, r, "content hugging");
            r->compress[a] = addInternal(E(v).add(E(-metric)), Rel::GreaterOrEqual, compP, r, "compression resistance");
        }
        r->intrinsic[a] = metric;
        r->hugPriority[a] = hugP;
        r->compressPriority[a] = compP;
    }
}

void LayoutEngine::acquireGuide(LayoutRecord* r)
{
    // Only the first reference creates the guide's variables and constraints; later ones only
    // count.
    if (r->guideRefs++ > 0) return;
    r->gl = solver_.addVariable();
    r->gt = solver_.addVariable();
    r->gw = solver_.addVariable();
    r->gh = solver_.addVariable();
    updateGuideInsets(r, true);
    guides_.push_back(r);
}

void LayoutEngine::releaseGuide(LayoutRecord* r)
{
    if (--r->guideRefs > 0) return;
    for (auto& id : r->guide) removeInternal(id);
    for (Var v : {r->gl, r->gt, r->gw, r->gh}) solver_.removeVariable(v);
    guides_.erase(std::remove(guides_.begin(), guides_.end(), r), guides_.end());
}

void LayoutEngine::updateGuideInsets(LayoutRecord* r, bool force)
{
    using E = LayoutSolver::Expression;
    using Rel = LayoutSolver::Relation;
    EdgeInsets in = r->view->safeAreaInsets();
    if (!force && in == r->insets) return;
    r->insets = in;
    // Constant terms for gl = l + left, gt = t + top, gw = w − (left + right) and gh = h − (top +
    // bottom). Left and right insets of 16 on a width of 320 give a guide width of 288.
    double constants[4] = {-in.left, -in.top, in.left + in.right, in.top + in.bottom};
    // `force` rebuilds all four constraints; otherwise only their constants change, which needs
    // the constraints to exist already.
    if (force) {
        for (auto& id : r->guide) removeInternal(id);
        r->guide[0] = addInternal(E(r->gl).add(r->l, -1).add(E(constants[0])), Rel::Equal, 1000, r, "safe area");
        r->guide[1] = addInternal(E(r->gt).add(r->t, -1).add(E(constants[1])), Rel::Equal, 1000, r, "safe area");
        r->guide[2] = addInternal(E(r->gw).add(r->w, -1).add(E(constants[2])), Rel::Equal, 1000, r, "safe area");
        r->guide[3] = addInternal(E(r->gh).add(r->h, -1).add(E(constants[3])), Rel::Equal, 1000, r, "safe area");
    } else {
        for (int i = 0; i < 4; ++i) {
            if (solver_.setConstant(r->guide[i], constants[i]).status == LayoutSolver::Status::Failed) failed_ = true;
            ++registry().stats.constantUpdates;
        }
    }
    solved_ = true;
}

LayoutSolver::ConstraintId LayoutEngine::addInternal(const LayoutSolver::Expression& e, LayoutSolver::Relation rel,
                                                     double priority, LayoutRecord* r, const char* kind)
{
    // The view's own constraints go through here so that internal_ can name them in conflict logs.
    auto res = solver_.addConstraint(e, rel, priority);
    ++registry().stats.solverAdds;
    solved_ = true;
    if (res.status == LayoutSolver::Status::Failed) failed_ = true;
    // When unsatisfiable, the constraint is logged and not added, and 0 is returned; the view's
    // own frame rule is what gives way.
    if (res.status == LayoutSolver::Status::Unsatisfiable) {
        // The view's own constraints conflict with required ones already in place (a view that
        // still translates its mask and is also pinned by constraints): the newest one gives way.
        ++registry().stats.unsatisfiable;
        Foundation::log("Unable to simultaneously satisfy constraints.");
        for (Id id : res.conflicts) Foundation::log("    " + describe(id));
        Foundation::log(std::string("Will attempt to recover by breaking constraint <") + kind + " of view>");
        return 0;
    }
    // A numerical Failed still records the id: failed_ makes the next solve rebuild the engine.
    if (!res.ok() && res.status != LayoutSolver::Status::Failed) return 0;
    internal_[res.id] = {r, kind};
    return res.id;
}

void LayoutEngine::removeInternal(Id& id)
{
    // The id is taken by reference and set to 0 below, so removing the same id twice is harmless.
    if (!id) return;
    solver_.removeConstraint(id);
    ++registry().stats.solverRemoves;
    internal_.erase(id);
    id = 0;
    solved_ = true;
    // Removing a constraint may leave room for broken constraints, so the next pass retries them.
    retryBroken_ = true;
}

// ---- constraints ----

void LayoutEngine::install(const std::shared_ptr<LayoutConstraint>& c, bool quiet)
{
    using E = LayoutSolver::Expression;
    using Rel = LayoutSolver::Relation;
    auto a = c->first_.lock();
    auto b = c->second_ ? c->second_->lock() : nullptr;
    // The engine is set before acquiring, so a constraint sent back to the unplaced list still
    // reaches this engine if it changes.
    c->engine_ = weak_from_this();
    dirty_ = true;
    LayoutRecord* ra = a ? acquire(*a) : nullptr;
    LayoutRecord* rb = b ? acquire(*b) : nullptr;
    // A position constraint with a multiplier must be measured from the views' common ancestor,
    // because variables are in root coordinates. The term added below makes first −
    // ancestor.origin = m · (second − ancestor.origin) + constant. For example, centerX == 0.5 ×
    // container.trailing then means half the container's width from the container's left edge.
    bool relative = c->second_ && isPosition(c->firstAttribute_) && c->multiplier_ != 1.0;
    View* ancestor = relative && a && b ? commonAncestor(a.get(), b.get()) : nullptr;
    LayoutRecord* rr = ancestor ? acquire(*ancestor) : nullptr;
    c->records_[0] = ra;
    c->records_[1] = rb;
    c->records_[2] = rr;
    // Any missing record (a view not in this engine's tree) returns the constraint to the unplaced
    // list without changing the solver.
    if (!ra || (c->second_ && !rb) || (relative && !rr)) {
        releaseRefs(*c);
        c->placement_ = LayoutConstraint::Placement::Unplaced;
        registry().unplaced.push_back(c);
        return;
    }
    if (c->first_.safeAreaGuide) acquireGuide(ra);
    if (c->second_ && c->second_->safeAreaGuide) acquireGuide(rb);
    // Makes releaseRefs give each guide reference back exactly once.
    c->guidesHeld_ = true;

    auto anchor = [](LayoutRecord* r, bool guide, LayoutAttribute attr) {
        Var l = guide ? r->gl : r->l, t = guide ? r->gt : r->t, w = guide ? r->gw : r->w, h = guide ? r->gh : r->h;
        switch (attr) {
        case LayoutAttribute::Leading: return E(l);
        // Trailing is l + w and centerX is l + w/2; guide items use the inset guide variables
        // instead.
        case LayoutAttribute::Trailing: return E(l).add(w, 1);
        case LayoutAttribute::CenterX: return E(l).add(w, 0.5);
        case LayoutAttribute::Top: return E(t);
        case LayoutAttribute::Bottom: return E(t).add(h, 1);
        case LayoutAttribute::CenterY: return E(t).add(h, 0.5);
        case LayoutAttribute::Width: return E(w);
        case LayoutAttribute::Height: return E(h);
        case LayoutAttribute::NotAnAttribute: break;
        }
        return E();
    };
    // first - multiplier * second - constant (relation) 0
    E e = anchor(ra, c->first_.safeAreaGuide, c->firstAttribute_);
    if (rb) e.add(anchor(rb, c->second_->safeAreaGuide, c->secondAttribute_), -c->multiplier_);
    if (rr) e.add(isHorizontal(c->firstAttribute_) ? rr->l : rr->t, c->multiplier_ - 1.0);
    // The constant is subtracted so that the expression reads first − m·second − constant;
    // updateConstant sets the term to −constant to match.
    e.constant -= c->constant_;
    Rel rel = c->relation_ == LayoutRelation::Equal             ? Rel::Equal
              : c->relation_ == LayoutRelation::LessThanOrEqual ? Rel::LessOrEqual
                                                                : Rel::GreaterOrEqual;
    auto res = solver_.addConstraint(e, rel, c->priority_);
    ++registry().stats.solverAdds;
    solved_ = true;
    if (res.status == LayoutSolver::Status::Failed) failed_ = true;
    // A numerical failure still counts as installed, and the next solve rebuilds the engine.
    if (res.ok() || res.status == LayoutSolver::Status::Failed) {
        c->placement_ = LayoutConstraint::Placement::Installed;
        c->solverId_ = res.id;
        installed_[res.id] = c;
        return;
    }
    releaseRefs(*c);
    // An unsatisfiable constraint holds no references while broken; a retry acquires them again.
    breakConstraint(c, res.conflicts, quiet);
}

void LayoutEngine::breakConstraint(const std::shared_ptr<LayoutConstraint>& c, const std::vector<Id>& conflicts,
                                   bool quiet)
{
    c->placement_ = LayoutConstraint::Placement::Broken;
    c->solverId_ = 0;
    c->engine_ = weak_from_this();
    // Each constraint is listed once. Keeping engine_ set lets later changes and uninstall find it
    // while it is broken.
    if (std::none_of(broken_.begin(), broken_.end(), [&](const auto& w) { return w.lock() == c; }))
        broken_.push_back(c);
    // quiet is used for retries and re-placements, so one unchanged conflict is logged once.
    if (quiet) return;
    // All conflicting constraints are required; the one that came last gives way.
    ++registry().stats.unsatisfiable;
    c->reported_ = true;
    Foundation::log("Unable to simultaneously satisfy constraints.");
    for (Id id : conflicts) Foundation::log("    " + describe(id));
    Foundation::log("    " + c->description());
    Foundation::log("Will attempt to recover by breaking constraint " + c->description());
}

void LayoutEngine::releaseRefs(LayoutConstraint& c)
{
    LayoutRecord* ra = c.records_[0];
    LayoutRecord* rb = c.records_[1];
    LayoutRecord* rr = c.records_[2];
    std::fill(std::begin(c.records_), std::end(c.records_), nullptr);
    // Guide references are released before the records, since releasing a record frees its
    // variables.
    if (c.guidesHeld_) {
        c.guidesHeld_ = false;
        if (ra && c.first_.safeAreaGuide) releaseGuide(ra);
        if (rb && c.second_ && c.second_->safeAreaGuide) releaseGuide(rb);
    }
    // Released in the reverse of the order acquired: ancestor, second, first.
    release(rr);
    release(rb);
    release(ra);
}

void LayoutEngine::uninstall(LayoutConstraint& c)
{
    // An installed constraint leaves the solver and drops its records, and broken constraints get
    // a retry.
    if (c.placement_ == LayoutConstraint::Placement::Installed) {
        Id id = c.solverId_;
        solver_.removeConstraint(id);
        ++registry().stats.solverRemoves;
        installed_.erase(id);
        releaseRefs(c);
        solved_ = true;
        retryBroken_ = true;
        dirty_ = true;
    } else if (c.placement_ == LayoutConstraint::Placement::Broken) {
        // A broken constraint only leaves the list; expired entries are pruned at the same time.
        broken_.erase(std::remove_if(broken_.begin(), broken_.end(),
                                     [&](const auto& w) {
                                         auto p = w.lock();
                                         return !p || p.get() == &c;
                                     }),
                      broken_.end());
    }
    // Callers that want the constraint placed again set Unplaced themselves afterwards.
    c.placement_ = LayoutConstraint::Placement::None;
    c.solverId_ = 0;
    c.engine_.reset();
}

void LayoutEngine::updateConstant(LayoutConstraint& c)
{
    auto res = solver_.setConstant(c.solverId_, -c.constant_);
    ++registry().stats.constantUpdates;
    solved_ = true;
    if (res.status == LayoutSolver::Status::Failed) failed_ = true;
    // A new constant that makes the constraint unsatisfiable breaks it and logs the conflict,
    // since `quiet` is false.
    if (res.status != LayoutSolver::Status::Unsatisfiable) return;
    auto self = c.shared_from_this();
    uninstall(c);
    breakConstraint(self, res.conflicts, false);
}

void LayoutEngine::detachSubtree(LayoutRecord* top)
{
    auto under = [top](LayoutRecord* r) {
        for (; r; r = r->parent)
            if (r == top) return true;
        return false;
    };
    std::vector<std::shared_ptr<LayoutConstraint>> moving;
    for (auto& [id, weak] : installed_) {
        auto c = weak.lock();
        // Includes constraints whose common-ancestor record lies in the subtree, not only those on
        // its views.
        if (c && (under(c->records_[0]) || under(c->records_[1]) || under(c->records_[2]))) moving.push_back(c);
    }
    // Every broken constraint is re-queued as well, so all of them are tried again after the move.
    for (auto& weak : broken_)
        if (auto c = weak.lock()) moving.push_back(c);
    for (auto& c : moving) {
        uninstall(*c);
        c->placement_ = LayoutConstraint::Placement::Unplaced;
        registry().unplaced.push_back(c);
    }
    dirty_ = true;
}

void LayoutEngine::dissolve()
{
    std::vector<std::shared_ptr<LayoutConstraint>> moving;
    for (auto& [id, weak] : installed_)
        if (auto c = weak.lock()) moving.push_back(c);
    for (auto& weak : broken_)
        if (auto c = weak.lock()) moving.push_back(c);
    for (auto& c : moving) {
        uninstall(*c);
        c->placement_ = LayoutConstraint::Placement::Unplaced;
        registry().unplaced.push_back(c);
    }
    installed_.clear();
    broken_.clear();
}

// ---- the pass ----

void LayoutEngine::layout(View& view)
{
    // Guards against re-entry, since setting frames in write can trigger layout again. A null root
    // means the root view was destroyed.
    if (inLayout_ || !root_) return;
    inLayout_ = true;
    ++registry().stats.passes;
    auto keepAlive = shared_from_this();
    // A full pass syncs and writes every record. Otherwise only `view` and its direct subviews are
    // synced, and only those subviews are written.
    bool full = dirty_ || &view == root_;
    dirty_ = false;
    // Writing frames can change safe-area insets, which change guide constants and need another
    // solve. Up to three rounds run, and every round after the first is full.
    for (int round = 0; round < 3; ++round) {
        if (full) {
            std::vector<LayoutRecord*> all;
            all.reserve(records_.size());
            for (auto& [v, r] : records_) all.push_back(r.get());
            for (LayoutRecord* r : all)
                if (r->view) sync(r);
        } else {
            if (ViewLayoutState* s = stateOf(view); s && s->record) sync(s->record);
            for (auto& sub : view.subviews())
                if (ViewLayoutState* s = stateOf(*sub); s && s->record) sync(s->record);
        }
        if (retryBroken_) {
            retryBroken_ = false;
            // A copy, because install and uninstall edit broken_ during the loop.
            auto retry = broken_;
            for (auto& weak : retry) {
                auto c = weak.lock();
                if (!c || c->placement_ != LayoutConstraint::Placement::Broken) continue;
                uninstall(*c);
                // Quiet, so a conflict that still holds is not logged again.
                install(c, true);
            }
        }
        if (solved_ || full) {
            solved_ = false;
            std::vector<LayoutRecord*> placed;
            placed.reserve(records_.size());
            for (auto& [v, r] : records_)
                if (r->mode == LayoutRecord::Mode::Positioned && r->view) placed.push_back(r.get());
            for (LayoutRecord* r : placed) write(r);
        } else {
            for (auto& sub : view.subviews())
                if (ViewLayoutState* s = stateOf(*sub); s && s->record && s->record->mode == LayoutRecord::Mode::Positioned)
                    write(s->record);
        }
        // Stops once no guide moved and the last write changed nothing in the solver.
        if (!guidesMoved() && !solved_) break;
        full = true;
    }
    inLayout_ = false;
}

bool LayoutEngine::sync(LayoutRecord* r)
{
    View& v = *r->view;
    if (r->mode == LayoutRecord::Mode::Root) {
        Size s = v.bounds().size;
        // A changed root size updates the two size constants; the position constants stay at 0.
        if (!near(solver_.value(r->w), s.width) || !near(solver_.value(r->h), s.height)) {
            solver_.setConstant(r->own[2], -s.width);
            solver_.setConstant(r->own[3], -s.height);
            registry().stats.constantUpdates += 2;
            solved_ = true;
        }
        return true;
    }
    bool translated = v.translatesAutoresizingMaskIntoConstraints();
    // A view that switched translatesAutoresizingMaskIntoConstraints gets its own constraints
    // rebuilt for the new mode.
    if (translated != (r->mode == LayoutRecord::Mode::Translated)) {
        removeOwn(r);
        setUpOwn(r);
        return true;
    }
    if (r->mode == LayoutRecord::Mode::Translated) {
        Rect f = modelFrame(v);
        double px = solver_.value(r->l) - solver_.value(r->parent->l);
        double py = solver_.value(r->t) - solver_.value(r->parent->t);
        bool same = near(px, f.x()) && near(py, f.y()) && near(solver_.value(r->w), f.width()) &&
                    near(solver_.value(r->h), f.height());
        // The solved frame relative to the parent is compared with the view's frame. If they match
        // and the mask is unchanged, nothing is done.
        if (same && v.autoresizingMask() == r->mask) return false;
        // Someone set the frame (or the mask): take it as the new reference.
        if (v.autoresizingMask() != r->mask) {
            removeOwn(r);
            addTranslation(r);
            return true;
        }
        Size s = r->parent->view->bounds().size;
        // The constants use the same formula as addTranslation, so the frame set now becomes the
        // reference for the current parent size.
        double constants[4] = {-(f.x() - r->shares[0] * s.width), -(f.width() - r->shares[1] * s.width),
                               -(f.y() - r->shares[2] * s.height), -(f.height() - r->shares[3] * s.height)};
        for (int i = 0; i < 4; ++i) {
            if (!r->own[i]) continue;
            auto res = solver_.setConstant(r->own[i], constants[i]);
            ++registry().stats.constantUpdates;
            if (res.status == LayoutSolver::Status::Failed) failed_ = true;
        }
        solved_ = true;
        return true;
    }
    // Positioned views only refresh their intrinsic constraints here; their frames are written in
    // write.
    if (r->intrinsicDirty) updateIntrinsic(r);
    return false;
}

void LayoutEngine::write(LayoutRecord* r)
{
    if (!r->parent) return;
    double x = solver_.value(r->l) - solver_.value(r->parent->l);
    double y = solver_.value(r->t) - solver_.value(r->parent->t);
    // Negative solved sizes are clamped to 0.
    double w = std::max(0.0, solver_.value(r->w));
    double h = std::max(0.0, solver_.value(r->h));
    View& v = *r->view;
    Rect b = v.bounds();
    // Only a size or center that differs beyond the tolerance is set. For example, l = 30 and
    // parent l = 10 with w = 100 gives x = 20 and center x = 70.
    if (!near(b.width(), w) || !near(b.height(), h)) {
        v.setBounds(Rect(b.origin, Size{w, h}));
        ++registry().stats.framesSet;
    }
    Point c = v.center();
    Point want{x + w / 2, y + h / 2};
    if (!near(c.x, want.x) || !near(c.y, want.y)) {
        v.setCenter(want);
        ++registry().stats.framesSet;
    }
}

bool LayoutEngine::guidesMoved()
{
    bool moved = false;
    for (LayoutRecord* r : std::vector<LayoutRecord*>(guides_)) {
        if (!r->view || r->view->safeAreaInsets() == r->insets) continue;
        updateGuideInsets(r, false);
        moved = true;
    }
    return moved;
}

std::string LayoutEngine::describe(Id id) const
{
    // Conflict ids name a user constraint by its description, an internal one by its kind and view
    // address, and anything else as "<constraint>".
    if (auto it = installed_.find(id); it != installed_.end()) {
        if (auto c = it->second.lock()) return c->description();
    }
    if (auto it = internal_.find(id); it != internal_.end()) {
        std::string name = "view";
        if (it->second.first && it->second.first->view) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%p", static_cast<const void*>(it->second.first->view));
            name = buf;
        }
        return std::string("<") + it->second.second + " of view " + name + ">";
    }
    return "<constraint>";
}

// ---- the view's side (declared in View.h) ----

namespace {
float clampPriority(float p)
{
    // Non-finite input becomes DefaultLow (250) for both the hugging and the compression setters.
    if (!std::isfinite(p)) return LayoutPriority::DefaultLow;
    return std::clamp(p, 1.0f, LayoutPriority::Required);
}
int axisIndex(LayoutAxis axis) { return axis == LayoutAxis::Horizontal ? 0 : 1; }
} // namespace

float View::contentHuggingPriority(LayoutAxis axis) const
{
    const ViewLayoutState* s = stateOf(*this);
    // A view with no layout state reports the defaults without creating state.
    return s ? s->hugging[axisIndex(axis)] : LayoutPriority::DefaultLow;
}

void View::setContentHuggingPriority(float priority, LayoutAxis axis)
{
    // Creates the state if needed; the record picks up the change on the next pass.
    stateFor(*this).hugging[axisIndex(axis)] = clampPriority(priority);
    LayoutEngine::contentPrioritiesChanged(*this);
}

float View::contentCompressionResistancePriority(LayoutAxis axis) const
{
    const ViewLayoutState* s = stateOf(*this);
    return s ? s->compression[axisIndex(axis)] : LayoutPriority::DefaultHigh;
}

void View::setContentCompressionResistancePriority(float priority, LayoutAxis axis)
{
    stateFor(*this).compression[axisIndex(axis)] = clampPriority(priority);
    LayoutEngine::contentPrioritiesChanged(*this);
}

std::vector<std::shared_ptr<LayoutConstraint>> View::constraints() const
{
    const ViewLayoutState* s = stateOf(*this);
    // Returns a copy of the active constraints that involve this view.
    return s ? s->constraints : std::vector<std::shared_ptr<LayoutConstraint>>{};
}

} // namespace UI
