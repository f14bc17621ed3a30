// Drawing a full screen of about 200 views (a list screen: header, rows with artwork, two labels
// and a button, a player bar with a slider and rounded, shadowed controls).
#include "Platform/Foundation/MainLoop.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/GradientLayer.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Layer.h"
#include "Platform/UI/Slider.h"
#include "Platform/UI/Window.h"
#include "UIBenchMain.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace UI;

namespace {

// Counts the view and all of its descendants recursively, the window included; the counter comes
// from this walk, not from a fixed number.
int countViews(const View& v)
{
    int n = 1;
    for (auto& s : v.subviews()) n += countViews(*s);
    return n;
}

// Builds the screen once: a root with a gradient layer (a layer, not a view), a title and an
// options button, 22 rows of five subviews each, and a player bar with a slider, a label and three
// buttons. Layout is done at the end, so callers only draw.
std::shared_ptr<Window> buildScreen()
{
    auto window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    auto root = std::make_shared<View>(window->bounds());
    root->setBackgroundColor(Color::fromHex("#0C0C0F"));
    window->addSubview(root);
    auto gradient = GradientLayer::make();
    gradient->setFrame({0, 0, 390, 140});
    // fromHex returns something that is dereferenced here for a colour list, while
    // setBackgroundColor takes it as it is.
    gradient->setColors({*Color::fromHex("#27DAFB"), *Color::fromHex("#54FF94")});
    root->layer().addSublayer(gradient);

    auto title = std::make_shared<Label>(Rect(20, 60, 250, 34));
    title->setText("Music Library");
    title->setFont(Font::systemFont(28, FontWeight::Bold));
    title->setTextColor(Color::whiteColor());
    root->addSubview(title);
    auto options = Button::make();
    options->setFrame({330, 60, 40, 40});
    options->setImage(Image::filled({24, 24}, Color::whiteColor()));
    root->addSubview(options);

    // One artwork image is shared by all 22 rows, so the rows differ only in their views, not in
    // their images.
    auto artwork = Image::filled({48, 48}, *Color::fromHex("#FF2D55"), 3);
    for (int i = 0; i < 22; ++i) {
        // Rows are 28 points apart and 26 tall, starting at y 150. Row 22 starts at 150 + 21 × 28
        // = 738 and ends at 764, just above the bar at 770.
        auto row = std::make_shared<View>(Rect(16, 150 + i * 28.0, 358, 26));
        row->setBackgroundColor(Color::white(1, 0.06));
        row->layer().setCornerRadius(8);
        auto art = std::make_shared<ImageView>(artwork);
        art->setFrame({6, 2, 22, 22});
        art->layer().setCornerRadius(4);
        art->setClipsToBounds(true);
        art->setContentMode(ContentMode::ScaleAspectFill);
        auto name = std::make_shared<Label>(Rect(36, 2, 220, 12));
        // Long enough to overflow the 220-point label, so each row's title is truncated.
        name->setText("Song number " + std::to_string(i + 1) + " with a longer title that truncates");
        name->setFont(Font::systemFont(11, FontWeight::Semibold));
        name->setTextColor(Color::whiteColor());
        auto artist = std::make_shared<Label>(Rect(36, 14, 220, 10));
        artist->setText("Artist " + std::to_string(i % 5));
        artist->setFont(Font::systemFont(9));
        artist->setTextColor(Color::white(1, 0.6));
        auto play = Button::make(ButtonType::System);
        play->setFrame({300, 2, 50, 22});
        play->setTitle("Play");
        auto separator = std::make_shared<View>(Rect(36, 25, 322, 1));
        separator->setBackgroundColor(Color::white(1, 0.1));
        for (auto v : std::vector<std::shared_ptr<View>>{art, name, artist, play, separator}) row->addSubview(v);
        root->addSubview(row);
    }
    auto bar = std::make_shared<View>(Rect(12, 770, 366, 64));
    bar->setBackgroundColor(Color::fromHex("#1C1C22"));
    bar->layer().setCornerRadius(16);
    bar->layer().setShadowOpacity(0.4);
    bar->layer().setShadowRadius(8);
    bar->layer().setShadowOffset({0, 4});
    auto slider = std::make_shared<Slider>(Rect(60, 30, 240, 31));
    slider->setValue(0.4);
    bar->addSubview(slider);
    auto now = std::make_shared<Label>(Rect(60, 6, 240, 18));
    now->setText("Now playing: Morning Chimes");
    now->setFont(Font::systemFont(13, FontWeight::Medium));
    now->setTextColor(Color::whiteColor());
    bar->addSubview(now);
    for (int i = 0; i < 3; ++i) {
        auto b = Button::make();
        // All three buttons get this 40-point frame (i * 0.0 adds nothing). Buttons 1 and 2 are
        // then moved to 28-point frames at x 300 and 330, so only button 0 keeps it.
        b->setFrame({8 + i * 0.0, 12, 40, 40});
        b->setBackgroundColor(Color::white(1, 0.12));
        b->layer().setCornerRadius(20);
        b->setImage(Image::filled({18, 18}, Color::whiteColor()));
        if (i > 0) b->setFrame({300 + (i - 1) * 30.0, 14, 28, 28});
        bar->addSubview(b);
    }
    root->addSubview(bar);
    window->layoutIfNeeded();
    return window;
}

void BM_DrawScreen(benchmark::State& state)
{
    // The scale sizes the target image; only Arg(1) is registered, giving 390 × 844 pixels. The
    // painter is not scaled, so one point maps to one pixel.
    double scale = double(state.range(0));
    auto window = buildScreen();
    QImage target(int(390 * scale), int(844 * scale), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The painter lives for one iteration, so ending the paint on the image falls inside the
        // timing.
        QPainter p(&target);
        window->paintInto(p, window->bounds());
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["views"] = countViews(*window);
}

// What the window draws: the whole screen at the window's scale (1 point = 1 desktop pixel when
// the screen fits the desktop) ...
BENCHMARK(BM_DrawScreen)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// ... and the same screen at the device's 2x and 3x pixel densities (screenshots).
void BM_RenderScreenAtScale(benchmark::State& state)
{
    auto window = buildScreen();
    for (auto _ : state) {
        // Each call returns a new image, so its allocation is part of the measured time.
        auto img = window->renderImage(double(state.range(0)));
        benchmark::DoNotOptimize(img);
    }
}
BENCHMARK(BM_RenderScreenAtScale)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->MinTime(0.5);

} // namespace

int main(int argc, char** argv) { return runUIBenchmarks(argc, argv); }
