#pragma once
// Finding what a person sees on screen: the shown labels of a view tree, by their text.
#include "Platform/UI/Label.h"
#include "Platform/UI/View.h"

#include <functional>
#include <string>
#include <vector>

inline void collectLabels(UI::View& view, const std::function<bool(const UI::Label&)>& match,
                          std::vector<UI::Label*>& out)
{
    if (view.isHidden() || view.alpha() <= 0.01) return;
    if (auto* label = dynamic_cast<UI::Label*>(&view); label && match(*label)) out.push_back(label);
    for (const auto& sub : view.subviews()) collectLabels(*sub, match, out);
}

// The shown labels under `root` whose text is exactly `text`.
inline std::vector<UI::Label*> labelsWithText(UI::View& root, const std::string& text)
{
    std::vector<UI::Label*> found;
    collectLabels(root, [&text](const UI::Label& l) { return l.text() == text; }, found);
    return found;
}
