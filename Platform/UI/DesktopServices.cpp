#include "Platform/UI/DesktopServices.h"

#include "Platform/Foundation/PlatformLog.h"

#include <QDesktopServices>
#include <QUrl>

#include <mutex>

namespace UI {
namespace {

std::mutex gMutex;
DesktopServices::Recorder& recorder()
{
    static DesktopServices::Recorder instance;
    return instance;
}

} // namespace

bool DesktopServices::openUrl(const std::string& url)
{
    Recorder current;
    {
        std::lock_guard lock(gMutex);
        current = recorder();
    }
    if (current) {
        const bool taken = current(url);
        Foundation::platformLog("desktop", std::string(taken ? "recorded " : "refused ") + url);
        return taken;
    }
    const bool taken = QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
    Foundation::platformLog("desktop", std::string(taken ? "opened " : "no handler for ") + url);
    return taken;
}

void DesktopServices::setRecorder(Recorder r)
{
    std::lock_guard lock(gMutex);
    recorder() = std::move(r);
}

} // namespace UI
