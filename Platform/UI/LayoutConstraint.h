#pragma once
// A layout constraint: first.attribute (relation) multiplier * second.attribute + constant, at a
// priority from 1 to 1000 (1000 = required). Items are views or a view's safe-area guide.
//
// Active constraints are kept alive by the views they involve and solved by the engine of their
// views' root (see LayoutEngine.h) during the layout pass. Activating one whose items have no
// common ancestor logs a line and leaves it inactive; removing a view from its superview
// deactivates the constraints that tie its subtree to views outside it. A required constraint that
// cannot hold together with the others is reported on the console and left out of the solution
// (it stays active and is tried again when it or its neighbours change).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace UI {

class View;
class LayoutEngine;
struct LayoutRecord;

enum class LayoutAttribute { NotAnAttribute, Leading, Trailing, Top, Bottom, Width, Height, CenterX, CenterY };
enum class LayoutRelation { LessThanOrEqual, Equal, GreaterThanOrEqual };
enum class LayoutAxis { Horizontal, Vertical };

// Width and height are sizes; the other attributes are positions.
inline bool isPosition(LayoutAttribute a) { return a != LayoutAttribute::Width && a != LayoutAttribute::Height; }
// Leading, trailing, centre x and width lie along the horizontal axis.
inline bool isHorizontal(LayoutAttribute a)
{
    return a == LayoutAttribute::Leading || a == LayoutAttribute::Trailing || a == LayoutAttribute::CenterX ||
           a == LayoutAttribute::Width;
}

// Priorities are floats from 1 to 1000.
namespace LayoutPriority {
inline constexpr float Required = 1000;
inline constexpr float DefaultHigh = 750;
inline constexpr float DefaultLow = 250;
} // namespace LayoutPriority

// A view, or the safe-area layout guide of a view.
struct LayoutItem {
    std::weak_ptr<View> view;
    bool safeAreaGuide = false;

    LayoutItem() = default;
    LayoutItem(std::weak_ptr<View> v, bool guide = false) : view(std::move(v)), safeAreaGuide(guide) {}
    template <class T>
    LayoutItem(const std::shared_ptr<T>& v, bool guide = false) : view(v), safeAreaGuide(guide)
    {
    }
    std::shared_ptr<View> lock() const { return view.lock(); }
};

class LayoutConstraint : public std::enable_shared_from_this<LayoutConstraint> {
public:
    // The general form. Returns null (and logs why) for combinations that mean nothing: a missing
    // first item, a position attribute against a size attribute or against a constant alone,
    // mixed axes, or a non-finite multiplier or constant. Without a second item the second
    // attribute must be NotAnAttribute and the constraint is `first.attribute (relation) constant`.
    static std::shared_ptr<LayoutConstraint> make(const LayoutItem& first, LayoutAttribute firstAttribute,
                                                  LayoutRelation relation, const std::optional<LayoutItem>& second,
                                                  LayoutAttribute secondAttribute, double multiplier, double constant);
    ~LayoutConstraint();
    LayoutConstraint(const LayoutConstraint&) = delete;
    LayoutConstraint& operator=(const LayoutConstraint&) = delete;

    const LayoutItem& firstItem() const { return first_; }
    LayoutAttribute firstAttribute() const { return firstAttribute_; }
    LayoutRelation relation() const { return relation_; }
    const std::optional<LayoutItem>& secondItem() const { return second_; }
    LayoutAttribute secondAttribute() const { return secondAttribute_; }
    double multiplier() const { return multiplier_; }

    double constant() const { return constant_; }
    void setConstant(double constant);

    // 1...1000. An active constraint cannot switch between required and optional (logged, ignored).
    float priority() const { return priority_; }
    void setPriority(float priority);

    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }

    bool isActive() const { return active_; }
    void setActive(bool active);
    static void activate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
    static void deactivate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);

    // A new, inactive constraint with the same items, attributes, relation and constant and the given
    // multiplier (priority and identifier at their defaults). Null when the multiplier is not finite.
    std::shared_ptr<LayoutConstraint> copyWithMultiplier(double multiplier) const;

    // True while active but left out of the solution because it conflicts with required constraints.
    bool isBroken() const;

    // One line for the console, e.g. `<LayoutConstraint 0x.. UI::View:0x...height == 0.7*UI::View:0x...height>`.
    std::string description() const;

private:
    LayoutConstraint() = default;
    friend class LayoutEngine;

    LayoutItem first_;
    std::optional<LayoutItem> second_;
    LayoutAttribute firstAttribute_ = LayoutAttribute::NotAnAttribute;
    LayoutAttribute secondAttribute_ = LayoutAttribute::NotAnAttribute;
    LayoutRelation relation_ = LayoutRelation::Equal;
    double multiplier_ = 1;
    double constant_ = 0;
    float priority_ = LayoutPriority::Required;
    std::string identifier_;
    bool active_ = false;

    // Engine bookkeeping.
    enum class Placement { None, Unplaced, Installed, Broken };
    Placement placement_ = Placement::None;
    std::weak_ptr<LayoutEngine> engine_;
    std::uint32_t solverId_ = 0;
    LayoutRecord* records_[3] = {nullptr, nullptr, nullptr};  // first, second, common ancestor
    bool guidesHeld_ = false;
    bool reported_ = false;
};

} // namespace UI
