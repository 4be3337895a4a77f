#include "cli/inputs.h"

#include "capture/capture_file.h"
#include "sys/file_io.h"
#include "text/path_rules.h"

namespace cli {

namespace {

const char kNotACapture[] = "not a capture";

void CollectFolder(const std::string& folder, std::vector<WorkItem>& items) {
  struct Form {
    const char* pattern;
    bool (*test)(const std::string&);
  };
  static const Form kForms[] = {{"ZTK*.PDB", &capture::IsPdbCapture},
                                {"ZTK*.BSV", &capture::IsBsvCapture}};
  for (const Form& form : kForms) {
    for (const sys::DirEntry& e : sys::ListFolder(folder, form.pattern)) {
      if (e.hidden || e.system || e.volume_label || e.directory) continue;
      std::string path = sys::JoinPath(folder, e.name);
      if (form.test(path)) items.push_back({std::move(path), {}});
    }
  }
}

WorkItem TakeFile(const std::string& path) {
  bool (*test)(const std::string&) = nullptr;
  if (text::MatchesMask(path, "*.pdb")) test = &capture::IsPdbCapture;
  else if (text::MatchesMask(path, "*.bsv")) test = &capture::IsBsvCapture;
  if (!test) return {path, kNotACapture};
  if (test(path)) return {path, {}};
  // The content test only says no; tell a file that cannot be opened from
  // one that is not a capture.
  if (!sys::InputFile::OpenExisting(path))
    return {path, capture::ErrorText(capture::CaptureError::CannotOpen)};
  return {path, kNotACapture};
}

}  // namespace

std::vector<WorkItem> CollectInputs(const std::vector<std::string>& inputs) {
  std::vector<WorkItem> items;
  for (const std::string& input : inputs) {
    if (sys::IsFolder(input)) CollectFolder(input, items);
    else items.push_back(TakeFile(input));
  }
  return items;
}

}  // namespace cli
