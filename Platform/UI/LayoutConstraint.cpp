/*
 * Builds, edits and activates constraints, and leaves solving to LayoutEngine through its static
 * notifications. Make validates the item and attribute combination, returning null with a log line
 * when it means nothing. The setters log and then clamp or ignore bad values, and they notify the
 * engine only while the constraint is active. SetActive checks that the views still exist and
 * share an ancestor before handing the constraint to the engine. Description builds the one-line
 * form that every console message uses.
 */
#include "Platform/UI/LayoutConstraint.h"

#include "Platform/Foundation/Log.h"
#include "Platform/UI/LayoutEngine.h"
#include "Platform/UI/View.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>

namespace UI {

namespace {

// Lowercase names for description. NotAnAttribute leaves the switch and yields "none".
const char* attributeName(LayoutAttribute a)
{
    switch (a) {
    case LayoutAttribute::Leading: return "leading";
    case LayoutAttribute::Trailing: return "trailing";
    case LayoutAttribute::Top: return "top";
    case LayoutAttribute::Bottom: return "bottom";
    case LayoutAttribute::Width: return "width";
    case LayoutAttribute::Height: return "height";
    case LayoutAttribute::CenterX: return "centerX";
    case LayoutAttribute::CenterY: return "centerY";
    case LayoutAttribute::NotAnAttribute: break;
    }
    return "none";
}

// `%g` keeps numbers short: 0.7 prints as "0.7", 8.0 as "8", 1000 as "1000".
std::string number(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Builds the dynamic type name, the address, the accessibility identifier in quotes when set, and
// ".safeArea" for guide items, for example `UI::View:0x...'title'.safeArea`. An expired item
// prints "(gone)".
std::string itemName(const LayoutItem& item)
{
    auto v = item.lock();
    if (!v) return "(gone)";
    int status = 0;
    // __cxa_demangle allocates its result with malloc, which is freed below. On failure the status
    // is nonzero and the raw mangled name is used; freeing null is harmless.
    char* demangled = abi::__cxa_demangle(typeid(*v).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : typeid(*v).name();
    std::free(demangled);
    char buf[32];
    std::snprintf(buf, sizeof buf, ":%p", static_cast<const void*>(v.get()));
    name += buf;
    if (!v->accessibilityIdentifier().empty()) name += "'" + v->accessibilityIdentifier() + "'";
    if (item.safeAreaGuide) name += ".safeArea";
    return name;
}

} // namespace

std::shared_ptr<LayoutConstraint> LayoutConstraint::make(const LayoutItem& first, LayoutAttribute firstAttribute,
                                                         LayoutRelation relation,
                                                         const std::optional<LayoutItem>& second,
                                                         LayoutAttribute secondAttribute, double multiplier,
                                                         double constant)
{
    // The checks run in order, and only the first problem found is logged. For example, (view,
    // Top, Equal, no second item, NotAnAttribute, 1, 10) fails with "a position set to a constant
    // alone". The axis check applies only to positions, so width against height is allowed. The
    // relation and a multiplier of zero are not checked.
    const char* problem = nullptr;
    if (!first.lock())
        problem = "no first item";
    else if (firstAttribute == LayoutAttribute::NotAnAttribute)
        problem = "no first attribute";
    else if (second && !second->lock())
        problem = "the second item no longer exists";
    else if (second && secondAttribute == LayoutAttribute::NotAnAttribute)
        problem = "a second item without an attribute";
    else if (!second && secondAttribute != LayoutAttribute::NotAnAttribute)
        problem = "a second attribute without an item";
    else if (!second && isPosition(firstAttribute))
        problem = "a position set to a constant alone";
    else if (second && isPosition(firstAttribute) != isPosition(secondAttribute))
        problem = "a position against a size";
    else if (second && isPosition(firstAttribute) && isHorizontal(firstAttribute) != isHorizontal(secondAttribute))
        problem = "a horizontal position against a vertical one";
    else if (!std::isfinite(multiplier) || !std::isfinite(constant))
        problem = "a multiplier or constant that is not a finite number";
    if (problem) {
        Foundation::log(std::string("Invalid layout constraint: ") + problem);
        return nullptr;
    }
    // The constructor is private, so the shared_ptr is built from `new`; make_shared could not
    // reach it.
    std::shared_ptr<LayoutConstraint> c(new LayoutConstraint());
    c->first_ = first;
    c->firstAttribute_ = firstAttribute;
    c->relation_ = relation;
    c->second_ = second;
    // Makes the second attribute NotAnAttribute whenever there is no second item.
    c->secondAttribute_ = second ? secondAttribute : LayoutAttribute::NotAnAttribute;
    c->multiplier_ = multiplier;
    c->constant_ = constant;
    return c;
}

LayoutConstraint::~LayoutConstraint() = default;

// A non-finite value is logged and ignored, and an unchanged value does nothing. Only an active
// constraint notifies the engine; passing `false` lets the engine change an installed constant in
// place instead of reinstalling.
void LayoutConstraint::setConstant(double constant)
{
    if (!std::isfinite(constant)) {
        Foundation::log("Ignoring a layout constraint constant that is not a finite number: " + description());
        return;
    }
    if (constant == constant_) return;
    constant_ = constant;
    if (active_) LayoutEngine::constraintChanged(*this, false);
}

void LayoutConstraint::setPriority(float priority)
{
    // A finite value out of range is clamped: 1200 becomes 1000 and 0 becomes 1. NaN or infinity
    // falls back to the current priority, which the equality test below then treats as no change.
    if (!std::isfinite(priority) || priority < 1 || priority > LayoutPriority::Required) {
        float clamped = std::isfinite(priority) ? std::clamp(priority, 1.0f, LayoutPriority::Required) : priority_;
        Foundation::log("Layout constraint priority " + number(priority) + " is outside 1...1000; using " +
                        number(clamped));
        priority = clamped;
    }
    if (priority == priority_) return;
    bool wasRequired = priority_ >= LayoutPriority::Required, required = priority >= LayoutPriority::Required;
    // An active constraint cannot cross the 1000 line: going from 1000 to 999 is logged and
    // ignored. An inactive constraint may change freely.
    if (active_ && wasRequired != required) {
        Foundation::log("Cannot change an active layout constraint between required and optional priority: " +
                        description());
        return;
    }
    priority_ = priority;
    // `true` makes the engine uninstall and reinstall the constraint, since the solver takes its
    // priority at insertion.
    if (active_) LayoutEngine::constraintChanged(*this, true);
}

void LayoutConstraint::setActive(bool active)
{
    if (active == active_) return;
    // The flag is cleared before the engine is told. The engine uninstalls the constraint and
    // removes it from both views' lists, which may drop their references to it.
    if (!active) {
        active_ = false;
        LayoutEngine::constraintDeactivated(*this);
        return;
    }
    auto a = first_.lock();
    auto b = second_ ? second_->lock() : nullptr;
    // Both views must still exist. A constant-only constraint has no second view to check.
    if (!a || (second_ && !b)) {
        Foundation::log("Unable to activate constraint " + description() + ": one of its views no longer exists");
        return;
    }
    if (b) {
        bool common = false;
        // Walks both superview chains, checking every pair, so a view counts as its own ancestor.
        // Views in separate trees leave `common` false.
        for (View* x = a.get(); x && !common; x = x->superview())
            for (View* y = b.get(); y && !common; y = y->superview()) common = x == y;
        if (!common) {
            Foundation::log("Unable to activate constraint " + description() +
                            ": its views have no common ancestor");
            return;
        }
    }
    active_ = true;
    // Resetting reported_ means a conflict found at the next install is logged again.
    reported_ = false;
    // The engine records the constraint on its views and queues it. It is solved at the next
    // layout pass, not here.
    LayoutEngine::constraintActivated(*this);
}

void LayoutConstraint::activate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints)
{
    // Null entries are skipped, so the results of make can be passed straight in even when some
    // failed.
    for (const auto& c : constraints)
        if (c) c->setActive(true);
}

void LayoutConstraint::deactivate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints)
{
    for (const auto& c : constraints)
        if (c) c->setActive(false);
}

std::shared_ptr<LayoutConstraint> LayoutConstraint::copyWithMultiplier(double multiplier) const
{
    // The copy goes through make, so validation runs again: a view that has since gone, or a
    // non-finite multiplier, yields null.
    return make(first_, firstAttribute_, relation_, second_, secondAttribute_, multiplier, constant_);
}

// A Broken placement counts only while the constraint is active.
bool LayoutConstraint::isBroken() const { return active_ && placement_ == Placement::Broken; }

std::string LayoutConstraint::description() const
{
    // For example `<LayoutConstraint 0x.. 'gap' a.top == b.bottom + 8 (priority 750)>`. A zero
    // constant and a multiplier of 1 are omitted, and a negative constant prints as "- 8".
    char self[32];
    std::snprintf(self, sizeof self, "%p", static_cast<const void*>(this));
    std::string s = std::string("<LayoutConstraint ") + self;
    if (!identifier_.empty()) s += " '" + identifier_ + "'";
    s += " " + itemName(first_) + "." + attributeName(firstAttribute_);
    s += relation_ == LayoutRelation::Equal ? " == " : relation_ == LayoutRelation::LessThanOrEqual ? " <= " : " >= ";
    if (second_) {
        if (multiplier_ != 1) s += number(multiplier_) + "*";
        s += itemName(*second_) + "." + attributeName(secondAttribute_);
        if (constant_ > 0) s += " + " + number(constant_);
        if (constant_ < 0) s += " - " + number(-constant_);
    } else {
        s += number(constant_);
    }
    if (priority_ < LayoutPriority::Required) s += " (priority " + number(priority_) + ")";
    return s + ">";
}

} // namespace UI
