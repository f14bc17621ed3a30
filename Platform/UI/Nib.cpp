/*
 * Keeps nibs in one process-wide map from name to shared Nib. define replaces any entry under the
 * same name, named gives null for an unknown name, and instantiate runs the stored builder, or
 * returns an empty list when the builder is empty.
 */
#include "Platform/UI/Nib.h"

#include "Platform/UI/View.h"
#include "Platform/UI/ViewController.h"

#include <map>

namespace UI {

namespace {
std::map<std::string, std::shared_ptr<Nib>>& registry()
{
    static std::map<std::string, std::shared_ptr<Nib>> nibs;
    return nibs;
}
} // namespace

void Nib::define(const std::string& name, Builder builder)
{
    registry()[name] = std::make_shared<Nib>(name, std::move(builder));
}

void Nib::remove(const std::string& name) { registry().erase(name); }

std::shared_ptr<Nib> Nib::named(const std::string& name)
{
    auto it = registry().find(name);
    return it == registry().end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<View>> Nib::instantiate(const NibOwner& owner) const
{
    if (!builder_) return {};
    return builder_(owner);
}

} // namespace UI
