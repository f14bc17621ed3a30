/*
 * Turns anchors into constraints. Every relation method calls LayoutAnchor::make, which passes
 * this anchor's item and attribute, plus the other anchor's item and attribute (or none for the
 * constant forms), to LayoutConstraint::make. Validation and logging therefore happen in one
 * place, and any combination that means nothing comes back as null. A macro stamps out the three
 * offset-only relations, with multiplier 1, for the x, y and dimension anchor types. The View
 * accessors at the end build anchors that hold the view weakly, and the safe-area guide wraps the
 * same weak reference.
 */
#include "Platform/UI/LayoutAnchor.h"

#include "Platform/UI/View.h"

namespace UI {

std::shared_ptr<LayoutConstraint> LayoutAnchor::make(LayoutRelation relation, const LayoutAnchor* other,
                                                     double multiplier, double constant) const
{
    // With no other anchor, the second attribute is NotAnAttribute, which make reads as `first
    // (relation) constant`. Make rejects that form for position attributes, so only dimensions
    // reach it successfully.
    if (!other) return LayoutConstraint::make(item_, attribute_, relation, std::nullopt,
                                              LayoutAttribute::NotAnAttribute, multiplier, constant);
    return LayoutConstraint::make(item_, attribute_, relation, other->item_, other->attribute_, multiplier, constant);
}

// Each relation takes an anchor of the same class as its parameter, so pairing an x anchor with a
// y anchor fails to compile. The multiplier is fixed at 1: `a.constraintEqualTo(b, 8)` means a ==
// b + 8.
#define THRUMBELT_AXIS_ANCHOR(Type)                                                                              \
    std::shared_ptr<LayoutConstraint> Type::constraintEqualTo(const Type& other, double constant) const          \
    {                                                                                                            \
        return make(LayoutRelation::Equal, &other, 1, constant);                                                 \
    }                                                                                                            \
    std::shared_ptr<LayoutConstraint> Type::constraintGreaterThanOrEqualTo(const Type& other, double constant) const \
    {                                                                                                            \
        return make(LayoutRelation::GreaterThanOrEqual, &other, 1, constant);                                    \
    }                                                                                                            \
    std::shared_ptr<LayoutConstraint> Type::constraintLessThanOrEqualTo(const Type& other, double constant) const \
    {                                                                                                            \
        return make(LayoutRelation::LessThanOrEqual, &other, 1, constant);                                       \
    }

// LayoutDimension gets the two-argument forms here too, which makes `h.constraintEqualTo(other,
// 0.7)` resolve to this form: 0.7 is read as a constant, not a multiplier. The multiplier needs
// the three-argument overloads below.
THRUMBELT_AXIS_ANCHOR(LayoutXAxisAnchor)
THRUMBELT_AXIS_ANCHOR(LayoutYAxisAnchor)
THRUMBELT_AXIS_ANCHOR(LayoutDimension)
#undef THRUMBELT_AXIS_ANCHOR

std::shared_ptr<LayoutConstraint> LayoutDimension::constraintEqualTo(const LayoutDimension& other, double multiplier,
                                                                     double constant) const
{
    // For example, `panel->heightAnchor().constraintEqualTo(root->heightAnchor(), 0.7, 0)` gives
    // panel.height == 0.7 * root.height.
    return make(LayoutRelation::Equal, &other, multiplier, constant);
}

std::shared_ptr<LayoutConstraint> LayoutDimension::constraintGreaterThanOrEqualTo(const LayoutDimension& other,
                                                                                  double multiplier,
                                                                                  double constant) const
{
    return make(LayoutRelation::GreaterThanOrEqual, &other, multiplier, constant);
}

std::shared_ptr<LayoutConstraint> LayoutDimension::constraintLessThanOrEqualTo(const LayoutDimension& other,
                                                                               double multiplier,
                                                                               double constant) const
{
    return make(LayoutRelation::LessThanOrEqual, &other, multiplier, constant);
}

std::shared_ptr<LayoutConstraint> LayoutDimension::constraintEqualToConstant(double constant) const
{
    // A null other anchor makes a constant-only constraint, for example width == 44.
    return make(LayoutRelation::Equal, nullptr, 1, constant);
}

std::shared_ptr<LayoutConstraint> LayoutDimension::constraintGreaterThanOrEqualToConstant(double constant) const
{
    return make(LayoutRelation::GreaterThanOrEqual, nullptr, 1, constant);
}

std::shared_ptr<LayoutConstraint> LayoutDimension::constraintLessThanOrEqualToConstant(double constant) const
{
    return make(LayoutRelation::LessThanOrEqual, nullptr, 1, constant);
}

// ---- the view's side ----

namespace {
// `this` is const, so weak_from_this yields a reference to a const View; it is locked and
// const-cast to fit LayoutItem. A view not owned by a shared_ptr yields an empty reference, and
// make then returns null with "no first item".
std::weak_ptr<View> selfOf(const View* v)
{
    return std::const_pointer_cast<View>(v->weak_from_this().lock());
}
} // namespace

// Each call builds a new anchor value. The view is held weakly, so anchors and the constraints
// made from them do not keep it alive.
LayoutXAxisAnchor View::leadingAnchor() const { return {{selfOf(this)}, LayoutAttribute::Leading}; }
LayoutXAxisAnchor View::trailingAnchor() const { return {{selfOf(this)}, LayoutAttribute::Trailing}; }
LayoutXAxisAnchor View::centerXAnchor() const { return {{selfOf(this)}, LayoutAttribute::CenterX}; }
LayoutYAxisAnchor View::topAnchor() const { return {{selfOf(this)}, LayoutAttribute::Top}; }
LayoutYAxisAnchor View::bottomAnchor() const { return {{selfOf(this)}, LayoutAttribute::Bottom}; }
LayoutYAxisAnchor View::centerYAnchor() const { return {{selfOf(this)}, LayoutAttribute::CenterY}; }
LayoutDimension View::widthAnchor() const { return {{selfOf(this)}, LayoutAttribute::Width}; }
LayoutDimension View::heightAnchor() const { return {{selfOf(this)}, LayoutAttribute::Height}; }
// The guide shares the same weak view. Its anchors flag their items as the safe-area guide, and
// the engine maps those items to inset guide variables.
LayoutGuide View::safeAreaLayoutGuide() const { return LayoutGuide(selfOf(this)); }

} // namespace UI
