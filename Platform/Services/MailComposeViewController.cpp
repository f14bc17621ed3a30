/*
 * Lets the user compose a plain-text message and hands it to the desktop mail client. loadView
 * builds the header buttons and the To, Subject and body fields and copies in the values set
 * earlier; from then on the getters read the fields. send() hands a mailto: address to the desktop
 * and, if nothing opens it, writes an .eml draft into the outbox. send() and cancel() both go
 * through finish(), which marks the controller finished and tells the delegate on a later
 * main-queue pass. The free helpers do the encoding: percent-encoding, CRLF line ends, single-line
 * headers and encoded-word subjects.
 */
#include "Platform/Services/MailComposeViewController.h"

#include "Platform/Foundation/AppDirectories.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Services/ServicesSettings.h"
#include "Platform/UI/DesktopServices.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/SheetTheme.h"
#include "Platform/UI/SheetViews.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/TextView.h"
#include "Platform/UI/UserFolders.h"

#include <QByteArray>
#include <QDateTime>
#include <QLocale>

#include <filesystem>
#include <fstream>

namespace Services {

namespace {

namespace ST = UI::SheetTheme;
constexpr const char* kErrorDomain = "ThrumbeltMailErrorDomain";

// Keeps the RFC 3986 unreserved characters plus any listed in keep, and writes every other byte as
// %XX in upper-case hex, one per UTF-8 byte. With keep "@", "a b@c" gives "a%20b@c", and é (0xC3
// 0xA9) gives "%C3%A9".
std::string percentEncode(const std::string& text, const std::string& keep = {})
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~' || keep.find(static_cast<char>(c)) != std::string::npos;
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Line breaks of any kind as CRLF.
std::string crlf(const std::string& text)
{
    std::string out;
    // "a\r\nb\rc\n" becomes "a\r\nb\r\nc\r\n": a CR followed by an LF counts as one break.
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// A header value on one line: breaks become spaces (no header can be smuggled in).
std::string oneLine(const std::string& text)
{
    std::string out = text;
    for (char& c : out) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return out;
}

// Returns empty for a string made only of whitespace.
std::string trimmed(const std::string& s)
{
    auto a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    auto b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// RFC 2047 encoded words for text that is not plain ASCII, each under 76 characters and never
// splitting a UTF-8 sequence.
std::string encodedHeader(const std::string& text)
{
    bool ascii = true;
    // Any byte outside printable ASCII, including control characters and tab, sends the whole text
    // down the encoding path.
    for (unsigned char c : text) ascii = ascii && c >= 0x20 && c < 0x7F;
    if (ascii) return text;
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = i;
        while (end < text.size()) {
            std::size_t next = end + 1;
            while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
            // 39 bytes encode to 52 base64 characters. With "=?UTF-8?B?", "?=" and the leading
            // continuation space, a word is 65 characters, under the 76 limit. A sequence is only
            // ever added whole.
            if (next - i > 39) break;
            end = next;
        }
        // When a single sequence alone is longer than 39 bytes (a run of stray continuation
        // bytes), one byte is taken so the loop still advances.
        if (end == i) end = i + 1;
        QByteArray chunk(text.data() + i, static_cast<qsizetype>(end - i));
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toBase64().toStdString() + "?=";
        i = end;
    }
    return out;
}

// Splits on comma or semicolon and drops empty entries. The appended comma flushes the last entry,
// so "a@x; ,b@y" gives a@x and b@y.
std::vector<std::string> splitRecipients(const std::string& text)
{
    std::vector<std::string> out;
    std::string current;
    for (char c : text + ",") {
        if (c == ',' || c == ';') {
            std::string r = trimmed(current);
            if (!r.empty()) out.push_back(r);
            current.clear();
        } else {
            current += c;
        }
    }
    return out;
}

std::shared_ptr<UI::Label> fieldLabel(const std::string& text)
{
    auto label = std::make_shared<UI::Label>();
    label->setText(text);
    label->setFont(ST::body());
    label->setTextColor(ST::secondaryText());
    return label;
}

std::shared_ptr<UI::TextField> field(const std::string& id)
{
    auto f = std::make_shared<UI::TextField>();
    f->setAccessibilityIdentifier(id);
    f->setFont(ST::body());
    f->setTextColor(ST::primaryText());
    f->setTintColor(ST::accentText());
    f->setBackgroundColor(std::nullopt);
    return f;
}

} // namespace

std::string toString(MailComposeResult result)
{
    switch (result) {
    case MailComposeResult::Cancelled: return "cancelled";
    case MailComposeResult::Saved: return "saved";
    case MailComposeResult::Sent: return "sent";
    case MailComposeResult::Failed: return "failed";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

MailComposeViewController::MailComposeViewController()
{
    setModalPresentationStyle(UI::ModalPresentationStyle::PageSheet);
}

MailComposeViewController::~MailComposeViewController() = default;

bool MailComposeViewController::canSendMail()
{
    return ServicesSettings::flag("mailAccount", "THRUMBELT_MAIL_ACCOUNT", true);
}

std::string MailComposeViewController::outboxFolder() { return Foundation::AppDirectories::dataRoot() + "/Outbox"; }

// Before loadView the list is only stored. loadView calls this again so the stored list reaches
// the field, joined with ", ".
void MailComposeViewController::setToRecipients(std::vector<std::string> recipients)
{
    recipients_ = std::move(recipients);
    if (toField_) {
        std::string joined;
        for (const auto& r : recipients_) joined += (joined.empty() ? "" : ", ") + r;
        toField_->setText(joined);
    }
}

void MailComposeViewController::setSubject(std::string subject)
{
    subject_ = std::move(subject);
    if (subjectField_) subjectField_->setText(subject_);
}

void MailComposeViewController::setMessageBody(std::string body, bool isHTML)
{
    body_ = std::move(body);
    html_ = isHTML;
    if (bodyView_) bodyView_->setText(body_);
}

// Once the view exists the field is the source, so user edits are read back by splitting its text.
std::vector<std::string> MailComposeViewController::toRecipients() const
{
    return toField_ ? splitRecipients(toField_->text()) : recipients_;
}

std::string MailComposeViewController::subject() const { return subjectField_ ? subjectField_->text() : subject_; }
std::string MailComposeViewController::messageBody() const { return bodyView_ ? bodyView_->text() : body_; }

std::string MailComposeViewController::mailtoAddress(const std::vector<std::string>& recipients,
                                                     const std::string& subject, const std::string& body)
{
    std::string to;
    for (const auto& r : recipients) to += (to.empty() ? "" : ",") + percentEncode(trimmed(r), "@");
    std::string address = "mailto:" + to;
    std::string query;
    if (!subject.empty()) query += "subject=" + percentEncode(oneLine(subject));
    if (!body.empty()) query += std::string(query.empty() ? "" : "&") + "body=" + percentEncode(crlf(body));
    if (!query.empty()) address += "?" + query;
    return address;
}

std::string MailComposeViewController::emlMessage(const std::vector<std::string>& recipients,
                                                  const std::string& subject, const std::string& body)
{
    std::string to;
    for (const auto& r : recipients) to += (to.empty() ? "" : ", ") + oneLine(trimmed(r));
    QDateTime now = QDateTime::currentDateTime();
    // offsetFromUtc is in seconds, so -19800 s is -330 min, written as "-0530".
    int offset = now.offsetFromUtc() / 60;
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02d%02d", offset < 0 ? '-' : '+', std::abs(offset) / 60, std::abs(offset) % 60);
    // The C locale keeps day and month names in English whatever the user's locale is.
    QString date = QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")) + QString::fromLatin1(zone);
    std::string m;
    m += "To: " + to + "\r\n";
    m += "Subject: " + encodedHeader(oneLine(subject)) + "\r\n";
    m += "Date: " + date.toStdString() + "\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: text/plain; charset=UTF-8\r\n";
    m += "Content-Transfer-Encoding: base64\r\n";
    m += "X-Unsent: 1\r\n";
    m += "X-Mailer: Thrumbelt\r\n\r\n";
    QByteArray encoded = QByteArray::fromStdString(crlf(body)).toBase64();
    // The base64 body is cut into lines of 76 characters, each ending in CRLF.
    for (qsizetype i = 0; i < encoded.size(); i += 76) m += encoded.mid(i, 76).toStdString() + "\r\n";
    return m;
}

void MailComposeViewController::send()
{
    // Once finish() has run, further presses of either button do nothing.
    if (finished_) return;
    auto to = toRecipients();
    std::string subj = subject();
    std::string body = messageBody();
    std::string address = mailtoAddress(to, subj, body);
    Foundation::platformLog("Services.Mail", "send " + address);
    // A true result counts as Sent, although it only means the address was handed on.
    if (UI::DesktopServices::openUrl(address)) {
        finish(MailComposeResult::Sent, std::nullopt);
        return;
    }
    // No mail client answered: keep the message as a draft in the outbox.
    std::string folder = outboxFolder();
    // A directory error is ignored here and surfaces as a failed write below.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    std::string path = UI::UserFolders::freeDestination(folder, "Message " + stamp.toStdString() + ".eml");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << emlMessage(to, subj, body);
    out.close();
    // Checked after close so that a failed flush also counts. The partial file is removed, and the
    // delegate gets Failed with code 1 in kErrorDomain.
    if (!out) {
        std::filesystem::remove(path, ec);
        Foundation::platformLog("Services.Mail", "outbox write failed " + path);
        finish(MailComposeResult::Failed,
               Foundation::Error(kErrorDomain, 1, "The message couldn't be saved in the outbox."));
        return;
    }
    savedPath_ = path;
    Foundation::platformLog("Services.Mail", "saved " + path);
    finish(MailComposeResult::Saved, std::nullopt);
}

void MailComposeViewController::cancel()
{
    if (finished_) return;
    Foundation::platformLog("Services.Mail", "cancelled");
    finish(MailComposeResult::Cancelled, std::nullopt);
}

void MailComposeViewController::finish(MailComposeResult result, std::optional<Foundation::Error> error)
{
    // Set before the asynchronous hop so that presses arriving before the delegate runs are
    // ignored.
    finished_ = true;
    if (auto v = viewIfLoaded()) v->endEditing(true);
    // shared_from_this needs the controller to be owned by a shared_ptr, as make() provides.
    // Because the block captures a weak pointer, a controller released before the main queue runs
    // it reports nothing.
    std::weak_ptr<MailComposeViewController> weak =
        std::static_pointer_cast<MailComposeViewController>(shared_from_this());
    Foundation::DispatchQueue::main().async([weak, result, error] {
        auto self = weak.lock();
        if (!self) return;
        if (auto d = self->mailComposeDelegate()) d->mailComposeControllerDidFinish(*self, result, error);
    });
}

void MailComposeViewController::loadView()
{
    // The default root view reports its layout passes (viewDidLayoutSubviews).
    ViewController::loadView();
    auto root = viewIfLoaded();
    root->setBackgroundColor(ST::sheet());
    // The buttons capture a weak pointer because a strong one would keep the controller alive
    // through header_ and the actions it holds.
    std::weak_ptr<MailComposeViewController> weak =
        std::static_pointer_cast<MailComposeViewController>(shared_from_this());

    header_ = std::make_shared<UI::SheetHeader>("mail", "New Message", "Cancel", std::string("Send"));
    header_->cancelButton().addAction([weak](UI::Control&, const UI::Event*) {
        if (auto self = weak.lock()) self->cancel();
    }, UI::ControlEvent::TouchUpInside);
    header_->actionButton()->addAction([weak](UI::Control&, const UI::Event*) {
        if (auto self = weak.lock()) self->send();
    }, UI::ControlEvent::TouchUpInside);
    root->addSubview(header_);

    toLabel_ = fieldLabel("To:");
    subjectLabel_ = fieldLabel("Subject:");
    toField_ = field("mail.to");
    subjectField_ = field("mail.subject");
    bodyView_ = std::make_shared<UI::TextView>();
    bodyView_->setAccessibilityIdentifier("mail.body");
    bodyView_->setFont(ST::body());
    bodyView_->setTextColor(ST::primaryText());
    bodyView_->setTintColor(ST::accentText());
    bodyView_->setBackgroundColor(std::nullopt);
    bodyView_->setTextContainerInset({12, ST::kMargin - 4, 24, ST::kMargin - 4});
    for (auto v : std::initializer_list<std::shared_ptr<UI::View>>{toLabel_, toField_, subjectLabel_, subjectField_, bodyView_})
        root->addSubview(v);
    // Two hairlines, one under the To row and one under the Subject row. viewDidLayoutSubviews
    // indexes lines_[0] and lines_[1].
    for (int i = 0; i < 2; ++i) {
        auto line = std::make_shared<UI::View>();
        line->setBackgroundColor(ST::hairline());
        root->addSubview(line);
        lines_.push_back(line);
    }
    // Pushes values set before the view loaded into the new fields.
    setToRecipients(recipients_);
    setSubject(subject_);
    setMessageBody(body_, html_);
    // Send is disabled when no mail account is configured, while Cancel stays enabled.
    bool sendable = canSendMail();
    header_->actionButton()->setEnabled(sendable);
}

void MailComposeViewController::viewDidLayoutSubviews()
{
    auto root = viewIfLoaded();
    // Layout can run before loadView has built the subviews.
    if (!root || !header_) return;
    UI::Rect b = root->bounds();
    double m = ST::kMargin;
    double y = UI::SheetHeader::kHeight;
    header_->setFrame({0, 0, b.width(), y});
    // The header sits at the top, followed by two 48-point rows. Each row's field starts 8 points
    // after its label and ends at the right margin, and each hairline runs from the left margin to
    // the right edge.
    double rowH = 48;
    double toW = toLabel_->intrinsicContentSize().width;
    double subjectW = subjectLabel_->intrinsicContentSize().width;
    toLabel_->setFrame({m, y, toW, rowH});
    toField_->setFrame({m + toW + 8, y, b.width() - 2 * m - toW - 8, rowH});
    lines_[0]->setFrame({m, y + rowH - 0.5, b.width() - m, 0.5});
    y += rowH;
    subjectLabel_->setFrame({m, y, subjectW, rowH});
    subjectField_->setFrame({m + subjectW + 8, y, b.width() - 2 * m - subjectW - 8, rowH});
    lines_[1]->setFrame({m, y + rowH - 0.5, b.width() - m, 0.5});
    y += rowH;
    // The body takes what is left: a bounds height of 400 leaves 400 - kHeight - 96, clamped at 0
    // on a short sheet.
    bodyView_->setFrame({0, y, b.width(), std::max(0.0, b.height() - y)});
}

} // namespace Services
