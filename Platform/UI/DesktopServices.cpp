/*
 * Hands addresses to the desktop or, while a recorder is installed, to that recorder instead.
 * openUrl copies the recorder under a mutex and calls it outside the lock. Without a recorder, a
 * mailto: address is first checked with hasHandlerForScheme, which runs xdg-mime with bounded
 * waits, and only then is xdg-open started detached; every other address goes to QDesktopServices.
 * Each outcome is written to the platform log under "desktop".
 */
#include "Platform/UI/DesktopServices.h"

#include "Platform/Foundation/PlatformLog.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

#include <mutex>

namespace UI {
namespace {

// How long xdg-mime may take to answer (it reads a few small files).
constexpr int kQueryMilliseconds = 3000;

// Guards the recorder: setRecorder writes it and openUrl copies it, both while holding this lock.
std::mutex gMutex;
DesktopServices::Recorder& recorder()
{
    // A function-local static, built on first use, so it exists before any caller reaches it.
    static DesktopServices::Recorder instance;
    return instance;
}

bool isMailto(const std::string& url)
{
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    // The scheme is compared case-insensitively, so "MAILTO:" also takes the mailto path.
    return parsed.scheme().compare(QStringLiteral("mailto"), Qt::CaseInsensitive) == 0;
}

} // namespace

bool DesktopServices::hasHandlerForScheme(const std::string& scheme)
{
    QProcess query;
    query.setProcessChannelMode(QProcess::SeparateChannels);
    // Input comes from the null device, so xdg-mime cannot block waiting for input, and stderr is
    // discarded, so only stdout is read as the handler's name.
    query.setStandardInputFile(QProcess::nullDevice());
    query.setStandardErrorFile(QProcess::nullDevice());
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), QString::fromStdString("x-scheme-handler/" + scheme)});
    // Fails here when xdg-mime cannot be started, for example when it is not installed.
    if (!query.waitForStarted(kQueryMilliseconds)) {
        Foundation::platformLog("desktop", "xdg-mime could not be run: no handler for " + scheme + ":");
        return false;
    }
    if (!query.waitForFinished(kQueryMilliseconds)) {
        // The stuck process is killed and then waited for, so it has ended before `query` is
        // destroyed.
        query.kill();
        query.waitForFinished(kQueryMilliseconds);
        Foundation::platformLog("desktop", "xdg-mime did not answer in time: no handler for " + scheme + ":");
        return false;
    }
    // trimmed() drops the trailing newline, so an answer made only of whitespace counts as no
    // handler.
    const std::string handler = QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed().toStdString();
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0 || handler.empty()) {
        Foundation::platformLog("desktop", "no handler for " + scheme + ": (xdg-mime exit " +
                                               std::to_string(query.exitCode()) + ")");
        return false;
    }
    Foundation::platformLog("desktop", "handler for " + scheme + ": " + handler);
    return true;
}

bool DesktopServices::openUrl(const std::string& url)
{
    // The copy lets the recorder run without the mutex held, so a recorder that calls setRecorder
    // does not deadlock on the non-recursive mutex.
    Recorder current;
    {
        std::lock_guard lock(gMutex);
        current = recorder();
    }
    // An empty std::function converts to false, so clearing the recorder sends addresses back to
    // the desktop.
    if (current) {
        const bool taken = current(url);
        Foundation::platformLog("desktop", std::string(taken ? "recorded " : "refused ") + url);
        return taken;
    }
    bool taken = false;
    if (isMailto(url)) {
        // xdg-open's start is all that the desktop reports, even when no program takes mailto:
        // and the message is dropped: it is started only for a handler the desktop names.
        taken = hasHandlerForScheme("mailto") &&
                QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(url)});
    } else {
        taken = QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
    }
    Foundation::platformLog("desktop", std::string(taken ? "opened " : "no handler for ") + url);
    return taken;
}

void DesktopServices::setRecorder(Recorder r)
{
    std::lock_guard lock(gMutex);
    recorder() = std::move(r);
}

} // namespace UI
