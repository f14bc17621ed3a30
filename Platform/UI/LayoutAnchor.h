/*
 * Declares anchor types: a base that holds one layout item (a view or its safe-area guide) and one
 * attribute, plus three subclasses whose relation methods accept only their own type. Each
 * relation method calls the protected make, which returns a new inactive constraint from
 * LayoutConstraint::make, or null when the combination is invalid or the view has gone.
 * LayoutGuide holds its view weakly and hands out anchors flagged as guide items, so the same view
 * can be constrained by its frame or by its safe area.
 */
#pragma once
// Anchors: typed handles on one attribute of a view or of its safe-area guide, from which
// constraints are made. Horizontal anchors only pair with horizontal ones, vertical with vertical,
// dimensions with dimensions (or a constant).
//
//   title->topAnchor().constraintEqualTo(header->bottomAnchor(), 8)->setActive(true);
//   panel->heightAnchor().constraintEqualTo(root->heightAnchor(), 0.7, 0);   // multiplier 0.7
//   banner->bottomAnchor().constraintEqualTo(root->safeAreaLayoutGuide().bottomAnchor());
//
// The made constraints are inactive and required; set priority and identifier before activating.
#include "Platform/UI/LayoutConstraint.h"

#include <memory>

namespace UI {

class LayoutAnchor {
public:
    // The attribute is not checked here; make rejects NotAnAttribute when a constraint is built.
    LayoutAnchor(LayoutItem item, LayoutAttribute attribute) : item_(std::move(item)), attribute_(attribute) {}
    const LayoutItem& item() const { return item_; }
    LayoutAttribute attribute() const { return attribute_; }

protected:
    // A null `other` selects the constant-only form; `multiplier` then has no effect on the
    // meaning.
    std::shared_ptr<LayoutConstraint> make(LayoutRelation relation, const LayoutAnchor* other, double multiplier,
                                           double constant) const;
    LayoutItem item_;
    LayoutAttribute attribute_;
};

// Leading, trailing, centre x.
class LayoutXAxisAnchor : public LayoutAnchor {
public:
    using LayoutAnchor::LayoutAnchor;
    // With the default constant of 0, this is plain equality of the two positions.
    std::shared_ptr<LayoutConstraint> constraintEqualTo(const LayoutXAxisAnchor& other, double constant = 0) const;
    // Means this >= other + constant, for example a leading edge at least 8 points past another.
    std::shared_ptr<LayoutConstraint> constraintGreaterThanOrEqualTo(const LayoutXAxisAnchor& other,
                                                                     double constant = 0) const;
    std::shared_ptr<LayoutConstraint> constraintLessThanOrEqualTo(const LayoutXAxisAnchor& other,
                                                                  double constant = 0) const;
};

// Top, bottom, centre y.
class LayoutYAxisAnchor : public LayoutAnchor {
public:
    using LayoutAnchor::LayoutAnchor;
    // Same rules as the x-axis methods; a vertical anchor accepts only vertical anchors.
    std::shared_ptr<LayoutConstraint> constraintEqualTo(const LayoutYAxisAnchor& other, double constant = 0) const;
    std::shared_ptr<LayoutConstraint> constraintGreaterThanOrEqualTo(const LayoutYAxisAnchor& other,
                                                                     double constant = 0) const;
    std::shared_ptr<LayoutConstraint> constraintLessThanOrEqualTo(const LayoutYAxisAnchor& other,
                                                                  double constant = 0) const;
};

// Width, height.
class LayoutDimension : public LayoutAnchor {
public:
    using LayoutAnchor::LayoutAnchor;
    // this = other + constant
    std::shared_ptr<LayoutConstraint> constraintEqualTo(const LayoutDimension& other, double constant = 0) const;
    // With one number after the anchor, these forms apply: the number is a constant added to the
    // other dimension, and the multiplier is 1.
    std::shared_ptr<LayoutConstraint> constraintGreaterThanOrEqualTo(const LayoutDimension& other,
                                                                     double constant = 0) const;
    std::shared_ptr<LayoutConstraint> constraintLessThanOrEqualTo(const LayoutDimension& other,
                                                                  double constant = 0) const;
    // this = multiplier * other + constant
    std::shared_ptr<LayoutConstraint> constraintEqualTo(const LayoutDimension& other, double multiplier,
                                                        double constant) const;
    // Width may be related to height here, for example width >= 2 * height; make checks axes only
    // for positions.
    std::shared_ptr<LayoutConstraint> constraintGreaterThanOrEqualTo(const LayoutDimension& other, double multiplier,
                                                                     double constant) const;
    std::shared_ptr<LayoutConstraint> constraintLessThanOrEqualTo(const LayoutDimension& other, double multiplier,
                                                                  double constant) const;
    // this = constant
    std::shared_ptr<LayoutConstraint> constraintEqualToConstant(double constant) const;
    // For example, a minimum width: `w.constraintGreaterThanOrEqualToConstant(44)`.
    std::shared_ptr<LayoutConstraint> constraintGreaterThanOrEqualToConstant(double constant) const;
    std::shared_ptr<LayoutConstraint> constraintLessThanOrEqualToConstant(double constant) const;
};

// The part of a view not covered by the screen's unsafe areas (its frame inset by safeAreaInsets()).
class LayoutGuide {
public:
    // The owning view may be destroyed later; owningView() then returns null, and constraints made
    // from these anchors fail in make.
    explicit LayoutGuide(std::weak_ptr<View> owningView) : view_(std::move(owningView)) {}
    std::shared_ptr<View> owningView() const { return view_.lock(); }

    // `true` marks the item as the guide. The engine then uses guide variables equal to the view's
    // frame inset by its safe-area insets.
    LayoutXAxisAnchor leadingAnchor() const { return {{view_, true}, LayoutAttribute::Leading}; }
    LayoutXAxisAnchor trailingAnchor() const { return {{view_, true}, LayoutAttribute::Trailing}; }
    LayoutXAxisAnchor centerXAnchor() const { return {{view_, true}, LayoutAttribute::CenterX}; }
    LayoutYAxisAnchor topAnchor() const { return {{view_, true}, LayoutAttribute::Top}; }
    LayoutYAxisAnchor bottomAnchor() const { return {{view_, true}, LayoutAttribute::Bottom}; }
    LayoutYAxisAnchor centerYAnchor() const { return {{view_, true}, LayoutAttribute::CenterY}; }
    // For example, a view 320 wide with left and right insets of 16 gives a guide width of 288.
    LayoutDimension widthAnchor() const { return {{view_, true}, LayoutAttribute::Width}; }
    LayoutDimension heightAnchor() const { return {{view_, true}, LayoutAttribute::Height}; }

private:
    // Weak, so a guide kept by a caller does not extend its view's life.
    std::weak_ptr<View> view_;
};

} // namespace UI
