// The full path an entry holds, seen from outside the window: a save that
// deletes its sources asks the window's file layer to delete each saved
// entry's capture by that path, letter for letter.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "gui_support.h"
#include "tests/core/failing_store.h"

namespace guitest {

// The real file layer, except that every deletion of a file other than the
// engine's own temporary files is recorded and refused: the captures stay.
class DeletionRecorder : public teststore::FailingStore {
 public:
  // A window setup whose saves go through this file layer.
  MainWindowSetup Setup() {
    MainWindowSetup setup;
    setup.file_store = this;
    return setup;
  }
  int WriteTemp(const std::string& target, std::span<const std::uint8_t> data, sys::TempFile& out) override {
    const int error = FailingStore::WriteTemp(target, data, out);
    if (!out.path.empty()) temps_.insert(out.path);
    return error;
  }
  int Remove(const std::string& path) override {
    if (temps_.count(path)) return FailingStore::Remove(path);
    asked_.push_back(path);
    return Code(teststore::Step::Remove);
  }
  sys::Removal RemoveIfSame(const std::string& path, const sys::FileInfo&, int* error) override {
    asked_.push_back(path);
    if (error) *error = Code(teststore::Step::Remove);
    return sys::Removal::Failed;
  }
  std::vector<std::string> TakeAsked() { return std::exchange(asked_, {}); }

 private:
  std::set<std::string> temps_;
  std::vector<std::string> asked_;
};

// Clicks save-all with source deletion on (into a fresh folder) and returns
// the paths the engine was asked to delete: the full path of each entry
// that saved, in list order. As every save-all does, it empties the list.
inline std::vector<std::string> DeletedBySaveAll(MainWindow& w, DeletionRecorder& store) {
  TempDir out;
  Find<toolkit::Edit>(w, "OutputFolderEdit").SetText(out.Path());
  Find<toolkit::CheckBox>(w, "SaveAfterDeleteCB").SetChecked(true);
  store.TakeAsked();
  Find<toolkit::SpeedButton>(w, "SaveAllBtn").Click();
  return store.TakeAsked();
}

}  // namespace guitest
