/*
 * Appends to a vector of strings and guards removal and lookup with an index check.
 */
#include "toolkit/string_list.h"

#include "toolkit/exception.h"

namespace toolkit {

namespace {
void CheckIndex(int index, int count) {
  // With three items, 0 to 2 pass while -1 and 3 throw; an empty list refuses every index.
  if (index < 0 || index >= count) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
}
}  // namespace

int StringList::Add(const std::string& s) {
  items_.push_back(s);
  return Count() - 1;
}

void StringList::Delete(int index) {
  CheckIndex(index, Count());
  items_.erase(items_.begin() + index);
}

const std::string& StringList::operator[](int index) const {
  CheckIndex(index, Count());
  return items_[static_cast<std::size_t>(index)];
}

}  // namespace toolkit
