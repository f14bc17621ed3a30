/*
 * Wraps the Qt application clipboard. set builds a new QMimeData holding the text and, when given,
 * the URL list, and hands it to the clipboard; text and urls read back whatever the clipboard now
 * holds. When there is no clipboard, set logs a line and returns, and the readers return an empty
 * result.
 */
#include "Platform/UI/Clipboard.h"

#include "Platform/Foundation/PlatformLog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace UI::Clipboard {

void set(const std::string& text, const std::vector<std::string>& urls)
{
    auto* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        Foundation::platformLog("UI.Clipboard", "no clipboard");
        return;
    }
    auto* data = new QMimeData;
    data->setText(QString::fromStdString(text));
    if (!urls.empty()) {
        QList<QUrl> list;
        for (const auto& u : urls) list.push_back(QUrl(QString::fromStdString(u)));
        data->setUrls(list);
        // setUrls replaces the text with the addresses; the text stays what was asked for.
        data->setText(QString::fromStdString(text));
    }
    // QClipboard::setMimeData takes ownership of the heap-allocated QMimeData, so it is not
    // deleted here.
    clipboard->setMimeData(data);
    Foundation::platformLog("UI.Clipboard", "set " + text);
}

std::string text()
{
    auto* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text().toStdString() : std::string();
}

std::vector<std::string> urls()
{
    std::vector<std::string> out;
    auto* clipboard = QGuiApplication::clipboard();
    if (!clipboard || !clipboard->mimeData()) return out;
    // Each URL is returned percent-encoded, so it can differ from the string given to set.
    for (const auto& u : clipboard->mimeData()->urls()) out.push_back(u.toString(QUrl::FullyEncoded).toStdString());
    return out;
}

} // namespace UI::Clipboard
