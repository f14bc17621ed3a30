#pragma once
// Interface files in code. A nib is a named builder that makes a group of views -- its top-level
// objects -- and connects the outlets of its owner (a controller or a view) to them. Outlets are
// members of the owner that the builder must set; reading one that was never connected is a
// programming error reported by an exception that names it.
//
//   UI::Nib::define("MiniMusicPlayerView", [](const UI::NibOwner& owner) {
//       auto root = std::make_shared<UI::View>();
//       auto vc = owner.controllerAs<MiniMusicPlayerViewController>();
//       ... build, then vc->titleLabel = label; ...
//       return std::vector<std::shared_ptr<UI::View>>{root};
//   });
//   auto views = UI::Nib::named("MiniMusicPlayerView")->instantiate({controller});
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace UI {

class View;
class ViewController;

// A required reference set by a builder (a storyboard scene or a nib).
template <class T> class Outlet {
public:
    explicit Outlet(const char* name = "outlet") : name_(name) {}
    Outlet& operator=(std::shared_ptr<T> object)
    {
        object_ = std::move(object);
        return *this;
    }
    void connect(std::shared_ptr<T> object) { object_ = std::move(object); }

    bool isConnected() const { return object_ != nullptr; }
    T* operator->() const { return &get(); }
    T& operator*() const { return get(); }
    T& get() const
    {
        if (!object_) throw std::logic_error(std::string("outlet '") + name_ + "' is not connected");
        return *object_;
    }
    const std::shared_ptr<T>& ptr() const
    {
        get();
        return object_;
    }
    const char* name() const { return name_; }

private:
    const char* name_;
    std::shared_ptr<T> object_;
};

// Several references of one kind, in the order the builder connected them.
template <class T> class OutletCollection {
public:
    explicit OutletCollection(const char* name = "outlets") : name_(name) {}
    OutletCollection& operator=(std::vector<std::shared_ptr<T>> objects)
    {
        objects_ = std::move(objects);
        return *this;
    }
    void add(std::shared_ptr<T> object) { objects_.push_back(std::move(object)); }
    std::size_t size() const { return objects_.size(); }
    bool empty() const { return objects_.empty(); }
    T& operator[](std::size_t index) const
    {
        if (index >= objects_.size()) {
            throw std::out_of_range(std::string("outlet collection '") + name_ + "' has no element " +
                                    std::to_string(index));
        }
        return *objects_[index];
    }
    auto begin() const { return objects_.begin(); }
    auto end() const { return objects_.end(); }
    const std::vector<std::shared_ptr<T>>& all() const { return objects_; }
    const char* name() const { return name_; }

private:
    const char* name_;
    std::vector<std::shared_ptr<T>> objects_;
};

// Who a nib connects its outlets to.
struct NibOwner {
    std::shared_ptr<ViewController> controller;
    std::shared_ptr<View> view;
    template <class T> std::shared_ptr<T> controllerAs() const { return std::dynamic_pointer_cast<T>(controller); }
    template <class T> std::shared_ptr<T> viewAs() const { return std::dynamic_pointer_cast<T>(view); }
};

class Nib {
public:
    using Builder = std::function<std::vector<std::shared_ptr<View>>(const NibOwner& owner)>;

    // Registers (or replaces) the nib `name`.
    static void define(const std::string& name, Builder builder);
    static void remove(const std::string& name);
    // The nib `name`, or null when none is defined under it.
    static std::shared_ptr<Nib> named(const std::string& name);

    const std::string& name() const { return name_; }
    // Builds the top-level objects, connecting the owner's outlets.
    std::vector<std::shared_ptr<View>> instantiate(const NibOwner& owner = {}) const;

    Nib(std::string name, Builder builder) : name_(std::move(name)), builder_(std::move(builder)) {}

private:
    std::string name_;
    Builder builder_;
};

} // namespace UI
