/*
 * Stands in for real dialogs in tests, so no call waits for a user. Each dialog method fills a
 * Call, passes it to Record and only then takes the front answer from its own queue. Because of
 * that order, an answer queued inside on_call can still serve the call that triggered it.
 */
#include "tests/gui/scripted_dialogs.h"

namespace toolkit {

namespace {
template <class T>
std::optional<T> Take(std::deque<T>& queue) {
  // An empty queue yields nullopt, which lets each caller supply its own default through value_or.
  if (queue.empty()) return std::nullopt;
  T value = std::move(queue.front());
  queue.pop_front();
  return value;
}
}  // namespace

void ScriptedDialogs::Record(Call call) {
  calls_.push_back(call);
  if (on_call) on_call(calls_.back());
}

std::vector<ScriptedDialogs::Call> ScriptedDialogs::CallsOf(Kind kind) const {
  std::vector<Call> out;
  for (const Call& c : calls_)
    if (c.kind == kind) out.push_back(c);
  return out;
}

std::vector<UINT> ScriptedDialogs::Beeps() const {
  std::vector<UINT> out;
  for (const Call& c : calls_)
    if (c.kind == Kind::Beep) out.push_back(c.flags);
  return out;
}

std::vector<ScriptedDialogs::Call> ScriptedDialogs::ErrorBoxes() const {
  std::vector<Call> out;
  // The icon is a field of several bits, so it is masked and compared whole: MB_ICONWARNING (0x30)
  // contains the bit of MB_ICONERROR (0x10) and would pass a plain bit test.
  for (const Call& c : calls_)
    if (c.kind == Kind::Message && (c.flags & MB_ICONMASK) == MB_ICONERROR) out.push_back(c);
  return out;
}

std::size_t ScriptedDialogs::UnusedAnswers() const {
  // Queued cancellations count too, since they occupy a queue entry.
  return message_box_.size() + warning_.size() + save_.size() + folder_.size() + color_.size();
}

void ScriptedDialogs::Reset() {
  // on_call is left set.
  calls_.clear();
  message_box_.clear();
  warning_.clear();
  save_.clear();
  folder_.clear();
  color_.clear();
}

int ScriptedDialogs::ShowMessageBox(HWND owner, const std::string& text, const std::string& caption,
                                    UINT flags) {
  Call c;
  c.kind = Kind::Message;
  c.owner = owner;
  c.text = text;
  c.caption = caption;
  c.flags = flags;
  Record(c);
  return Take(message_box_).value_or(IDOK);
}

bool ScriptedDialogs::WarningOkCancel(HWND owner, const std::string& text) {
  Call c;
  c.kind = Kind::Warning;
  c.owner = owner;
  c.text = text;
  Record(c);
  return Take(warning_).value_or(false);
}

std::optional<SavedPicture> ScriptedDialogs::SavePicture(HWND owner, const SavePictureRequest& request) {
  Call c;
  c.kind = Kind::SavePicture;
  c.owner = owner;
  c.save = request;
  Record(c);
  // Take wraps the queued optional in another; value_or flattens them, so an empty queue and a
  // queued cancellation both return nullopt.
  return Take(save_).value_or(std::nullopt);
}

std::optional<std::string> ScriptedDialogs::SelectFolder(HWND owner, const std::string& preset) {
  Call c;
  c.kind = Kind::SelectFolder;
  c.owner = owner;
  c.preset = preset;
  Record(c);
  return Take(folder_).value_or(std::nullopt);
}

std::optional<std::uint32_t> ScriptedDialogs::PickColor(HWND owner, std::uint32_t initial) {
  Call c;
  c.kind = Kind::Color;
  c.owner = owner;
  c.color = initial;
  Record(c);
  return Take(color_).value_or(std::nullopt);
}

void ScriptedDialogs::Beep(UINT type) {
  Call c;
  c.kind = Kind::Beep;
  c.flags = type;
  Record(c);
}

}  // namespace toolkit
