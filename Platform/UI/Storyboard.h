#pragma once
// Storyboards in code. A storyboard is a named registry of scene builders: C++ functions that make
// a controller with its views, constraints, outlets and actions. One scene may be the initial
// one. Controllers made from a storyboard know it (ViewController::storyboard()) and their scene
// identifier (restorationIdentifier()).
//
// A missing storyboard or scene is reported as none (a null pointer), so that callers can skip a
// push silently.
//
//   UI::Storyboard::define("Main")
//       .scene("HomeVC", [](UI::Storyboard&) { return std::make_shared<HomeVC>(); })
//       .initial("LaunchNavigation");
//   if (auto sb = UI::Storyboard::named("Main"))
//       if (auto home = sb->instantiate<HomeVC>("HomeVC")) nav->pushViewController(home, true);
#include "Platform/UI/Nib.h"
#include "Platform/UI/ViewController.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace UI {

class Storyboard : public std::enable_shared_from_this<Storyboard> {
public:
    using SceneBuilder = std::function<std::shared_ptr<ViewController>(Storyboard& storyboard)>;

    // What a storyboard holds; filled through define().
    class Definition {
    public:
        Definition& scene(const std::string& identifier, SceneBuilder builder);
        Definition& initial(const std::string& identifier);
        bool hasScene(const std::string& identifier) const { return scenes_.count(identifier) != 0; }

    private:
        friend class Storyboard;
        std::map<std::string, SceneBuilder> scenes_;
        std::string initial_;
    };

    // Starts (or extends) the definition of storyboard `name`.
    static Definition& define(const std::string& name);
    static void remove(const std::string& name);
    // The storyboard `name`; null when none is defined under it.
    static std::shared_ptr<Storyboard> named(const std::string& name);

    const std::string& name() const { return name_; }
    // Null when the storyboard has no initial scene, or its builder made nothing.
    std::shared_ptr<ViewController> instantiateInitialViewController();
    // Null when there is no scene `identifier`.
    std::shared_ptr<ViewController> instantiateViewController(const std::string& identifier);
    // Null also when the scene's controller is not a T.
    template <class T> std::shared_ptr<T> instantiate(const std::string& identifier)
    {
        return std::dynamic_pointer_cast<T>(instantiateViewController(identifier));
    }
    std::vector<std::string> sceneIdentifiers() const;

    Storyboard(std::string name, std::shared_ptr<const Definition> definition)
        : name_(std::move(name)), definition_(std::move(definition)) {}

private:
    std::shared_ptr<ViewController> build(const std::string& identifier);
    std::string name_;
    std::shared_ptr<const Definition> definition_;
};

} // namespace UI
