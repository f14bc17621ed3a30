// Layout engine: a screen of 200 views held by 800 constraints (50 rows of a container and three
// children), laid out after a constant change, after a multiplier swap, and from scratch.
#include "Platform/UI/LayoutAnchor.h"
#include "Platform/UI/LayoutConstraint.h"
#include "Platform/UI/LayoutEngine.h"
#include "Platform/UI/View.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace UI;

namespace {

using ConstraintPtr = std::shared_ptr<LayoutConstraint>;

// One built screen: the root view, all 800 constraints in order, and the two constraints that the
// benchmarks change.
struct Screen {
    std::shared_ptr<View> root;
    std::vector<ConstraintPtr> constraints;
    ConstraintPtr firstTop;
    // Replaced by each multiplier swap, so it always points at the active constraint.
    ConstraintPtr rowHeight;  // of a row in the middle
};

// With autoresizing-mask translation off, only the constraints below position the view.
std::shared_ptr<View> child(const std::shared_ptr<View>& parent)
{
    auto v = std::make_shared<View>();
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    parent->addSubview(v);
    return v;
}

// 50 rows × 16 constraints = 800. Each box hangs 2 points below the previous one (the first 20
// below the root), and its height is 0.015 × the root's 800 = 12 points. With activate false the
// constraints stay inactive, for the first-layout benchmark.
Screen build(bool activate)
{
    Screen s;
    s.root = std::make_shared<View>(Rect(0, 0, 400, 800));
    auto& c = s.constraints;
    std::shared_ptr<View> previous;
    for (int row = 0; row < 50; ++row) {
        auto box = child(s.root);
        auto a = child(box), b = child(box), d = child(box);
        auto top = previous ? box->topAnchor().constraintEqualTo(previous->bottomAnchor(), 2)
                            : box->topAnchor().constraintEqualTo(s.root->topAnchor(), 20);
        auto height = box->heightAnchor().constraintEqualTo(s.root->heightAnchor(), 0.015, 0);
        if (row == 0) s.firstTop = top;
        if (row == 25) s.rowHeight = height;
        // b asks for a width of 400 at priority 250 but may not reach 8 points short of d. The
        // engine has to settle that low-priority wish against the inequality.
        auto capB = b->trailingAnchor().constraintLessThanOrEqualTo(d->leadingAnchor(), -8);
        auto wishB = b->widthAnchor().constraintEqualToConstant(400);
        wishB->setPriority(250);
        c.insert(c.end(), {
            box->leadingAnchor().constraintEqualTo(s.root->leadingAnchor()),
            box->trailingAnchor().constraintEqualTo(s.root->trailingAnchor()),
            top,
            height,
            a->leadingAnchor().constraintEqualTo(box->leadingAnchor(), 8),
            a->centerYAnchor().constraintEqualTo(box->centerYAnchor()),
            a->widthAnchor().constraintEqualToConstant(40),
            a->heightAnchor().constraintEqualTo(box->heightAnchor(), 0.8, 0),
            b->leadingAnchor().constraintEqualTo(a->trailingAnchor(), 8),
            capB,
            b->topAnchor().constraintEqualTo(box->topAnchor()),
            b->bottomAnchor().constraintEqualTo(box->bottomAnchor()),
            d->trailingAnchor().constraintEqualTo(box->trailingAnchor(), -8),
            d->centerYAnchor().constraintEqualTo(box->centerYAnchor()),
            d->widthAnchor().constraintEqualTo(a->widthAnchor()),
            wishB,
        });
        previous = box;
    }
    if (activate) {
        LayoutConstraint::activate(c);
        s.root->layoutIfNeeded();
    }
    return s;
}

void BM_LayoutAfterConstantChange(benchmark::State& state)
{
    Screen s = build(true);
    double constant = 20;
    for (auto _ : state) {
        // Alternates between 20 and 30. Every row is chained to the first, so all 50 rows move.
        constant = constant == 20 ? 30 : 20;
        s.firstTop->setConstant(constant);
        s.root->layoutIfNeeded();
    }
    state.counters["views"] = double(LayoutEngine::engineFor(*s.root)->viewCount());
    state.counters["constraints"] = double(s.constraints.size());
}
BENCHMARK(BM_LayoutAfterConstantChange)->Unit(benchmark::kMicrosecond);

void BM_LayoutAfterMultiplierSwap(benchmark::State& state)
{
    Screen s = build(true);
    bool hidden = false;
    for (auto _ : state) {
        hidden = !hidden;
        // A copy is made because the multiplier is fixed on a constraint. A multiplier of 0.00001
        // makes the row 0.008 points tall. The old constraint is deactivated before the copy
        // activates, so the row never holds two height constraints.
        auto fresh = s.rowHeight->copyWithMultiplier(hidden ? 0.00001 : 0.015);
        fresh->setPriority(s.rowHeight->priority());
        s.rowHeight->setActive(false);
        fresh->setActive(true);
        s.rowHeight = fresh;
        s.root->layoutIfNeeded();
    }
}
BENCHMARK(BM_LayoutAfterMultiplierSwap)->Unit(benchmark::kMicrosecond);

void BM_LayoutWithNothingChanged(benchmark::State& state)
{
    Screen s = build(true);
    // Nothing is dirty, so this times a pass with no work.
    for (auto _ : state) s.root->layoutIfNeeded();
}
BENCHMARK(BM_LayoutWithNothingChanged)->Unit(benchmark::kMicrosecond);

void BM_FirstLayoutOfTheScreen(benchmark::State& state)
{
    for (auto _ : state) {
        // Building and teardown (assigning an empty Screen drops views and constraints) are
        // untimed, leaving only activation and the first layout measured.
        state.PauseTiming();
        Screen s = build(false);
        state.ResumeTiming();
        LayoutConstraint::activate(s.constraints);
        s.root->layoutIfNeeded();
        state.PauseTiming();
        s = Screen{};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstLayoutOfTheScreen)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
