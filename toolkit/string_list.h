// An unsorted list of strings; duplicates allowed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace toolkit {

class StringList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  // Appends; returns the new item's index.
  int Add(const std::string& s);
  void Delete(int index);
  void Clear() { items_.clear(); }
  const std::string& operator[](int index) const;
  const std::vector<std::string>& Items() const { return items_; }

 private:
  std::vector<std::string> items_;
};

}  // namespace toolkit
