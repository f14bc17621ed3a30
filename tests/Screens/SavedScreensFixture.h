#pragma once
// Shared by the tests of the saved-file player, the creations list and the level picker: audio
// files made with the ffmpeg tool, a window with a navigation stack rooted at the home screen,
// the texts a view tree shows, synthetic touch events and screenshots into the build tree.
#include "Files.h"
#include "TestSupport.h"

#include "AppShell/Home/HomeVC.h"
#include "AppShell/MainStoryboard.h"
#include "Platform/Audio/OutputDevice.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/Storyboard.h"
#include "Platform/UI/Touch.h"
#include "Platform/UI/Window.h"

#include <QImage>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace SavedScreens {

// A mono sine tone of `seconds` at 44.1 kHz; the container follows the extension.
inline void writeTone(const std::string& path, double seconds, double frequency = 440)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                        QString("sine=frequency=%1:sample_rate=44100:duration=%2").arg(frequency).arg(seconds),
                                        "-ac", "1", QString::fromStdString(path)});
    ASSERT_TRUE(process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        << process.readAll().toStdString();
}

// Every label text under `view`, depth first.
inline void collectTexts(const UI::View& view, std::vector<std::string>& out)
{
    if (auto* label = dynamic_cast<const UI::Label*>(&view)) out.push_back(label->text());
    for (const auto& sub : view.subviews()) collectTexts(*sub, out);
}
inline std::vector<std::string> textsIn(const UI::View* view)
{
    std::vector<std::string> out;
    if (view) collectTexts(*view, out);
    return out;
}

// A window showing a navigation stack whose root is the home screen of the "Main" storyboard.
struct AppWindow {
    std::shared_ptr<UI::Window> window;
    std::shared_ptr<UI::NavigationController> nav;
    std::shared_ptr<UI::Storyboard> main;

    AppWindow()
    {
        defineMainStoryboard();
        main = UI::Storyboard::named("Main");
        window = std::make_shared<UI::Window>();
        nav = UI::NavigationController::make(main->instantiate<HomeVC>("HomeVC"));
        UI::setRootViewController(*window, nav);
        window->layoutIfNeeded();
    }
    ~AppWindow()
    {
        if (window) UI::setRootViewController(*window, nullptr);
    }
    // Pushes `vc` and lets the push finish.
    void push(const std::shared_ptr<UI::ViewController>& vc)
    {
        nav->pushViewController(vc, true);
        TestSupport::advanceBy(0.5);
        window->layoutIfNeeded();
    }
};

// A touch event whose one touch is on `view` in `phase`.
inline UI::Event touchEvent(const std::shared_ptr<UI::View>& root, const std::shared_ptr<UI::View>& view,
                            UI::TouchPhase phase)
{
    auto touch = std::make_shared<UI::Touch>(root, view, UI::Point{0, 0}, 0, 1);
    touch->setPhase(phase);
    return UI::Event(0, {touch});
}

inline void saveScreenshot(UI::Window& window, const std::string& name)
{
    const std::string folder = THRUMBELT_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    window.layoutIfNeeded();
    auto image = window.renderImage(3);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->qimage().save(QString::fromStdString(folder + "/" + name + ".png")));
}

// Sound goes nowhere and the phone profile holds, around each test.
class ScreenTest : public testing::Test {
protected:
    void SetUp() override
    {
        UI::DeviceProfile phone = UI::DeviceProfile::phone();
        phone.appearance = UI::Appearance::Dark;
        UI::DeviceProfile::setCurrent(phone);
        Audio::OutputDevice::shared().setKindForTesting("null");
    }
    void TearDown() override
    {
        TestSupport::advanceBy(3.0, 0.05); // let toasts and transitions end
        UI::DeviceProfile::setCurrent(UI::DeviceProfile::phone());
    }
};

} // namespace SavedScreens
