#pragma once
// The mail composer: an editable in-app sheet (To, Subject, a plain-text body) that hands the
// message to the desktop's mail client. Send builds a mailto: address with every field
// percent-encoded as UTF-8 and gives it to UI::DesktopServices; when no mail client takes it
// (the desktop names no program for mailto:, as on a machine without a mail client), the message
// is written as an .eml file (a draft any mail program opens) into <data root>/Outbox and the
// result is Saved. Cancel finishes with Cancelled. The delegate hears
// the result on a later pass of the main loop; dismissing the composer is its job.
//
// canSendMail() is false when the services setting "mailAccount" (environment
// THRUMBELT_MAIL_ACCOUNT, or the platform's services settings file) is off: there is no mail
// account on this machine.
#include "Platform/Foundation/Error.h"
#include "Platform/UI/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace UI {
class SheetHeader;
class TextField;
class TextView;
class Label;
class View;
} // namespace UI

namespace Services {

enum class MailComposeResult { Cancelled, Saved, Sent, Failed };
// "cancelled", "saved", "sent", "failed".
std::string toString(MailComposeResult result);

class MailComposeViewController;

class MailComposeViewControllerDelegate {
public:
    virtual ~MailComposeViewControllerDelegate() = default;
    virtual void mailComposeControllerDidFinish(MailComposeViewController& controller, MailComposeResult result,
                                                const std::optional<Foundation::Error>& error) = 0;
};

class MailComposeViewController : public UI::ViewController {
public:
    MailComposeViewController();
    static std::shared_ptr<MailComposeViewController> make() { return std::make_shared<MailComposeViewController>(); }
    ~MailComposeViewController() override;

    static bool canSendMail();

    void setMailComposeDelegate(std::weak_ptr<MailComposeViewControllerDelegate> delegate)
    {
        delegate_ = std::move(delegate);
    }
    std::shared_ptr<MailComposeViewControllerDelegate> mailComposeDelegate() const { return delegate_.lock(); }

    // What the composer starts with; once shown, the fields hold what the user edits.
    void setToRecipients(std::vector<std::string> recipients);
    void setSubject(std::string subject);
    // Plain text only: with isHTML the tags are shown as written.
    void setMessageBody(std::string body, bool isHTML = false);
    std::vector<std::string> toRecipients() const;
    std::string subject() const;
    std::string messageBody() const;

    // The buttons of the header.
    void send();
    void cancel();
    // The .eml file of the last Saved result (empty before).
    const std::string& savedPath() const { return savedPath_; }

    // mailto:a@b.example?subject=...&body=... (UTF-8, percent-encoded; line breaks as %0D%0A).
    static std::string mailtoAddress(const std::vector<std::string>& recipients, const std::string& subject,
                                     const std::string& body);
    // The message as an RFC 5322 draft (UTF-8 body in base64, encoded-word subject).
    static std::string emlMessage(const std::vector<std::string>& recipients, const std::string& subject,
                                  const std::string& body);
    static std::string outboxFolder();

protected:
    void loadView() override;
    void viewDidLayoutSubviews() override;

private:
    void finish(MailComposeResult result, std::optional<Foundation::Error> error);

    std::weak_ptr<MailComposeViewControllerDelegate> delegate_;
    std::vector<std::string> recipients_;
    std::string subject_;
    std::string body_;
    bool html_ = false;
    bool finished_ = false;
    std::string savedPath_;
    std::shared_ptr<UI::SheetHeader> header_;
    std::shared_ptr<UI::Label> toLabel_;
    std::shared_ptr<UI::Label> subjectLabel_;
    std::shared_ptr<UI::TextField> toField_;
    std::shared_ptr<UI::TextField> subjectField_;
    std::shared_ptr<UI::TextView> bodyView_;
    std::vector<std::shared_ptr<UI::View>> lines_;
};

} // namespace Services
