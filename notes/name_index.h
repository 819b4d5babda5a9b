// Names to values by open addressing, for the lookups that run once per
// note of a large file: no node per name, one probe for nearly every
// lookup. The names are views: what they point into must outlive the index.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

class NameIndex {
 public:
  void reserve(size_t count) {
    size_t size = 16;
    while (size < 2 * count) size *= 2;
    if (size > slots_.size()) rehash(size);
  }

  // Adds the name with its value unless it is there; false when it was.
  bool insert(std::string_view name, int32_t value) {
    if (2 * (used_ + 1) > slots_.size()) rehash(slots_.empty() ? 16 : 2 * slots_.size());
    uint32_t hash = hash_of(name);
    size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.hash == 0) {
        slot = Slot{hash, value, name};
        ++used_;
        return true;
      }
      if (slot.hash == hash && slot.name == name) return false;
    }
  }

  // The value of the name; false when it is not there.
  bool find(std::string_view name, int32_t* value) const {
    if (slots_.empty()) return false;
    uint32_t hash = hash_of(name);
    size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot& slot = slots_[at];
      if (slot.hash == 0) return false;
      if (slot.hash == hash && slot.name == name) {
        *value = slot.value;
        return true;
      }
    }
  }

 private:
  struct Slot {
    uint32_t hash = 0;  // 0: empty; a name's hash always has its top bit set
    int32_t value = 0;
    std::string_view name;
  };

  // FNV-1a: names are short, and this is a few instructions a byte.
  static uint32_t hash_of(std::string_view name) {
    uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h | 0x80000000u;
  }

  void rehash(size_t size) {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(size, Slot());
    used_ = 0;
    for (const Slot& slot : old)
      if (slot.hash != 0) insert(slot.name, slot.value);
  }

  std::vector<Slot> slots_;
  size_t used_ = 0;
};
