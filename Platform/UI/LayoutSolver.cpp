/*
 * Implements the solver as a sparse simplex tableau in which each row sets a basic symbol equal to
 * a constant plus terms in parameter symbols. Every constraint adds its own marker symbol and, if
 * it is not required, error symbols. Those errors feed one objective row per priority, and the
 * levels are kept highest first. addConstraint expresses a new row in parameters and either picks
 * a subject or falls back to an artificial phase one; then a lexicographic primal simplex
 * re-optimises. removeConstraint pivots the marker out before dropping its row, and setConstant
 * shifts constants through the marker and repairs feasibility with a dual simplex. Symbol and
 * constraint ids are recycled through free lists, and slot 0 of each is reserved to mean none.
 */
#include "Platform/UI/LayoutSolver.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace UI {

namespace {

// Coefficients smaller than this are zero (cells are dropped).
constexpr double kCellEpsilon = 1e-10;
// Objective coefficients must be clearly negative before a pivot is worth it.
constexpr double kCostEpsilon = 1e-9;
// Residuals of equations and row constants below this count as satisfied.
constexpr double kValueEpsilon = 1e-8;
// Guard against cycling: no single optimisation runs longer than this many pivots.
constexpr int kMaxPivots = 200000;

using Sym = std::uint32_t;  // 0: none

// External symbols are the caller's variables and are the only ones unrestricted in sign;
// restricted() treats every other type, Dummy included, as non-negative. Dummy symbols belong to
// required equalities and never enter in either simplex, so those equations stay exact.
enum class SymType : std::uint8_t { Free, External, Slack, Error, Dummy };

// Row::insert and the merge in Row keep cells sorted by sym and drop any coefficient below
// kCellEpsilon.
struct Cell {
    Sym sym;
    double coeff;
};

// One row of the tableau: basic = constant + sum(coeff * parameter), cells sorted by symbol.
struct Row {
    Sym basic = 0;
    double constant = 0;
    std::vector<Cell> cells;

    std::vector<Cell>::iterator find(Sym s)
    {
        // Binary search over the sorted cells; end() means absent, so callers check before
        // dereferencing.
        auto it = std::lower_bound(cells.begin(), cells.end(), s, [](const Cell& c, Sym x) { return c.sym < x; });
        return (it != cells.end() && it->sym == s) ? it : cells.end();
    }
    double coefficientFor(Sym s) const
    {
        // An absent symbol reads as coefficient 0, which the ratio tests rely on to skip rows.
        auto it = std::lower_bound(cells.begin(), cells.end(), s, [](const Cell& c, Sym x) { return c.sym < x; });
        return (it != cells.end() && it->sym == s) ? it->coeff : 0.0;
    }
    void insert(Sym s, double c)
    {
        auto it = std::lower_bound(cells.begin(), cells.end(), s, [](const Cell& cell, Sym x) { return cell.sym < x; });
        // Adding to an existing cell may cancel it: 0.5 plus -0.5 erases the cell rather than
        // keeping a zero. A new cell is inserted at its lower_bound position, so the order holds.
        if (it != cells.end() && it->sym == s) {
            it->coeff += c;
            if (std::fabs(it->coeff) < kCellEpsilon) cells.erase(it);
        } else if (std::fabs(c) >= kCellEpsilon) {
            cells.insert(it, {s, c});
        }
    }
    // this += other * c
    void insert(const Row& other, double c, std::vector<Cell>& scratch)
    {
        // Merges the two sorted cell lists in one linear pass into scratch. For example, this
        // {1:2, 3:1} plus other {1:-4, 2:1} times 0.5 gives 1: 2-2 = 0 (dropped), 2: 0.5, 3: 1. A
        // single-cell other goes through the point insert instead.
        constant += other.constant * c;
        if (other.cells.empty()) return;
        if (other.cells.size() == 1) {
            insert(other.cells[0].sym, other.cells[0].coeff * c);
            return;
        }
        scratch.clear();
        scratch.reserve(cells.size() + other.cells.size());
        auto a = cells.begin(), ae = cells.end();
        auto b = other.cells.begin(), be = other.cells.end();
        while (a != ae || b != be) {
            if (b == be || (a != ae && a->sym < b->sym)) {
                scratch.push_back(*a++);
            } else if (a == ae || b->sym < a->sym) {
                double v = b->coeff * c;
                if (std::fabs(v) >= kCellEpsilon) scratch.push_back({b->sym, v});
                ++b;
            } else {
                double v = a->coeff + b->coeff * c;
                if (std::fabs(v) >= kCellEpsilon) scratch.push_back({a->sym, v});
                ++a;
                ++b;
            }
        }
        // The row takes the merged cells, and its old vector becomes the shared scratch for the
        // next merge, so repeated substitutions reuse capacity.
        cells.swap(scratch);
    }
    bool remove(Sym s)
    {
        auto it = find(s);
        if (it == cells.end()) return false;
        cells.erase(it);
        return true;
    }
    void reverseSign()
    {
        constant = -constant;
        for (auto& c : cells) c.coeff = -c.coeff;
    }
    // Solves `0 = this` for s, which must have a non-zero coefficient.
    void solveFor(Sym s)
    {
        // From 0 = constant + a*s + rest it follows that s = -(constant + rest)/a, so everything
        // left is scaled by k = -1/a. For 0 = 6 + 2s - 4x, k = -0.5 and the row becomes s = -3 +
        // 2x. The symbol must be present, because the iterator is dereferenced.
        auto it = find(s);
        double k = -1.0 / it->coeff;
        cells.erase(it);
        constant *= k;
        for (auto& c : cells) c.coeff *= k;
    }
    // Solves `lhs = this` for rhs.
    void solveFor(Sym lhs, Sym rhs)
    {
        // Moving lhs into the row turns lhs = row into 0 = row - lhs. For x = 4 + 2y this gives 0
        // = 4 + 2y - x, then y = -2 + 0.5x.
        insert(lhs, -1.0);
        solveFor(rhs);
    }
    // Replaces s by `row` (s = row). True when s was present.
    bool substitute(Sym s, const Row& row, std::vector<Cell>& scratch)
    {
        // The coefficient of s scales the whole replacement row, constant included, before it is
        // merged in.
        auto it = find(s);
        if (it == cells.end()) return false;
        double c = it->coeff;
        cells.erase(it);
        insert(row, c, scratch);
        return true;
    }
};

// One objective row per distinct non-required priority. users counts the constraints that put
// errors into it, and releaseLevel erases the level when that count reaches zero.
struct Level {
    double priority = 0;
    int users = 0;
    Row row;  // the weighted errors of this priority, in terms of parameters
};

// markerCoeff lets applyConstantDelta turn a change in the expression's constant into a shift of
// the marker's value.
struct ConstraintRecord {
    bool used = false;
    LayoutSolver::Relation relation = LayoutSolver::Relation::Equal;
    double priority = 0;
    double constant = 0;     // the expression's constant as last set
    double markerCoeff = 1;  // coefficient of the marker in the row as built (before any sign change)
    Sym marker = 0;
    Sym other = 0;
};

} // namespace

// types, rowOf and owner are parallel arrays indexed by Sym, and entry 0 stands for no symbol.
// rowOf holds an index into rows, or -1 when the symbol is a parameter whose value is taken as
// zero.
struct LayoutSolver::Impl {
    std::vector<SymType> types{SymType::Free};
    std::vector<std::int32_t> rowOf{-1};
    std::vector<ConstraintId> owner{0};
    std::vector<Sym> freeSyms;

    // Rows are unordered, because takeRow fills a removed slot with the last row.
    std::vector<Row> rows;
    std::vector<Level> levels;  // highest priority first
    // The phase-one objective. It is read only while artificialActive, and substitute keeps it
    // expressed in parameters during that time.
    Row artificial;
    bool artificialActive = false;
    // Basic symbols whose row constant went negative, waiting for dualOptimize. optimize empties
    // the queue on every return.
    std::vector<Sym> infeasible;
    std::vector<Cell> scratch;

    // Indexed by ConstraintId. Slot 0 is never used, so hasConstraint can reject id 0.
    std::vector<ConstraintRecord> constraints{ConstraintRecord{}};
    std::vector<ConstraintId> freeConstraints;
    std::size_t liveConstraints = 0;
    std::uint64_t pivots = 0;

    // ---- symbols and rows ----
    Sym newSymbol(SymType type)
    {
        Sym s;
        // Freed ids are reused last-in first-out, and their parallel entries are reset as for a
        // fresh symbol.
        if (!freeSyms.empty()) {
            s = freeSyms.back();
            freeSyms.pop_back();
            types[s] = type;
            rowOf[s] = -1;
            owner[s] = 0;
        } else {
            s = static_cast<Sym>(types.size());
            types.push_back(type);
            rowOf.push_back(-1);
            owner.push_back(0);
        }
        return s;
    }
    void freeSymbol(Sym s)
    {
        // Ignores 0, so an unset rec.other can be passed. It resets only the bookkeeping and does
        // not touch cells in rows or levels.
        if (!s) return;
        types[s] = SymType::Free;
        owner[s] = 0;
        rowOf[s] = -1;
        freeSyms.push_back(s);
    }
    bool isBasic(Sym s) const { return rowOf[s] >= 0; }
    bool restricted(Sym s) const { return types[s] != SymType::External; }
    Row& rowFor(Sym s) { return rows[static_cast<std::size_t>(rowOf[s])]; }
    const Row& rowFor(Sym s) const { return rows[static_cast<std::size_t>(rowOf[s])]; }

    void insertRow(Sym basic, Row&& row)
    {
        row.basic = basic;
        // The row's index must be recorded before push_back, while rows.size() is still the new
        // position.
        rowOf[basic] = static_cast<std::int32_t>(rows.size());
        rows.push_back(std::move(row));
    }
    Row takeRow(Sym basic)
    {
        // Removes a row in O(1) by moving the last row into the hole and re-pointing that row's
        // rowOf entry. The symbol must be basic.
        auto idx = static_cast<std::size_t>(rowOf[basic]);
        Row r = std::move(rows[idx]);
        if (idx + 1 != rows.size()) {
            rows[idx] = std::move(rows.back());
            rowOf[rows[idx].basic] = static_cast<std::int32_t>(idx);
        }
        rows.pop_back();
        rowOf[basic] = -1;
        return r;
    }

    Level* levelFor(double priority)
    {
        // Levels are matched by exact double equality, so 500 and 500.0000001 are separate levels.
        for (auto& l : levels)
            if (l.priority == priority) return &l;
        return nullptr;
    }
    Level& acquireLevel(double priority)
    {
        if (Level* l = levelFor(priority)) {
            ++l->users;
            return *l;
        }
        // The new level goes before the first lower priority, which keeps levels in descending
        // order. Adding 700 to {999, 500} gives {999, 700, 500}.
        auto it = std::find_if(levels.begin(), levels.end(), [&](const Level& l) { return l.priority < priority; });
        it = levels.insert(it, Level{priority, 1, {}});
        return *it;
    }
    void releaseLevel(double priority)
    {
        auto it = std::find_if(levels.begin(), levels.end(), [&](const Level& l) { return l.priority == priority; });
        if (it != levels.end() && --it->users <= 0) levels.erase(it);
    }

    // Substitutes s = row everywhere (rows, objective levels, the artificial objective).
    void substitute(Sym s, const Row& row)
    {
        for (auto& r : rows) {
            // After substitution, any restricted row whose constant went negative is queued for
            // the dual simplex.
            if (r.substitute(s, row, scratch) && restricted(r.basic) && r.constant < 0.0) infeasible.push_back(r.basic);
        }
        for (auto& l : levels) l.row.substitute(s, row, scratch);
        if (artificialActive) artificial.substitute(s, row, scratch);
    }

    // entering becomes basic in place of leaving.
    void pivot(Sym entering, Sym leaving)
    {
        // Example: the leaving row s = 2 - 0.5e + x is solved for e, giving e = 4 + 2x - 2s. That
        // expression replaces e in every row and objective, and e becomes the basic symbol of the
        // row, with s now a parameter.
        ++pivots;
        Row r = takeRow(leaving);
        r.solveFor(leaving, entering);
        substitute(entering, r);
        insertRow(entering, std::move(r));
    }

    // Fixes a symbol that no constraint refers to any more at zero and forgets it.
    void eliminate(Sym s)
    {
        if (!s) return;
        // A basic symbol's row is simply dropped, which leaves the symbol unconstrained. A
        // parameter is struck from every row and objective, which fixes it at zero.
        if (isBasic(s)) {
            takeRow(s);
        } else {
            for (auto& r : rows) r.remove(s);
            for (auto& l : levels) l.row.remove(s);
            if (artificialActive) artificial.remove(s);
        }
    }

    // ---- building rows ----
    Row createRow(const Expression& e, Relation relation, double priority, ConstraintRecord& rec)
    {
        // Each variable that is already basic is replaced by its row, so the new row contains only
        // parameters.
        Row row;
        row.constant = e.constant;
        for (const auto& t : e.terms) {
            if (std::fabs(t.coefficient) < kCellEpsilon) continue;
            Sym s = t.variable.id;
            if (isBasic(s))
                row.insert(rowFor(s), t.coefficient, scratch);
            else
                row.insert(s, t.coefficient);
        }
        // A required equality gets a dummy marker with coefficient +1. A soft equality gets two
        // errors, -marker + other, and both count with weight 1 in its level. An inequality gets a
        // slack with coefficient +1 for <= and -1 for >=; if it is soft, it also gets an error
        // with the opposite sign that its level charges for.
        bool required = priority >= requiredPriority;
        if (relation == Relation::Equal) {
            if (required) {
                rec.marker = newSymbol(SymType::Dummy);
                rec.markerCoeff = 1;
                row.insert(rec.marker, 1.0);
            } else {
                rec.marker = newSymbol(SymType::Error);
                rec.other = newSymbol(SymType::Error);
                rec.markerCoeff = -1;
                row.insert(rec.marker, -1.0);
                row.insert(rec.other, 1.0);
                Level& l = acquireLevel(priority);
                l.row.insert(rec.marker, 1.0);
                l.row.insert(rec.other, 1.0);
            }
        } else {
            // For <=, the row expr + s = 0 with s >= 0 forces expr <= 0. For >=, the row expr - s
            // = 0 forces expr >= 0.
            double c = relation == Relation::LessOrEqual ? 1.0 : -1.0;
            rec.marker = newSymbol(SymType::Slack);
            rec.markerCoeff = c;
            row.insert(rec.marker, c);
            if (!required) {
                rec.other = newSymbol(SymType::Error);
                row.insert(rec.other, -c);
                acquireLevel(priority).row.insert(rec.other, 1.0);
            }
        }
        // A row with a non-negative constant, solved for a restricted symbol whose coefficient is
        // negative, gives that symbol a non-negative value. chooseSubject relies on this.
        if (row.constant < 0.0) row.reverseSign();
        return row;
    }

    // The symbol to make basic for a new row, or 0 when there is none that keeps the tableau valid.
    Sym chooseSubject(const Row& row, const ConstraintRecord& rec) const
    {
        // An external symbol needs no sign check, so the one with the largest magnitude is taken.
        // Otherwise the marker or the other symbol qualifies only if it is a slack or error with a
        // negative coefficient. For example, 3 - e = 0 gives e = 3 >= 0.
        Sym best = 0;
        double bestMagnitude = 0;
        for (const auto& c : row.cells) {
            if (types[c.sym] == SymType::External && std::fabs(c.coeff) > bestMagnitude) {
                best = c.sym;
                bestMagnitude = std::fabs(c.coeff);
            }
        }
        if (best) return best;
        auto usable = [&](Sym s) {
            return s && (types[s] == SymType::Slack || types[s] == SymType::Error) && row.coefficientFor(s) < 0.0;
        };
        if (usable(rec.marker)) return rec.marker;
        if (usable(rec.other)) return rec.other;
        return 0;
    }

    bool allDummies(const Row& row) const
    {
        // This is also true for an empty row, in which case the row has become a bare constant.
        return std::all_of(row.cells.begin(), row.cells.end(),
                           [&](const Cell& c) { return types[c.sym] == SymType::Dummy; });
    }

    void collectOwners(const Row& row, std::vector<ConstraintId>& out) const
    {
        auto add = [&](Sym s) {
            // Each owning constraint is listed once. Symbols without an owner, which include all
            // external variables, are skipped.
            if (s && owner[s] && std::find(out.begin(), out.end(), owner[s]) == out.end()) out.push_back(owner[s]);
        };
        add(row.basic);
        for (const auto& c : row.cells) add(c.sym);
    }

    // ---- optimisation ----
    // Lexicographic sign of a parameter's cost over the objectives (first = most important).
    static int costSign(const std::vector<const Row*>& objectives, Sym s)
    {
        // The first objective in which the coefficient is clearly non-zero decides the sign. Lower
        // levels are consulted only when all higher ones are neutral.
        for (const Row* o : objectives) {
            double c = o->coefficientFor(s);
            if (c < -kCostEpsilon) return -1;
            if (c > kCostEpsilon) return 1;
        }
        return 0;
    }

    Sym enteringSymbol(const std::vector<const Row*>& objectives) const
    {
        Sym best = 0;
        for (std::size_t i = 0; i < objectives.size(); ++i) {
            for (const auto& c : objectives[i]->cells) {
                // A parameter qualifies when its cost is clearly negative in some level and near
                // zero in every higher level, so improving that level cannot worsen a more
                // important one. Among the candidates, the lowest symbol id wins, which guards
                // against cycling.
                if (c.coeff >= -kCostEpsilon || types[c.sym] == SymType::Dummy) continue;
                if (best && c.sym >= best) continue;
                bool higherClear = true;
                for (std::size_t j = 0; j < i && higherClear; ++j)
                    higherClear = std::fabs(objectives[j]->coefficientFor(c.sym)) <= kCostEpsilon;
                if (higherClear) best = c.sym;
            }
        }
        return best;
    }

    Sym leavingRowFor(Sym entering) const
    {
        Sym best = 0;
        double bestRatio = std::numeric_limits<double>::infinity();
        for (const auto& r : rows) {
            if (!restricted(r.basic)) continue;
            double c = r.coefficientFor(entering);
            // Only restricted rows that decrease as the entering symbol grows limit the step. Row
            // s = 6 - 2e allows e up to 3, and t = 1 - 0.5e allows 2, so t leaves. Ties go to the
            // lower id, and 0 means nothing limits the step.
            if (c >= -kCellEpsilon) continue;
            double ratio = -r.constant / c;
            if (ratio < bestRatio || (ratio == bestRatio && r.basic < best)) {
                bestRatio = ratio;
                best = r.basic;
            }
        }
        return best;
    }

    std::vector<const Row*> objectiveRows() const
    {
        std::vector<const Row*> out;
        out.reserve(levels.size());
        // Built from levels, which are highest first, to match the lexicographic order costSign
        // and enteringSymbol expect.
        for (const auto& l : levels) out.push_back(&l.row);
        return out;
    }

    // Primal simplex on the given objectives (lexicographic). False: unbounded or too long.
    // The tableau is feasible before and after, so rows queued as infeasible by its pivots only
    // carry rounding noise and are dropped.
    bool optimize(bool useArtificial)
    {
        // The destructor clears the infeasible queue on every exit path, including the pivot cap.
        struct ClearQueue {
            std::vector<Sym>& q;
            ~ClearQueue() { q.clear(); }
        } clearQueue{infeasible};
        for (int i = 0; i < kMaxPivots; ++i) {
            std::vector<const Row*> objectives;
            // The objective list is rebuilt on every iteration, after each pivot.
            if (useArtificial)
                objectives.push_back(&artificial);
            else
                objectives = objectiveRows();
            Sym entering = enteringSymbol(objectives);
            if (!entering) return true;
            Sym leaving = leavingRowFor(entering);
            if (!leaving) return false;
            pivot(entering, leaving);
        }
        return false;
    }

    // Dual simplex: restores feasibility after constants changed, keeping optimality.
    // On failure `failedRow` is the basic symbol of the row that cannot be made feasible.
    bool dualOptimize(Sym* failedRow)
    {
        // Counts iterations, including skipped entries, against kMaxPivots.
        int guard = 0;
        while (!infeasible.empty()) {
            if (++guard > kMaxPivots) {
                infeasible.clear();
                if (failedRow) *failedRow = 0;
                return false;
            }
            Sym leaving = infeasible.back();
            infeasible.pop_back();
            // An entry may be stale: its symbol may have left the basis, or its row may have been
            // repaired by an earlier pivot.
            if (!isBasic(leaving)) continue;
            const Row& r = rowFor(leaving);
            if (r.constant >= -kValueEpsilon) continue;
            auto objectives = objectiveRows();
            Sym entering = 0;
            std::vector<double> bestRatio, ratio(objectives.size());
            for (const auto& c : r.cells) {
                // Only parameters with a positive coefficient can raise the negative constant when
                // they become larger.
                if (c.coeff <= kCellEpsilon || types[c.sym] == SymType::Dummy) continue;
                for (std::size_t k = 0; k < objectives.size(); ++k)
                    ratio[k] = objectives[k]->coefficientFor(c.sym) / c.coeff;
                bool better = !entering;
                if (entering) {
                    for (std::size_t k = 0; k < objectives.size(); ++k) {
                        if (ratio[k] < bestRatio[k] - kCostEpsilon) {
                            better = true;
                            break;
                        }
                        if (ratio[k] > bestRatio[k] + kCostEpsilon) break;
                    }
                }
                if (better) {
                    entering = c.sym;
                    bestRatio = ratio;
                }
            }
            // No positive non-dummy coefficient means the row cannot reach zero, so the repair
            // fails at this row.
            if (!entering) {
                infeasible.clear();
                if (failedRow) *failedRow = leaving;
                return false;
            }
            pivot(entering, leaving);
        }
        return true;
    }

    // The row to pivot a constraint's marker into when taking the constraint out.
    Sym markerLeavingRow(Sym marker) const
    {
        // Three tiers of candidates. The first is restricted rows where the marker's coefficient
        // is negative, chosen by the primal ratio. The second is restricted rows with a positive
        // coefficient, chosen by the smallest constant/c. The third is the first unrestricted row.
        // It returns 0 only when the marker appears in no row.
        double r1 = std::numeric_limits<double>::infinity(), r2 = r1;
        Sym first = 0, second = 0, third = 0;
        for (const auto& r : rows) {
            double c = r.coefficientFor(marker);
            if (c == 0.0) continue;
            if (!restricted(r.basic)) {
                if (!third) third = r.basic;
            } else if (c < 0.0) {
                double ratio = -r.constant / c;
                if (ratio < r1) {
                    r1 = ratio;
                    first = r.basic;
                }
            } else {
                double ratio = r.constant / c;
                if (ratio < r2) {
                    r2 = ratio;
                    second = r.basic;
                }
            }
        }
        return first ? first : (second ? second : third);
    }

    // Takes `marker`'s equation out of the tableau (it becomes basic, then its row goes).
    void dropEquation(Sym marker)
    {
        // Once the marker is basic, removing its row removes the constraint's equation. A marker
        // found in no row is struck from the objectives instead.
        if (!isBasic(marker)) {
            Sym leaving = markerLeavingRow(marker);
            if (leaving) {
                pivot(marker, leaving);
            } else {
                eliminate(marker);
                return;
            }
        }
        takeRow(marker);
    }

    // Adds a row that has no usable subject, through an artificial variable (phase one).
    bool addWithArtificial(Row row, ConstraintRecord& rec, std::vector<ConstraintId>& conflicts)
    {
        // The new row is given a fresh restricted basic symbol, art, and its copy becomes the
        // objective to drive to zero. Reaching zero means the equation can hold with the
        // constraints already in place.
        Sym art = newSymbol(SymType::Slack);
        artificial = row;
        artificial.basic = 0;
        artificialActive = true;
        insertRow(art, std::move(row));
        bool bounded = optimize(true);
        // The unboundedness check alone is not enough: the minimised artificial value must also be
        // near zero.
        bool success = bounded && std::fabs(artificial.constant) < kValueEpsilon;
        if (!success) collectOwners(artificial, conflicts);
        artificialActive = false;
        artificial = Row{};

        if (success) {
            // If art is still basic, its row is about 0, and it is pivoted out in favour of a
            // slack or error symbol, otherwise its first parameter. This turns art into a
            // parameter that eliminate can fix at zero.
            if (isBasic(art)) {
                Row r = takeRow(art);
                if (!r.cells.empty()) {
                    Sym entering = 0;
                    for (const auto& c : r.cells)
                        if (types[c.sym] == SymType::Slack || types[c.sym] == SymType::Error) {
                            entering = c.sym;
                            break;
                        }
                    if (!entering) entering = r.cells.front().sym;
                    r.solveFor(art, entering);
                    substitute(entering, r);
                    insertRow(entering, std::move(r));
                }
            }
            eliminate(art);
            freeSymbol(art);
            return true;
        }
        // Take the new equation out again: the tableau is back to the constraints already in place
        // (the new constraint's own symbols are then free and are dropped), and re-optimise.
        dropEquation(art);
        freeSymbol(art);
        eliminate(rec.marker);
        eliminate(rec.other);
        optimize(false);
        return false;
    }

    // Shifts a constraint's constant by d; rows that turn infeasible are queued. False when a
    // required equality that is redundant would become inconsistent (cannot be fixed by pivoting).
    bool applyConstantDelta(const ConstraintRecord& rec, double d, Sym* badRow)
    {
        // Shifting the expression constant by d is the same as shifting the marker by
        // d/markerCoeff. If the marker is basic, its constant moves by -delta; if it is a
        // parameter, each row and level containing it moves by its coefficient times delta. For x
        // - 10 <= 0 with basic slack s = 10 - x, a new constant of -12 gives s = 12 - x.
        double delta = d / rec.markerCoeff;
        bool consistent = true;
        auto check = [&](const Row& r) {
            // A dummy-basic row is a required equality implied by the others, and pivoting cannot
            // change its constant. A non-zero value therefore means inconsistency.
            if (types[r.basic] == SymType::Dummy) {
                if (std::fabs(r.constant) > kValueEpsilon) {
                    consistent = false;
                    if (badRow) *badRow = r.basic;
                }
            } else if (restricted(r.basic) && r.constant < 0.0) {
                infeasible.push_back(r.basic);
            }
        };
        if (isBasic(rec.marker)) {
            Row& r = rowFor(rec.marker);
            r.constant -= delta;
            check(r);
        } else {
            for (auto& r : rows) {
                double a = r.coefficientFor(rec.marker);
                if (a == 0.0) continue;
                r.constant += a * delta;
                check(r);
            }
            for (auto& l : levels) l.row.constant += l.row.coefficientFor(rec.marker) * delta;
        }
        return consistent;
    }
};

LayoutSolver::LayoutSolver() : impl_(std::make_unique<Impl>()) {}
LayoutSolver::~LayoutSolver() = default;

LayoutSolver::Variable LayoutSolver::addVariable()
{
    // Starts as a parameter, so value() reads 0 until a constraint makes it basic.
    return Variable{impl_->newSymbol(SymType::External)};
}

void LayoutSolver::removeVariable(Variable v)
{
    auto& d = *impl_;
    // Only live external ids are accepted. Elimination fixes the variable at zero before its id is
    // freed.
    if (!v || v.id >= d.types.size() || d.types[v.id] != SymType::External) return;
    d.eliminate(v.id);
    d.freeSymbol(v.id);
    d.optimize(false);
}

LayoutSolver::Result LayoutSolver::addConstraint(const Expression& expression, Relation relation, double priority)
{
    auto& d = *impl_;
    Result result;
    // A NaN priority is rejected. An infinite one is clamped to 1 or requiredPriority below.
    if (!std::isfinite(expression.constant) || std::isnan(priority)) {
        result.status = Status::Invalid;
        return result;
    }
    for (const auto& t : expression.terms) {
        if (!std::isfinite(t.coefficient) || !t.variable || t.variable.id >= d.types.size() ||
            d.types[t.variable.id] != SymType::External) {
            result.status = Status::Invalid;
            return result;
        }
    }
    priority = std::clamp(priority, 1.0, requiredPriority);

    // A freed id is reused before the table grows.
    ConstraintId id;
    if (!d.freeConstraints.empty()) {
        id = d.freeConstraints.back();
        d.freeConstraints.pop_back();
    } else {
        id = static_cast<ConstraintId>(d.constraints.size());
        d.constraints.emplace_back();
    }
    ConstraintRecord rec;
    rec.used = true;
    rec.relation = relation;
    rec.priority = priority;
    rec.constant = expression.constant;
    // createRow fills rec.marker and rec.other, which are tagged with the id right away so
    // collectOwners can report them.
    Row row = d.createRow(expression, relation, priority, rec);
    d.owner[rec.marker] = id;
    if (rec.other) d.owner[rec.other] = id;

    // Frees the new symbols and the id, and removes the new id from conflicts so only constraints
    // already in the solver are listed.
    auto refuse = [&](std::vector<ConstraintId> conflicts) {
        d.freeSymbol(rec.marker);
        d.freeSymbol(rec.other);
        d.freeConstraints.push_back(id);
        conflicts.erase(std::remove(conflicts.begin(), conflicts.end(), id), conflicts.end());
        result.status = Status::Unsatisfiable;
        result.conflicts = std::move(conflicts);
        return result;
    };

    Sym subject = d.chooseSubject(row, rec);
    // A row of dummies alone is a combination of required equalities. A non-zero constant
    // contradicts them, while zero makes the row redundant and its marker becomes the subject.
    if (!subject && d.allDummies(row)) {
        if (std::fabs(row.constant) >= kValueEpsilon) {
            std::vector<ConstraintId> conflicts;
            d.collectOwners(row, conflicts);
            return refuse(std::move(conflicts));
        }
        subject = rec.marker;
    }
    if (!subject) {
        std::vector<ConstraintId> conflicts;
        if (!d.addWithArtificial(std::move(row), rec, conflicts)) return refuse(std::move(conflicts));
    } else {
        row.solveFor(subject);
        d.substitute(subject, row);
        d.insertRow(subject, std::move(row));
    }
    // The record is stored only once the row is in the tableau. A Failed status from optimize
    // still keeps the constraint and returns its id.
    d.constraints[id] = rec;
    ++d.liveConstraints;
    if (!d.optimize(false)) result.status = Status::Failed;
    result.id = id;
    return result;
}

bool LayoutSolver::removeConstraint(ConstraintId id)
{
    auto& d = *impl_;
    if (!hasConstraint(id)) return false;
    ConstraintRecord rec = d.constraints[id];
    // Take the constraint's errors out of the objective first.
    if (Level* level = d.levelFor(rec.priority)) {
        // Subtracting each error symbol, or its row if it is basic, stops the level from charging
        // for a symbol that is about to be removed.
        for (Sym s : {rec.marker, rec.other}) {
            if (!s || d.types[s] != SymType::Error) continue;
            if (d.isBasic(s))
                level->row.insert(d.rowFor(s), -1.0, d.scratch);
            else
                level->row.insert(s, -1.0);
        }
    }
    d.dropEquation(rec.marker);
    d.eliminate(rec.other);
    d.freeSymbol(rec.marker);
    d.freeSymbol(rec.other);
    // Required constraints never acquired a level, so only soft ones release one.
    if (rec.priority < requiredPriority) d.releaseLevel(rec.priority);
    d.constraints[id] = ConstraintRecord{};
    d.freeConstraints.push_back(id);
    --d.liveConstraints;
    d.optimize(false);
    return true;
}

bool LayoutSolver::hasConstraint(ConstraintId id) const
{
    return id > 0 && id < impl_->constraints.size() && impl_->constraints[id].used;
}

double LayoutSolver::priority(ConstraintId id) const
{
    return hasConstraint(id) ? impl_->constraints[id].priority : 0.0;
}

LayoutSolver::Result LayoutSolver::setConstant(ConstraintId id, double constant)
{
    auto& d = *impl_;
    Result result;
    result.id = id;
    if (!hasConstraint(id) || !std::isfinite(constant)) {
        result.status = Status::Invalid;
        return result;
    }
    ConstraintRecord& rec = d.constraints[id];
    // The change is measured against the constant last stored, not the one the row was built with.
    double delta = constant - rec.constant;
    if (delta == 0.0) return result;

    Sym bad = 0;
    // Short-circuits, so an inconsistent dummy row skips the dual simplex, and bad names the row
    // that failed.
    bool ok = d.applyConstantDelta(rec, delta, &bad) && d.dualOptimize(&bad);
    if (ok) {
        rec.constant = constant;
        return result;
    }
    // Undo: the old constant is feasible, and optimality was kept throughout.
    if (bad && d.isBasic(bad)) d.collectOwners(d.rowFor(bad), result.conflicts);
    d.infeasible.clear();
    // Reverting puts back the old constant, which was feasible. The dual simplex re-solves, and if
    // even that fails the status is Failed.
    d.applyConstantDelta(rec, -delta, nullptr);
    result.conflicts.erase(std::remove(result.conflicts.begin(), result.conflicts.end(), id),
                           result.conflicts.end());
    result.status = d.dualOptimize(nullptr) ? Status::Unsatisfiable : Status::Failed;
    return result;
}

double LayoutSolver::value(Variable v) const
{
    const auto& d = *impl_;
    if (!v || v.id >= d.types.size() || !d.isBasic(v.id)) return 0.0;
    // A basic variable's value is its row constant, because every parameter is zero.
    return d.rowFor(v.id).constant;
}

std::size_t LayoutSolver::constraintCount() const { return impl_->liveConstraints; }
std::size_t LayoutSolver::rowCount() const { return impl_->rows.size(); }
std::uint64_t LayoutSolver::pivotCount() const { return impl_->pivots; }

bool LayoutSolver::isConsistent() const
{
    const auto& d = *impl_;
    for (std::size_t i = 0; i < d.rows.size(); ++i) {
        const Row& r = d.rows[i];
        // Checks that rowOf and each row's position agree, that no recycled symbol appears, that
        // each restricted basic value is >= 0 and each dummy row is 0 within kValueEpsilon, and
        // that no row or level uses a basic symbol as a parameter.
        if (d.rowOf[r.basic] != static_cast<std::int32_t>(i)) return false;
        if (d.types[r.basic] == SymType::Free) return false;
        if (d.restricted(r.basic) && r.constant < -kValueEpsilon) return false;
        if (d.types[r.basic] == SymType::Dummy && std::fabs(r.constant) > kValueEpsilon) return false;
        for (const auto& c : r.cells) {
            if (d.isBasic(c.sym) || d.types[c.sym] == SymType::Free) return false;
        }
    }
    for (const auto& l : d.levels)
        for (const auto& c : l.row.cells)
            if (d.isBasic(c.sym) || d.types[c.sym] == SymType::Free) return false;
    return true;
}

} // namespace UI
