#include "Platform/UI/Storyboard.h"

namespace UI {

namespace {
// A function-local static, so the map exists on first use whatever the order of static
// initialisation.
std::map<std::string, std::shared_ptr<Storyboard::Definition>>& registry()
{
    static std::map<std::string, std::shared_ptr<Storyboard::Definition>> definitions;
    return definitions;
}
} // namespace

Storyboard::Definition& Storyboard::Definition::scene(const std::string& identifier, SceneBuilder builder)
{
    // A second scene() with the same identifier replaces the earlier builder.
    scenes_[identifier] = std::move(builder);
    return *this;
}

Storyboard::Definition& Storyboard::Definition::initial(const std::string& identifier)
{
    initial_ = identifier;
    return *this;
}

Storyboard::Definition& Storyboard::define(const std::string& name)
{
    auto& slot = registry()[name];
    // An existing definition is kept and extended. Storyboards already handed out by named() share
    // this Definition, so they see scenes added later.
    if (!slot) slot = std::make_shared<Definition>();
    return *slot;
}

// Storyboards already obtained hold their own shared_ptr to the definition, so they keep working
// after the name is removed.
void Storyboard::remove(const std::string& name) { registry().erase(name); }

std::shared_ptr<Storyboard> Storyboard::named(const std::string& name)
{
    auto it = registry().find(name);
    if (it == registry().end()) return nullptr;
    return std::make_shared<Storyboard>(name, it->second);
}

std::vector<std::string> Storyboard::sceneIdentifiers() const
{
    std::vector<std::string> out;
    // std::map order, so the identifiers come out sorted.
    for (auto& [id, builder] : definition_->scenes_) out.push_back(id);
    return out;
}

std::shared_ptr<ViewController> Storyboard::build(const std::string& identifier)
{
    auto it = definition_->scenes_.find(identifier);
    if (it == definition_->scenes_.end() || !it->second) return nullptr;
    auto vc = it->second(*this);
    if (!vc) return nullptr;
    // shared_from_this needs the Storyboard to be owned by a shared_ptr, as named() makes it.
    vc->setStoryboard(shared_from_this());
    vc->setRestorationIdentifier(identifier);
    return vc;
}

std::shared_ptr<ViewController> Storyboard::instantiateInitialViewController()
{
    // An empty initial_ means initial() was never called.
    if (definition_->initial_.empty()) return nullptr;
    return build(definition_->initial_);
}

std::shared_ptr<ViewController> Storyboard::instantiateViewController(const std::string& identifier)
{
    return build(identifier);
}

} // namespace UI
