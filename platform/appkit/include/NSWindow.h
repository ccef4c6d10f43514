// Windows, the application with its modal sessions, alerts and open panels.
//
// Nothing waits for a screen: a modal run takes the user's acts from the user-event
// source (QVSetUserEventSource) one at a time until the window's code stops the run, and
// ends the run itself (abortModal) when the source has no act left.  Alerts and open
// panels take the answer that was queued for them (QVQueueModalAnswer); without one an
// alert is answered with its default button and an open panel is cancelled.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "NSTextField.h"
#include "NSView.h"

typedef NSInteger NSModalResponse;
enum : NSModalResponse {
  NSModalResponseStop = -1000,
  NSModalResponseAbort = -1001,
  NSModalResponseContinue = -1002,
  NSModalResponseCancel = 0,
  NSModalResponseOK = 1,
  NSAlertFirstButtonReturn = 1000,
  NSAlertSecondButtonReturn = 1001,
  NSAlertThirdButtonReturn = 1002,
};

// The screen the windows are placed on.
const NSRect kQVScreenFrame = NSMakeRect(0, 0, 1440, 900);

class NSWindow : public NSResponder {
 public:
  // initWithContentRect:...: the frame is the content rectangle.
  explicit NSWindow(NSRect contentRect = NSMakeRect(0, 0, 480, 360));
  ~NSWindow() override;

  CFRef<CFStringRef> title() const { return title_; }
  void setTitle(CFStringRef title) { title_ = CFRef<CFStringRef>::Retain(title); }
  NSRect frame() const { return frame_; }
  void setFrame(NSRect frame) { frame_ = frame; }
  // center: in the middle of the screen across, a little above the middle upward.
  void center();

  // The window's own content view until another is set (which the window does not own).
  NSView* contentView() const { return content_; }
  void setContentView(NSView* view);

  bool isVisible() const { return visible_; }
  void makeKeyAndOrderFront(NSObject* sender);
  void orderOut(NSObject* sender);
  // Ends any editing in the window and takes it off the screen.
  void close();

  // The window's field editor (the window owns it).
  NSText* fieldEditor() { return &editor_; }

  bool respondsToSelector(std::string_view selector) const override;
  void nibSettings(QVNibSettingList& list) override;

 private:
  friend class NSView;
  CFRef<CFStringRef> title_;
  NSRect frame_;
  std::unique_ptr<NSView> ownContent_;
  NSView* content_ = nullptr;
  bool visible_ = false;
  NSText editor_;
};

class NSApplication {
 public:
  // NSApp.
  static NSApplication* sharedApplication();

  // runModalForWindow: — shows the window and runs the user's acts until the run is
  // stopped; the window stays on the screen afterwards.  Runs nest.
  NSModalResponse runModalForWindow(NSWindow* window);
  // stopModal (NSModalResponseStop), stopModalWithCode:, abortModal: end the innermost
  // run once the act in progress is done; nothing without a run.
  void stopModal() { stopModalWithCode(NSModalResponseStop); }
  void stopModalWithCode(NSModalResponse code);
  void abortModal() { stopModalWithCode(NSModalResponseAbort); }
  // The window of the innermost run, or none.
  NSWindow* modalWindow() const { return sessions_.empty() ? nullptr : sessions_.back().window; }

  // sendAction:to:from:
  bool sendAction_to_from(std::string_view action, NSObject* target, NSObject* sender);

  // The field editor of fields outside any window.
  NSText* fieldEditor() { return &editor_; }

  // One line of every alert run, oldest first: what the user saw and answered.
  struct ShownAlert {
    std::string message;
    std::string informative;
    std::vector<std::string> buttons;
    NSModalResponse response;
    // The button the queued answer named, when one was queued: an answer that names none
    // of the buttons is pressed as the default one, which the script did not mean.
    bool answered = false;
    std::string answer;
  };
  const std::vector<ShownAlert>& shownAlerts() const { return alerts_; }
  // The alerts run since the last call, oldest first; they leave the list.
  std::vector<ShownAlert> takeShownAlerts() { return std::exchange(alerts_, {}); }
  void clearShownAlerts() { alerts_.clear(); }

 private:
  friend class NSAlert;
  NSApplication() = default;
  struct Session {
    NSWindow* window;
    bool stopped;
    NSModalResponse code;
  };
  std::vector<Session> sessions_;
  NSText editor_;
  std::vector<ShownAlert> alerts_;
};

// The source of the user's acts during a modal run: it performs the next act (for
// instance the next step of a script) and answers false when there is none.  The source
// is not owned; none removes it.
using QVUserEventSource = std::function<bool()>;
void QVSetUserEventSource(QVUserEventSource source);

class NSAlert {
 public:
  NSAlert() = default;
  CFRef<CFStringRef> messageText() const { return message_; }
  void setMessageText(CFStringRef text) { message_ = CFRef<CFStringRef>::Retain(text); }
  CFRef<CFStringRef> informativeText() const { return informative_; }
  void setInformativeText(CFStringRef text) { informative_ = CFRef<CFStringRef>::Retain(text); }
  // The first button added is the default one (Return); without any the alert has "OK".
  void addButtonWithTitle(CFStringRef title);
  size_t buttonCount() const { return buttons_.size(); }
  // NSAlertFirstButtonReturn + the index of the button pressed: the one the queued
  // answer names, or the default button when no answer is queued or it names none.
  NSModalResponse runModal();

 private:
  CFRef<CFStringRef> message_;
  CFRef<CFStringRef> informative_;
  std::vector<CFRef<CFStringRef>> buttons_;
};

class NSOpenPanel {
 public:
  static std::unique_ptr<NSOpenPanel> openPanel() { return std::unique_ptr<NSOpenPanel>(new NSOpenPanel); }

  bool canChooseFiles() const { return chooseFiles_; }
  void setCanChooseFiles(bool can) { chooseFiles_ = can; }
  bool canChooseDirectories() const { return chooseDirectories_; }
  void setCanChooseDirectories(bool can) { chooseDirectories_ = can; }
  // The folder the panel opens in (a path).
  const std::string& directory() const { return directory_; }
  void setDirectory(std::string directory) { directory_ = std::move(directory); }
  // Name extensions the user may choose, without the dot; empty: any file.
  void setAllowedFileTypes(std::vector<std::string> types) { types_ = std::move(types); }

  // NSModalResponseOK with the queued path (a relative one is taken in the panel's
  // folder), or NSModalResponseCancel when the answer cancels, none is queued, or the
  // path has a type the panel does not allow.
  NSModalResponse runModal();
  // runModalForDirectory:file:types: — the same in the folder, with the types (null:
  // any) and no proposed file.
  NSModalResponse runModalForDirectory_file_types(const std::string& directory, const std::string& file,
                                                  const std::vector<std::string>* types);

  // The chosen items after OK.
  std::vector<CFRef<CFURLRef>> URLs() const;
  std::vector<std::string> filenames() const { return chosen_; }

 private:
  NSOpenPanel() = default;
  bool chooseFiles_ = true;
  bool chooseDirectories_ = false;
  std::string directory_;
  std::vector<std::string> types_;
  std::vector<std::string> chosen_;
};
