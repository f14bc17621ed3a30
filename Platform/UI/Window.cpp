#include "Platform/UI/Window.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/LayerRenderer.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/TouchDispatcher.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/WindowRoots.h"

#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWheelEvent>
#include <QRasterWindow>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace UI {

namespace {

std::vector<Window*>& allWindows()
{
    static std::vector<Window*> windows;
    return windows;
}
Window* gKeyWindow = nullptr;
constexpr double kFrameInterval = 1.0 / 60.0;

class NativeWindow : public QRasterWindow {
public:
    explicit NativeWindow(UI::Window& owner) : owner_(owner) {}
    double fit = 1;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        QRectF r = event->rect();
        Rect dirty(r.x() / fit, r.y() / fit, r.width() / fit, r.height() / fit);
        p.fillRect(event->rect(), Qt::black);
        owner_.paintInto(p, dirty);
    }
    Point toPoints(const QPointF& pos) const { return {pos.x() / fit, pos.y() / fit}; }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton) owner_.touchDispatcher().touchDown(toPoints(e->position()));
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (e->buttons() & Qt::LeftButton) owner_.touchDispatcher().touchMove(toPoints(e->position()));
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton) owner_.touchDispatcher().touchUp(toPoints(e->position()));
    }
    void wheelEvent(QWheelEvent* e) override
    {
        // One notch (120 units) scrolls 40 points; touchpads give pixels.
        QPointF d = e->pixelDelta().isNull() ? QPointF(e->angleDelta()) / 120.0 * 40.0 : QPointF(e->pixelDelta()) / fit;
        owner_.sendScrollWheel(toPoints(e->position()), {-d.x(), -d.y()});
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        KeyPress k;
        k.shift = e->modifiers() & Qt::ShiftModifier;
        k.control = e->modifiers() & Qt::ControlModifier;
        k.alt = e->modifiers() & Qt::AltModifier;
        bool special = true;
        switch (e->key()) {
        case Qt::Key_Left: k.key = KeyPress::Key::Left; break;
        case Qt::Key_Right: k.key = KeyPress::Key::Right; break;
        case Qt::Key_Up: k.key = KeyPress::Key::Up; break;
        case Qt::Key_Down: k.key = KeyPress::Key::Down; break;
        case Qt::Key_Home: k.key = KeyPress::Key::Home; break;
        case Qt::Key_End: k.key = KeyPress::Key::End; break;
        case Qt::Key_Delete: k.key = KeyPress::Key::Delete; break;
        case Qt::Key_Escape: k.key = KeyPress::Key::Escape; break;
        case Qt::Key_Tab: k.key = KeyPress::Key::Tab; break;
        default:
            special = k.control && e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z;
            k.character = char('a' + (e->key() - Qt::Key_A));
        }
        if (special && owner_.sendKey(k)) return;
        if (e->key() == Qt::Key_Backspace) {
            owner_.deleteBackward();
        } else if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            owner_.typeText("\n");
        } else if (!e->text().isEmpty() && e->text().at(0).isPrint()) {
            owner_.typeText(e->text().toStdString());
        }
    }
    void closeEvent(QCloseEvent* e) override
    {
        QRasterWindow::closeEvent(e);
        owner_.nativeClosed();
    }

private:
    UI::Window& owner_;
};

} // namespace

struct Window::Native {
    std::unique_ptr<NativeWindow> window;
};

// The native window's stand-in on the virtual clock: an image that keeps its pixels between
// paints, the area asked for since its last paint, and that paint when one is on its way.
struct Window::Surface {
    QImage image;
    double scale = 1;
    QRect requested;
    std::uint64_t paintBlock = 0;
};

namespace {

// The device pixels to ask the window system to repaint for `dirty` (points): whole pixels, and
// one more around for antialiased edges.
QRect paintRequestFor(const Rect& dirty, double scale)
{
    return QRectF(dirty.x() * scale, dirty.y() * scale, dirty.width() * scale, dirty.height() * scale)
        .toAlignedRect()
        .adjusted(-1, -1, 1, 1);
}

// The device pixels `area` (points) touches at `scale`, within `device`. Painted areas come from
// whole pixels; a hair of rounding is not a pixel.
QRect devicePixelsOf(const Rect& area, double scale, const QRect& device, bool painted)
{
    if (area.isEmpty()) return {};
    QRectF r(area.x() * scale, area.y() * scale, area.width() * scale, area.height() * scale);
    if (painted) r = r.adjusted(1e-6, 1e-6, -1e-6, -1e-6);
    return r.toAlignedRect().intersected(device);
}

} // namespace

Window::Window() : Window(Screen::main().bounds()) {}

Window::Window(const Rect& frame) : View(frame), dispatcher_(std::make_unique<TouchDispatcher>(*this))
{
    layer().setHost(this);
    allWindows().push_back(this);
}

namespace {

// Stops every animation in the tree (their completions follow on the loop, unfinished).
void stopAnimations(Layer& layer)
{
    layer.removeAllAnimations();
    // A copy: an animation's stop may change the tree.
    const auto sublayers = layer.sublayers();
    for (const auto& sublayer : sublayers) stopAnimations(*sublayer);
    if (auto mask = layer.mask()) stopAnimations(*mask);
}

} // namespace

Window::~Window()
{
    if (frameBlock_) Foundation::MainLoop::instance().cancel(frameBlock_);
    if (surface_ && surface_->paintBlock) Foundation::MainLoop::instance().cancel(surface_->paintBlock);
    auto& all = allWindows();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    if (gKeyWindow == this) gKeyWindow = nullptr;
    layer().setHost(nullptr);
    // An animation on screen holds its completion, and a completion commonly holds the view it
    // moves (or its controller, or a transition's context, which hold the view): nothing
    // outside keeps that loop alive, only the animation's end. A window going away ends them
    // all, so what was on it goes with it.
    stopAnimations(layer());
    // Its root controller (and what that presents) goes with it too; released last.
    auto root = detail::takeRootViewController(*this);
}

Window* Window::keyWindow() { return gKeyWindow; }

void Window::makeKeyAndVisible()
{
    gKeyWindow = this;
    setHidden(false);
    if (visible_) return;
    visible_ = true;
    // On the virtual clock (tests) nothing is shown: frames are accounted for but not painted.
    bool real = Foundation::MainLoop::instance().driver() == Foundation::MainLoop::Driver::Real;
    if (!native_ && real && QGuiApplication::instance()) {
        native_ = std::make_unique<Native>();
        native_->window = std::make_unique<NativeWindow>(*this);
        Size size = bounds().size;
        double fit = 1;
        if (const char* forced = std::getenv("THRUMBELT_WINDOW_SCALE")) {
            fit = std::clamp(std::atof(forced), 0.1, 4.0);
        } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect avail = screen->availableGeometry();
            fit = std::min({1.0, 0.92 * avail.height() / size.height, 0.92 * avail.width() / size.width});
            if (fit <= 0) fit = 1;
        }
        fitScale_ = fit;
        native_->window->fit = fit;
        native_->window->setTitle(QGuiApplication::applicationDisplayName());
        int w = int(std::lround(size.width * fit)), h = int(std::lround(size.height * fit));
        native_->window->resize(w, h);
        native_->window->setMinimumSize(QSize(w, h));
        native_->window->setMaximumSize(QSize(w, h));
        QObject::connect(native_->window.get(), &QWindow::windowStateChanged, native_->window.get(),
                         [this](Qt::WindowState state) { setMinimized(state == Qt::WindowMinimized); });
        native_->window->show();
    }
    dirty_ = bounds();
    scheduleFrame();
}

// A responder that is gone (or was never owned by a shared_ptr) is none.
View* Window::firstResponder() const { return firstResponder_.lock().get(); }

void Window::setFirstResponder(View* view)
{
    View* old = firstResponder();
    firstResponder_ = view ? view->weak_from_this() : std::weak_ptr<View>();
    if (old == view) return;
    if (old) old->didResignFirstResponder();
    if (view && firstResponder() == view) view->didBecomeFirstResponder();
}

bool Window::sendKey(const KeyPress& key)
{
    View* r = firstResponder();
    return r && r->pressKey(key);
}

bool Window::sendScrollWheel(const Point& point, const Point& delta)
{
    View* hit = hitTest(point, nullptr);
    return hit && hit->scrollWheel(delta);
}

void Window::typeText(const std::string& text)
{
    if (View* r = firstResponder()) r->insertText(text);
}

void Window::deleteBackward()
{
    if (View* r = firstResponder()) r->deleteBackward();
}

EdgeInsets Window::safeAreaInsets() const { return DeviceProfile::current().safeAreaInsets; }

TouchDispatcher& Window::touchDispatcher() { return *dispatcher_; }

// ---- Frames ----

void Window::invalidateRect(const Rect& rect)
{
    Rect r = rect.intersection(bounds());
    if (r.isEmpty()) return;
    dirty_ = dirty_.united(r);
    scheduleFrame();
}

void Window::layerStartedAnimating(Layer& layer)
{
    for (auto& [weak, rect] : animating_) {
        if (weak.lock().get() == &layer) return;
    }
    animating_.emplace_back(layer.weak_from_this(), LayerRenderer::coverageInRoot(layer, true));
    scheduleFrame();
}

void Window::layoutRequested() { scheduleFrame(); }

void Window::scheduleFrame()
{
    if (!visible_ || frameScheduled_) return;
    frameScheduled_ = true;
    frameBlock_ = Foundation::MainLoop::instance().schedule(kFrameInterval, [this] {
        frameBlock_ = 0;
        frameTick();
    });
}

void Window::trackAnimations()
{
    std::vector<std::pair<std::weak_ptr<Layer>, Rect>> still;
    for (auto& [weak, last] : animating_) {
        auto layer = weak.lock();
        if (!layer || layer->host() != this) {
            invalidateRect(last);
            continue;
        }
        Rect now = LayerRenderer::coverageInRoot(*layer, true);
        invalidateRect(last.united(now));
        if (layer->hasAnimations()) still.emplace_back(weak, now);
    }
    animating_ = std::move(still);
}

void Window::displayIfNeeded()
{
    layoutIfNeeded();
    trackAnimations();
}

void Window::frameTick()
{
    frameScheduled_ = false;
    displayIfNeeded();
    // The window system paints a moment after it is asked; until then the area stays pending, and
    // whatever changes meanwhile is added to it.
    if (native_ && !dirty_.isEmpty()) {
        native_->window->update(paintRequestFor(dirty_, fitScale_));
    } else if (!native_ && surface_) {
        if (!dirty_.isEmpty()) {
            QRect r = paintRequestFor(dirty_, surface_->scale).intersected(surface_->image.rect());
            surface_->requested = surface_->requested.united(r);
            if (!surface_->paintBlock) {
                surface_->paintBlock = Foundation::MainLoop::instance().schedule(kPaintDelay, [this] {
                    surface_->paintBlock = 0;
                    paintSurface();
                });
            }
        }
    } else if (!native_) {
        if (!dirty_.isEmpty()) {
            ++repaints_;
            repaintedArea_ += dirty_.width() * dirty_.height();
        }
        lastRepainted_ = dirty_;
        dirty_ = {};
    }
    if (!animating_.empty()) scheduleFrame();
}

void Window::paintArea(QPainter& painter, const Rect& dirty, double scale, const QRect& device)
{
    // The paint comes a moment after the frame that asked for it: what changed in between (a
    // layout, animations that moved on, a wheel turn) is brought up to date and drawn as it is
    // now, but only inside `dirty`.
    displayIfNeeded();
    LayerRenderer::renderRoot(layer(), painter, dirty, scale);
    lastRepainted_ = dirty;
    ++repaints_;
    repaintedArea_ += dirty.width() * dirty.height();
    // What is still waiting and lies outside what was painted is left for the next frame.
    const QRect painted = devicePixelsOf(dirty, scale, device, true);
    const QRect waiting = devicePixelsOf(dirty_, scale, device, false);
    if (waiting.isEmpty() || painted.contains(waiting)) {
        dirty_ = {};
    } else {
        scheduleFrame();
    }
}

void Window::paintInto(QPainter& painter, const Rect& dirty)
{
    const Size size = bounds().size;
    const QRect device = native_ ? QRect(QPoint(), native_->window->size())
                                 : QRectF(0, 0, size.width * fitScale_, size.height * fitScale_).toAlignedRect();
    paintArea(painter, dirty, fitScale_, device);
    ++paintedFrames_;
    if (paintedFrames_ == 1 && onFirstFrame) {
        auto cb = onFirstFrame;
        Foundation::MainLoop::instance().schedule(0, [cb] { cb(); });
    }
}

void Window::setMinimized(bool minimized)
{
    if (minimized_ == minimized) return;
    minimized_ = minimized;
    Foundation::NotificationCenter::defaultCenter().post(minimized ? kWindowDidMinimize : kWindowDidRestore, {}, {},
                                                         this);
}

void Window::nativeClosed()
{
    visible_ = false;
    bool anyVisible = false;
    for (Window* w : allWindows()) {
        if (w->visible_) anyVisible = true;
    }
    if (!anyVisible) Foundation::MainLoop::instance().quit(0);
}

std::shared_ptr<Image> Window::renderImage(double scale)
{
    if (scale <= 0) scale = Screen::main().scale();
    layoutIfNeeded();
    Size s = bounds().size;
    QImage img(int(std::ceil(s.width * scale)), int(std::ceil(s.height * scale)), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    {
        QPainter p(&img);
        LayerRenderer::renderRoot(layer(), p, bounds(), scale);
    }
    return Image::fromQImage(img, scale);
}

void Window::useOffscreenSurface(double scale)
{
    if (scale <= 0) scale = Screen::main().scale();
    if (surface_ && surface_->paintBlock) Foundation::MainLoop::instance().cancel(surface_->paintBlock);
    surface_ = std::make_unique<Surface>();
    surface_->scale = scale;
    Size s = bounds().size;
    surface_->image = QImage(int(std::ceil(s.width * scale)), int(std::ceil(s.height * scale)),
                             QImage::Format_ARGB32_Premultiplied);
    surface_->image.fill(Qt::black);
    // It starts out blank: all of it is to be painted.
    invalidateRect(bounds());
}

void Window::paintSurface()
{
    QRect r = std::exchange(surface_->requested, QRect());
    if (r.isEmpty()) return;
    const double s = surface_->scale;
    QPainter p(&surface_->image);
    p.fillRect(r, Qt::black);
    paintArea(p, Rect(r.x() / s, r.y() / s, r.width() / s, r.height() / s), s, surface_->image.rect());
}

std::shared_ptr<Image> Window::surfaceImage() const
{
    if (!surface_) return nullptr;
    return Image::fromQImage(surface_->image, surface_->scale);
}

std::shared_ptr<Image> Window::grabNativeWindow() const
{
    if (!native_ || !native_->window->isExposed()) return nullptr;
    QScreen* screen = native_->window->screen();
    if (!screen) return nullptr;
    QPixmap pix = screen->grabWindow(native_->window->winId());
    if (pix.isNull()) return nullptr;
    return Image::fromQImage(pix.toImage(), fitScale_);
}

} // namespace UI
