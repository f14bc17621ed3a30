/*
 * Tests the registry-backed Storyboard and Nib: builder lambdas are registered under a name,
 * controllers are built by scene identifier, and their views are wired through named Outlet and
 * OutletCollection fields. MainStoryboard registers "TestMain" in its constructor and removes it
 * in its destructor, so each test has its own registration. The "Navigation" scene builds its root
 * by asking the same storyboard for "Home", so the initial controller is a navigation controller
 * wrapping a fresh HomeScene. The other tests cover unknown names and wrong classes, which give
 * null, an unconnected outlet, which throws with its name, and a nib connecting its owner's
 * outlet.
 */
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Nib.h"
#include "Platform/UI/Storyboard.h"
#include "Platform/UI/View.h"

#include <gtest/gtest.h>

using namespace UI;

namespace {

// Built only by the "Home" builder; `built` counts how many times that builder ran on this
// instance.
class HomeScene : public ViewController {
public:
    // The string is the outlet's name, which appears in the error thrown when the outlet is used
    // unconnected.
    Outlet<Label> titleLbl{"titleLbl"};
    OutletCollection<View> bars{"bars"};
    int built = 0;
};

// Serves both as a nib owner and as the wrong class asked of the "Home" scene.
class PlayerNibOwner : public ViewController {
public:
    Outlet<View> playerView{"playerView"};
};

// A storyboard registered by a test and removed afterwards.
struct MainStoryboard {
    MainStoryboard()
    {
        // define returns the storyboard so scenes and the initial scene can be chained; the
        // identifiers given here are the ones the tests instantiate.
        Storyboard::define("TestMain")
            .scene("Home",
                   [](Storyboard&) {
                       auto vc = std::make_shared<HomeScene>();
                       auto title = std::make_shared<Label>();
                       title->setText("Home");
                       vc->titleLbl = title;
                       for (int i = 0; i < 3; ++i) {
                           auto bar = std::make_shared<View>();
                           bar->setTag(i + 1);
                           vc->bars.add(bar);
                       }
                       // Each call builds a new HomeScene, so `built` is 1 on every controller
                       // returned.
                       ++vc->built;
                       return vc;
                   })
            .scene("Navigation",
                   [](Storyboard& sb) {
                       // Builds its root through the storyboard it belongs to, so the root is
                       // connected to that storyboard as well as to the navigation controller.
                       return NavigationController::make(sb.instantiateViewController("Home"));
                   })
            .initial("Navigation");
    }
    // Removing in the destructor also runs when an ASSERT leaves the test early, so "TestMain"
    // never stays in the global registry.
    ~MainStoryboard() { Storyboard::remove("TestMain"); }
};

} // namespace

TEST(Storyboard, SceneIsBuiltFromTheRegistryByIdentifier)
{
    MainStoryboard main;
    auto sb = Storyboard::named("TestMain");
    ASSERT_NE(sb, nullptr);
    auto home = sb->instantiate<HomeScene>("Home");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->built, 1);
    EXPECT_EQ(home->titleLbl->text(), "Home");
    // The builder never sets this; it comes from the scene identifier used to build the
    // controller.
    EXPECT_EQ(home->restorationIdentifier(), "Home");
    ASSERT_NE(home->storyboard(), nullptr);
    EXPECT_EQ(home->storyboard()->name(), "TestMain");
    // Each instantiation builds a new controller.
    EXPECT_NE(sb->instantiateViewController("Home"), home);
    // An outlet collection keeps its declared order.
    ASSERT_EQ(home->bars.size(), 3u);
    EXPECT_EQ(home->bars[0].tag(), 1);
    EXPECT_EQ(home->bars[2].tag(), 3);

    // dynamic_pointer_cast because the initial controller comes back as the base controller type.
    auto initial = std::dynamic_pointer_cast<NavigationController>(sb->instantiateInitialViewController());
    ASSERT_NE(initial, nullptr);
    ASSERT_EQ(initial->viewControllers().size(), 1u);
    // The root knows its navigation controller and, through it, its storyboard.
    EXPECT_EQ(initial->viewControllers()[0]->navigationController(), initial.get());
    EXPECT_EQ(initial->viewControllers()[0]->storyboard()->name(), "TestMain");
}

TEST(Storyboard, MissingStoryboardOrSceneGivesNone)
{
    MainStoryboard main;
    EXPECT_EQ(Storyboard::named("NoSuchStoryboard"), nullptr);
    auto sb = Storyboard::named("TestMain");
    EXPECT_EQ(sb->instantiateViewController("NoSuchScene"), nullptr);
    // The scene exists but is of another class.
    EXPECT_EQ(sb->instantiate<PlayerNibOwner>("Home"), nullptr);
    // A storyboard with no scenes and no initial scene gives null for its initial controller.
    Storyboard::define("Empty");
    EXPECT_EQ(Storyboard::named("Empty")->instantiateInitialViewController(), nullptr);
    // Removed here because MainStoryboard only removes "TestMain".
    Storyboard::remove("Empty");
}

TEST(Storyboard, UnconnectedOutletIsReportedByName)
{
    // Built directly and not through a storyboard, so neither outlet is connected.
    HomeScene vc;
    EXPECT_FALSE(vc.titleLbl.isConnected());
    try {
        vc.titleLbl->setText("x");
        FAIL() << "expected an error";
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find("titleLbl"), std::string::npos);
    }
    // Indexing an empty outlet collection throws out_of_range.
    EXPECT_THROW(vc.bars[0], std::out_of_range);
}

TEST(Nib, BuildsTopLevelObjectsAndConnectsTheOwner)
{
    // controllerAs gives null when the owner is of another class, so the outlet is connected only
    // for a PlayerNibOwner.
    Nib::define("PlayerView", [](const NibOwner& owner) {
        auto root = std::make_shared<View>(Rect(0, 0, 300, 80));
        auto player = std::make_shared<View>(Rect(0, 0, 300, 60));
        root->addSubview(player);
        if (auto vc = owner.controllerAs<PlayerNibOwner>()) vc->playerView = player;
        return std::vector<std::shared_ptr<View>>{root};
    });
    auto owner = std::make_shared<PlayerNibOwner>();
    auto nib = Nib::named("PlayerView");
    ASSERT_NE(nib, nullptr);
    auto objects = nib->instantiate({owner, nullptr});
    ASSERT_EQ(objects.size(), 1u);
    ASSERT_TRUE(owner->playerView.isConnected());
    // The outlet points at the inner view, whose superview is the single top-level root that was
    // returned.
    EXPECT_EQ(owner->playerView->superview(), objects[0].get());
    EXPECT_EQ(Nib::named("NoSuchNib"), nullptr);
    Nib::remove("PlayerView");
    EXPECT_EQ(Nib::named("PlayerView"), nullptr);
}
