// Names to values by open addressing, for the lookups that run once per
// note of a large file: no node per name, one probe for nearly every
// lookup, and slots of 16 bytes so that the table of 30,000 names stays
// small in the cache. A name that is not there is told, nearly always, by
// a bit of a small filter beside the slots, without a visit to them. The
// names are views: what they point into must outlive the index. A name is
// at most 255 bytes (a user's name is at most 40 characters, a table's
// typed name 13).
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

class NameIndex {
 public:
  static constexpr size_t MAX_NAME = 255;

  void reserve(size_t count) {
    size_t size = 16;
    while (size / 4 * 3 < count) size *= 2;
    if (size > slots_.size()) rehash(size);
  }

  // Adds the name with its value unless it is there; false when it was, or
  // when the name is longer than MAX_NAME.
  bool insert(std::string_view name, int32_t value) {
    if (name.size() > MAX_NAME) return false;
    if ((used_ + 1) * 4 > slots_.size() * 3) rehash(slots_.empty() ? 16 : 2 * slots_.size());
    uint32_t hash = hash_of(name);
    uint32_t key = key_of(hash, name);
    size_t mask = slots_.size() - 1;
    for (size_t at = (key >> 8) & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.key == 0) {
        slot = Slot{key, value, name.data()};
        ++used_;
        size_t bit = filter_bit(hash);
        filter_[bit >> 6] |= uint64_t{1} << (bit & 63);
        return true;
      }
      if (slot.key == key && std::memcmp(slot.data, name.data(), name.size()) == 0) return false;
    }
  }

  // Brings the name's first slot towards the cache, for a find or an
  // insert of it a little later: a large table is mostly out of it.
  void prefetch(std::string_view name) const {
    if (!slots_.empty() && name.size() <= MAX_NAME)
      __builtin_prefetch(&slots_[(key_of(hash_of(name), name) >> 8) & (slots_.size() - 1)]);
  }

  // The value of the name; false when it is not there.
  bool find(std::string_view name, int32_t* value) const {
    if (slots_.empty() || name.size() > MAX_NAME) return false;
    uint32_t hash = hash_of(name);
    size_t bit = filter_bit(hash);
    if (!(filter_[bit >> 6] >> (bit & 63) & 1)) return false;
    uint32_t key = key_of(hash, name);
    size_t mask = slots_.size() - 1;
    for (size_t at = (key >> 8) & mask;; at = (at + 1) & mask) {
      const Slot& slot = slots_[at];
      if (slot.key == 0) return false;
      if (slot.key == key && std::memcmp(slot.data, name.data(), name.size()) == 0) {
        *value = slot.value;
        return true;
      }
    }
  }

 private:
  struct Slot {
    uint32_t key = 0;  // 0: empty; else the hash's top 24 bits (the top one set) and the length
    int32_t value = 0;
    const char* data = nullptr;
  };

  // FNV-1a: names are short, and this is a few instructions a byte.
  static uint32_t hash_of(std::string_view name) {
    uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
  }
  // The length in the low byte makes a matching key a matching length.
  static uint32_t key_of(uint32_t hash, std::string_view name) {
    return ((hash | 0x80000000u) & 0xFFFFFF00u) | static_cast<uint32_t>(name.size());
  }
  // Four bits of filter a slot, chosen by the hash mixed again, so that
  // the bit says little about the slot: three quarters of the slots are
  // used at most, and so three sixteenths of the bits.
  size_t filter_bit(uint32_t hash) const {
    return static_cast<size_t>((hash * 0x9E3779B1u) >> filter_shift_);
  }

  void rehash(size_t size) {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(size, Slot());
    filter_.assign(size * 4 / 64 > 0 ? size * 4 / 64 : 1, 0);
    filter_shift_ = 32;
    for (size_t bits = 1; bits < size * 4; bits *= 2) --filter_shift_;
    used_ = 0;
    for (const Slot& slot : old)
      if (slot.key != 0) insert(std::string_view(slot.data, slot.key & 0xFF), slot.value);
  }

  std::vector<Slot> slots_;
  std::vector<uint64_t> filter_;
  int filter_shift_ = 32;
  size_t used_ = 0;
};
