#pragma once
// An incremental solver for systems of linear equalities and inequalities with priorities: the
// Cassowary method. A simplex tableau is kept feasible and optimal while constraints are added,
// removed or get a new constant, so a small change costs a few pivots, not a fresh solve.
//
// Priorities run from 1 to 1000. 1000 (or more) is required: the constraint holds exactly or is
// refused. Below that, each distinct priority is its own level of a lexicographic objective: any
// amount of error at priority 999 outweighs any amount at 998, whatever the number of constraints
// involved. Within one level the errors add up (absolute violation, weight 1 each).
//
// Numerical care: subjects of new rows are picked by the largest coefficient, so constraints such as
// `h = 0.00001 * H` do not turn into rows with coefficients of 100000; priority levels are kept as
// separate rows instead of huge weights, so tolerances stay near the size of the values laid out.
//
// Not thread-safe; one solver per layout root, used on the main thread.
#include <cstdint>
#include <memory>
#include <vector>

namespace UI {

class LayoutSolver {
public:
    struct Variable {
        std::uint32_t id = 0;
        explicit operator bool() const { return id != 0; }
        friend bool operator==(const Variable&, const Variable&) = default;
    };

    struct Term {
        Variable variable;
        double coefficient = 1;
    };

    // sum(coefficient * variable) + constant
    struct Expression {
        std::vector<Term> terms;
        double constant = 0;

        Expression() = default;
        Expression(double c) : constant(c) {}
        Expression(Variable v, double coefficient = 1) : terms{{v, coefficient}} {}
        Expression& add(Variable v, double coefficient)
        {
            terms.push_back({v, coefficient});
            return *this;
        }
        Expression& add(const Expression& e, double factor = 1)
        {
            for (const auto& t : e.terms) terms.push_back({t.variable, t.coefficient * factor});
            constant += e.constant * factor;
            return *this;
        }
    };

    // expression (relation) 0
    enum class Relation { LessOrEqual, Equal, GreaterOrEqual };

    using ConstraintId = std::uint32_t;  // 0 is never a constraint
    static constexpr double requiredPriority = 1000;

    enum class Status {
        Ok,
        Unsatisfiable,  // a required constraint cannot hold together with the required ones in place
        Invalid,        // not a finite expression, or an unknown constraint id
        Failed,         // numerical trouble; the caller should rebuild the system
    };

    struct Result {
        Status status = Status::Ok;
        ConstraintId id = 0;                     // the new constraint (addConstraint, Ok)
        std::vector<ConstraintId> conflicts;     // Unsatisfiable: the required constraints in the way
        bool ok() const { return status == Status::Ok; }
    };

    LayoutSolver();
    ~LayoutSolver();
    LayoutSolver(const LayoutSolver&) = delete;
    LayoutSolver& operator=(const LayoutSolver&) = delete;

    Variable addVariable();
    // Drops a variable that no constraint uses any more (its id may be handed out again).
    void removeVariable(Variable v);

    // Adds `expression relation 0` at `priority` (clamped to 1...1000). On Unsatisfiable nothing
    // changes and the conflicting required constraints already in the solver are listed.
    Result addConstraint(const Expression& expression, Relation relation, double priority);
    bool removeConstraint(ConstraintId id);
    bool hasConstraint(ConstraintId id) const;
    double priority(ConstraintId id) const;
    // Gives a constraint's expression a new constant, re-solving incrementally. On Unsatisfiable the
    // old constant stays in force and the conflicting required constraints are listed.
    Result setConstant(ConstraintId id, double constant);

    double value(Variable v) const;

    std::size_t constraintCount() const;
    std::size_t rowCount() const;
    std::uint64_t pivotCount() const;
    // Checks the tableau's invariants (for tests): every restricted basic value >= 0, no basic
    // symbol used as a parameter, every required constraint's row consistent.
    bool isConsistent() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace UI
