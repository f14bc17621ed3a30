/*
 * Exercises the layout constraint solver. Variables come from addVariable, and each constraint is
 * an expression compared with zero at a priority. value() reads the current solution, and
 * isConsistent and rowCount give checks on the solver's internal state. Priority 1000 behaves as
 * required: a constraint that cannot be met at 1000 is refused with the ids of the constraints it
 * clashes with. Lower priorities are preferences, and a higher one beats any number of lower ones.
 * The tests cover adding, removing and changing constants, and check that a refused edit leaves
 * the solver as it was.
 */
#include "Platform/UI/LayoutSolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using UI::LayoutSolver;
using Expr = LayoutSolver::Expression;
using Rel = LayoutSolver::Relation;
using Status = LayoutSolver::Status;

namespace {

// a*x + b*y + c
Expr lin(LayoutSolver::Variable x, double a, LayoutSolver::Variable y = {}, double b = 0, double c = 0)
{
    // Builds a*x + b*y + c, and the relation compares this sum with zero, so a constant of -10
    // with Equal means x = 10. When y tests false (the default), the second term is skipped and b
    // is ignored.
    Expr e(x, a);
    if (y) e.add(y, b);
    e.constant = c;
    return e;
}

} // namespace

TEST(LayoutSolver, EqualitiesAndInequalitiesHold)
{
    LayoutSolver s;
    auto x = s.addVariable(), y = s.addVariable(), w = s.addVariable();
    // The target sits in the constant with its sign flipped: x - 10 = 0.
    ASSERT_TRUE(s.addConstraint(lin(x, 1, {}, 0, -10), Rel::Equal, 1000).ok());     // x = 10
    ASSERT_TRUE(s.addConstraint(lin(w, 1, {}, 0, -100), Rel::Equal, 1000).ok());    // w = 100
    // y - x - w = 0, built from the helper's two terms plus one more from add.
    ASSERT_TRUE(s.addConstraint(lin(y, 1, x, -1, 0).add(w, -1), Rel::Equal, 1000).ok());  // y = x + w
    ASSERT_TRUE(s.addConstraint(lin(y, 1, {}, 0, -50), Rel::GreaterOrEqual, 1000).ok());   // y >= 50
    EXPECT_DOUBLE_EQ(s.value(x), 10);
    // y = 10 + 100 = 110, which already meets y >= 50.
    EXPECT_DOUBLE_EQ(s.value(y), 110);
    // At 500 this constraint is optional, so the solver does not refuse it; it stays unmet because
    // the required equalities fix y at 110.
    ASSERT_TRUE(s.addConstraint(lin(y, 1, {}, 0, -80), Rel::LessOrEqual, 500).ok());  // y <= 80 (optional)
    EXPECT_DOUBLE_EQ(s.value(y), 110);  // the required equalities win
    EXPECT_TRUE(s.isConsistent());
}

TEST(LayoutSolver, HigherPriorityWinsLexicographically)
{
    // One 999 constraint against many 998 constraints pulling the other way: 999 still wins.
    LayoutSolver s;
    auto x = s.addVariable();
    std::vector<LayoutSolver::Variable> others;
    for (int i = 0; i < 20; ++i) {
        auto v = s.addVariable();
        others.push_back(v);
        // Ties each of the twenty variables to x, so every one of their 998 wishes for 200 pulls
        // on x.
        ASSERT_TRUE(s.addConstraint(lin(v, 1, x, -1), Rel::Equal, 1000).ok());  // v = x
        ASSERT_TRUE(s.addConstraint(lin(v, 1, {}, 0, -200), Rel::Equal, 998).ok());  // v = 200 @998
    }
    // Priorities compare lexicographically rather than summing weights: one 999 constraint
    // outweighs twenty at 998, so x = 100 and each v follows it.
    ASSERT_TRUE(s.addConstraint(lin(x, 1, {}, 0, -100), Rel::Equal, 999).ok());  // x = 100 @999
    EXPECT_NEAR(s.value(x), 100, 1e-9);
    for (auto v : others) EXPECT_NEAR(s.value(v), 100, 1e-9);
}

TEST(LayoutSolver, PriorityTable)
{
    struct Case {
        double strong, weak;
        // expect is the value of x that the higher priority of the two should produce.
        double expect;  // x = 10 @strong vs x = 20 @weak
    } cases[] = {{1000, 750, 10}, {999, 250, 10}, {250, 999, 20}, {751, 750, 10}, {750, 1000, 20}};
    for (const auto& c : cases) {
        LayoutSolver s;
        auto x = s.addVariable();
        ASSERT_TRUE(s.addConstraint(lin(x, 1, {}, 0, -10), Rel::Equal, c.strong).ok());
        ASSERT_TRUE(s.addConstraint(lin(x, 1, {}, 0, -20), Rel::Equal, c.weak).ok());
        EXPECT_NEAR(s.value(x), c.expect, 1e-9) << c.strong << " vs " << c.weak;
    }
}

TEST(LayoutSolver, UnsatisfiableRequiredIsRefusedAndNamesTheConflict)
{
    LayoutSolver s;
    auto x = s.addVariable(), y = s.addVariable();
    auto a = s.addConstraint(lin(x, 1, {}, 0, -10), Rel::Equal, 1000);   // x = 10
    auto b = s.addConstraint(lin(y, 1, x, -1, -5), Rel::Equal, 1000);     // y = x + 5
    auto c = s.addConstraint(lin(y, 1, {}, 0, -30), Rel::LessOrEqual, 1000);  // y <= 30
    ASSERT_TRUE(a.ok() && b.ok() && c.ok());

    // x = 10 and y = x + 5 force y = 15, so y = 40 cannot hold at 1000. The conflict ids must come
    // from a, b and c only.
    auto bad = s.addConstraint(lin(y, 1, {}, 0, -40), Rel::Equal, 1000);  // y = 40: impossible
    EXPECT_EQ(bad.status, Status::Unsatisfiable);
    EXPECT_FALSE(bad.conflicts.empty());
    for (auto id : bad.conflicts) EXPECT_TRUE(id == a.id || id == b.id || id == c.id);
    // Contradicts x = 10 directly and is refused the same way.
    auto badIneq = s.addConstraint(lin(x, 1, {}, 0, -12), Rel::GreaterOrEqual, 1000);  // x >= 12
    EXPECT_EQ(badIneq.status, Status::Unsatisfiable);

    // Nothing changed, and the solver still works.
    EXPECT_TRUE(s.isConsistent());
    // Refused constraints are not stored, so the count stays at the three accepted ones.
    EXPECT_EQ(s.constraintCount(), 3u);
    EXPECT_DOUBLE_EQ(s.value(y), 15);
    // setConstant replaces the expression's constant, so a becomes x - 20 = 0, which gives x = 20
    // and y = 25.
    ASSERT_TRUE(s.setConstant(a.id, -20).ok());
    EXPECT_DOUBLE_EQ(s.value(y), 25);
}

TEST(LayoutSolver, RemovingConstraintsRestoresTheRest)
{
    LayoutSolver s;
    auto x = s.addVariable();
    auto weak = s.addConstraint(lin(x, 1, {}, 0, -5), Rel::Equal, 250);
    auto strong = s.addConstraint(lin(x, 1, {}, 0, -50), Rel::Equal, 750);
    // 750 beats 250, so x = 50.
    EXPECT_NEAR(s.value(x), 50, 1e-9);
    EXPECT_TRUE(s.removeConstraint(strong.id));
    EXPECT_NEAR(s.value(x), 5, 1e-9);
    // A second removal of the same id reports false.
    EXPECT_FALSE(s.removeConstraint(strong.id));
    EXPECT_TRUE(s.removeConstraint(weak.id));
    EXPECT_EQ(s.constraintCount(), 0u);
    // Once every constraint is removed, no rows should remain.
    EXPECT_EQ(s.rowCount(), 0u);  // no leftovers of removed constraints
}

TEST(LayoutSolver, ConstantChangesAreIncremental)
{
    LayoutSolver s;
    auto top = s.addVariable(), h = s.addVariable(), below = s.addVariable();
    auto pinTop = s.addConstraint(lin(top, 1, {}, 0, -20), Rel::Equal, 1000);
    auto height = s.addConstraint(lin(h, 1, {}, 0, -100), Rel::Equal, 1000);
    ASSERT_TRUE(s.addConstraint(lin(below, 1, top, -1).add(h, -1), Rel::Equal, 1000).ok());
    auto cap = s.addConstraint(lin(h, 1, {}, 0, -300), Rel::LessOrEqual, 1000);
    // below = top + h = 20 + 100.
    EXPECT_DOUBLE_EQ(s.value(below), 120);

    // Snapshot taken so the loop can show that changing constants adds no rows.
    auto rows = s.rowCount();
    for (int i = 0; i < 50; ++i) {
        // h = 100 + i, so below = 120 + i.
        ASSERT_TRUE(s.setConstant(height.id, -(100.0 + i)).ok());
        EXPECT_DOUBLE_EQ(s.value(below), 120 + i);
    }
    EXPECT_EQ(s.rowCount(), rows);
    ASSERT_TRUE(s.setConstant(pinTop.id, 0).ok());
    // top drops to 0 and h is at its last value, 149, so below = 149.
    EXPECT_DOUBLE_EQ(s.value(below), 149);

    // A constant that breaks a required inequality is refused and the old one stays.
    auto r = s.setConstant(height.id, -400);
    EXPECT_EQ(r.status, Status::Unsatisfiable);
    EXPECT_NE(std::find(r.conflicts.begin(), r.conflicts.end(), cap.id), r.conflicts.end());
    EXPECT_DOUBLE_EQ(s.value(h), 149);
    EXPECT_TRUE(s.isConsistent());
}

TEST(LayoutSolver, RedundantRequiredEqualityGetsInconsistentConstant)
{
    LayoutSolver s;
    auto x = s.addVariable();
    auto a = s.addConstraint(lin(x, 1, {}, 0, -10), Rel::Equal, 1000);
    // 2x - 20 = 0 means the same as x = 10.
    auto b = s.addConstraint(lin(x, 2, {}, 0, -20), Rel::Equal, 1000);  // same thing, redundant
    ASSERT_TRUE(a.ok() && b.ok());
    // -30 would demand x = 15 against a's x = 10, so it is refused even though b alone could hold
    // it.
    auto r = s.setConstant(b.id, -30);
    EXPECT_EQ(r.status, Status::Unsatisfiable);
    EXPECT_DOUBLE_EQ(s.value(x), 10);
    EXPECT_TRUE(s.removeConstraint(a.id));
    // With a gone, b alone gives 2x = 30, so x = 15.
    ASSERT_TRUE(s.setConstant(b.id, -30).ok());
    EXPECT_DOUBLE_EQ(s.value(x), 15);
}

TEST(LayoutSolver, TinyMultipliersStayStable)
{
    // A container whose height is 0.00001 of its parent, swapped with 0.7 many times, with a
    // neighbour stacked below it and children hanging off it.
    LayoutSolver s;
    auto parentH = s.addVariable(), areaTop = s.addVariable(), areaH = s.addVariable();
    auto nextTop = s.addVariable(), childH = s.addVariable();
    ASSERT_TRUE(s.addConstraint(lin(parentH, 1, {}, 0, -812), Rel::Equal, 1000).ok());
    ASSERT_TRUE(s.addConstraint(lin(areaTop, 1, {}, 0, -44), Rel::Equal, 1000).ok());
    ASSERT_TRUE(s.addConstraint(lin(nextTop, 1, areaTop, -1).add(areaH, -1), Rel::Equal, 1000).ok());
    ASSERT_TRUE(s.addConstraint(lin(childH, 1, areaH, -0.5), Rel::Equal, 1000).ok());
    // areaH = 0.7 * parentH to start; the loop swaps this constraint for a new one each time.
    auto height = s.addConstraint(lin(areaH, 1, parentH, -0.7), Rel::Equal, 1000);
    for (int i = 0; i < 500; ++i) {
        // Even steps use 0.00001 and odd steps 0.7, so the tiny multiplier is loaded and unloaded
        // 250 times each.
        double m = i % 2 ? 0.7 : 0.00001;
        ASSERT_TRUE(s.removeConstraint(height.id));
        height = s.addConstraint(lin(areaH, 1, parentH, -m), Rel::Equal, 1000);
        ASSERT_TRUE(height.ok());
        // For the tiny case, areaH = 812 * 0.00001 = 0.00812, nextTop = 44.00812 and childH =
        // 0.00406.
        ASSERT_NEAR(s.value(areaH), 812 * m, 1e-9);
        ASSERT_NEAR(s.value(nextTop), 44 + 812 * m, 1e-9);
        ASSERT_NEAR(s.value(childH), 0.5 * 812 * m, 1e-9);
    }
    // Chains of tiny multipliers keep their relative precision.
    auto a = s.addVariable(), b = s.addVariable();
    ASSERT_TRUE(s.addConstraint(lin(a, 1, parentH, -0.00001), Rel::Equal, 1000).ok());
    // 0.00001 * parentH - b = 0, so b = 0.00812. Both checks divide by the expected value so that
    // relative error is measured, not absolute.
    ASSERT_TRUE(s.addConstraint(lin(parentH, 0.00001, b, -1), Rel::Equal, 1000).ok());
    EXPECT_NEAR(s.value(a) / 0.00812, 1.0, 1e-9);
    EXPECT_NEAR(s.value(b) / 0.00812, 1.0, 1e-9);
    EXPECT_TRUE(s.isConsistent());
}

TEST(LayoutSolver, InvalidInputIsRejected)
{
    LayoutSolver s;
    auto x = s.addVariable();
    EXPECT_EQ(s.addConstraint(lin(x, NAN), Rel::Equal, 1000).status, Status::Invalid);
    // Variable 77 was never created by this solver.
    EXPECT_EQ(s.addConstraint(Expr(LayoutSolver::Variable{77}), Rel::Equal, 1000).status, Status::Invalid);
    // No constraint has id 12345.
    EXPECT_EQ(s.setConstant(12345, 1).status, Status::Invalid);
    auto ok = s.addConstraint(lin(x, 1, {}, 0, -3), Rel::Equal, 1000);
    // An infinite constant is rejected, and x keeps 3.
    EXPECT_EQ(s.setConstant(ok.id, INFINITY).status, Status::Invalid);
    EXPECT_DOUBLE_EQ(s.value(x), 3);
}

TEST(LayoutSolver, RandomEditsKeepRequiredConstraintsSatisfied)
{
    // Random systems built and torn down in random order: no hang, tableau stays valid, and every
    // accepted required constraint holds.
    std::mt19937 rng(7);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    // 1000 is listed three times, so about 3 in 8 added constraints are required.
    const double priorities[] = {1000, 1000, 1000, 999, 750, 500, 250, 1};
    const double multipliers[] = {1, 1, 0.5, 2, 0.7, 0.3};

    for (int round = 0; round < 60; ++round) {
        LayoutSolver s;
        std::vector<LayoutSolver::Variable> vars;
        for (int i = 0; i < 12; ++i) vars.push_back(s.addVariable());
        struct Live {
            LayoutSolver::ConstraintId id;
            Expr e;
            Rel rel;
            double priority;
        };
        std::vector<Live> live;
        for (int step = 0; step < 150; ++step) {
            // 0 to 5 adds a constraint (also whenever nothing is live), 6 and 7 remove one, and 8
            // and 9 change a constant.
            int action = int(uniform(0, 10));
            if (action < 6 || live.empty()) {
                Expr e(vars[std::size_t(uniform(0, 12))], 1);
                // Eight in ten expressions get a second term, and it may pick the same variable as
                // the first.
                if (uniform(0, 1) < 0.8) e.add(vars[std::size_t(uniform(0, 12))], -multipliers[std::size_t(uniform(0, 6))]);
                e.constant = std::round(uniform(-200, 200));
                // Casts 0, 1 or 2 to a relation.
                Rel rel = Rel(int(uniform(0, 3)));
                double p = priorities[std::size_t(uniform(0, 8))];
                auto r = s.addConstraint(e, rel, p);
                // Only accepted constraints are tracked; a refusal must be Unsatisfiable and never
                // Invalid.
                if (r.ok()) live.push_back({r.id, e, rel, p});
                else ASSERT_EQ(r.status, Status::Unsatisfiable);
            } else if (action < 8) {
                std::size_t k = std::size_t(uniform(0, double(live.size())));
                ASSERT_TRUE(s.removeConstraint(live[k].id));
                live.erase(live.begin() + std::ptrdiff_t(k));
            } else {
                std::size_t k = std::size_t(uniform(0, double(live.size())));
                double c = std::round(uniform(-200, 200));
                auto r = s.setConstant(live[k].id, c);
                // Keeps the local copy in step, so the residual check below uses the new constant.
                if (r.ok()) live[k].e.constant = c;
                else ASSERT_EQ(r.status, Status::Unsatisfiable);
            }
            ASSERT_TRUE(s.isConsistent()) << "round " << round << " step " << step;
            for (const auto& l : live) {
                // Optional constraints may be left unmet, so only required ones are checked.
                if (l.priority < 1000) continue;
                // Residual, relative to the size of the terms (random chains of tiny multipliers
                // can make values huge).
                double v = l.e.constant, scale = 1;
                for (const auto& t : l.e.terms) {
                    v += t.coefficient * s.value(t.variable);
                    scale = std::max(scale, std::fabs(t.coefficient * s.value(t.variable)));
                }
                // With terms around 1e6 the tolerance is 1e-3 + 1e-7; with small terms it bottoms
                // out near 1.01e-7.
                double tolerance = 1e-9 * scale + 1e-7;
                if (l.rel == Rel::Equal) {
                    ASSERT_NEAR(v, 0, tolerance) << scale;
                } else if (l.rel == Rel::LessOrEqual) {
                    ASSERT_LE(v, tolerance) << scale;
                } else {
                    ASSERT_GE(v, -tolerance) << scale;
                }
            }
        }
    }
}
