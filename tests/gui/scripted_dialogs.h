// A Dialogs for tests: answers come from queues (one per kind of dialog) and
// every call is recorded with what it was shown.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/dialogs.h"

namespace toolkit {

class ScriptedDialogs : public Dialogs {
 public:
  enum class Kind { Message, Warning, SavePicture, SelectFolder, Color, Beep };

  struct Call {
    Kind kind = Kind::Message;
    HWND owner = nullptr;
    std::string text;     // message box / warning text
    std::string caption;  // message box caption
    UINT flags = 0;       // message box flags, or the beep type
    SavePictureRequest save;  // save-picture dialog
    std::string preset;       // folder dialog
    std::uint32_t color = 0;  // colour dialog: the initial colour
  };

  // Queued answers, used in order per kind. With nothing queued a message box
  // answers IDOK and every other dialog is cancelled (false / nothing).
  void QueueMessageBox(int result) { message_box_.push_back(result); }
  void QueueWarning(bool ok) { warning_.push_back(ok); }
  // The chosen path, and the file type chosen (counted from 1).
  void QueueSavePicture(std::optional<std::string> path, int filter_index = 1) {
    save_.push_back(path ? std::optional<SavedPicture>(SavedPicture{*path, filter_index}) : std::nullopt);
  }
  void QueueFolder(std::optional<std::string> folder) { folder_.push_back(std::move(folder)); }
  void QueueColor(std::optional<std::uint32_t> color) { color_.push_back(color); }

  // Runs at every call, after it was recorded and before it is answered, so
  // a test can look at the window while the "dialog" is up.
  std::function<void(const Call&)> on_call;

  const std::vector<Call>& Calls() const { return calls_; }
  std::vector<Call> CallsOf(Kind kind) const;
  // The beep types in order.
  std::vector<UINT> Beeps() const;
  // Error boxes of the application object (message boxes with MB_ICONERROR).
  std::vector<Call> ErrorBoxes() const;
  // Answers that were queued and not used.
  std::size_t UnusedAnswers() const;
  // Forgets the calls and the queued answers.
  void Reset();

  int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags) override;
  bool WarningOkCancel(HWND owner, const std::string& text) override;
  std::optional<SavedPicture> SavePicture(HWND owner, const SavePictureRequest& request) override;
  std::optional<std::string> SelectFolder(HWND owner, const std::string& preset) override;
  std::optional<std::uint32_t> PickColor(HWND owner, std::uint32_t initial) override;
  void Beep(UINT type) override;

 private:
  void Record(Call call);

  std::vector<Call> calls_;
  std::deque<int> message_box_;
  std::deque<bool> warning_;
  std::deque<std::optional<SavedPicture>> save_;
  std::deque<std::optional<std::string>> folder_;
  std::deque<std::optional<std::uint32_t>> color_;
};

}  // namespace toolkit
