// Names to values by open addressing, for the lookups that run once per
// note of a large file: no node per name, one probe for nearly every
// lookup. A name that is not there is told, nearly always, by a bit of a
// small filter beside the slots, without a visit to them. The names are
// views: what they point into must outlive the index. A name is at most
// 255 bytes (a user's name is at most 40 characters, a table's typed name
// 13).
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

// A hash of a short name in a few instructions: the bytes are read eight
// at a time and mixed by one wide multiplication, where a byte-at-a-time
// hash makes a chain of a multiplication a byte. Names of up to 16 bytes,
// nearly all of them, take two loads.
inline uint64_t name_hash(std::string_view name) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(name.data());
  const size_t n = name.size();
  auto load8 = [](const unsigned char* q) {
    uint64_t v;
    std::memcpy(&v, q, 8);
    return v;
  };
  auto load4 = [](const unsigned char* q) {
    uint32_t v;
    std::memcpy(&v, q, 4);
    return uint64_t{v};
  };
  auto mix = [](uint64_t a, uint64_t b) {
    unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
  };
  constexpr uint64_t K0 = 0xA0761D6478BD642Full, K1 = 0xE7037ED1A0B428DBull, K2 = 0x8EBC6AF09C88C6E3ull;
  uint64_t a, b, seed = K0;
  if (n <= 16) {
    if (n >= 8) {
      a = load8(p);
      b = load8(p + n - 8);
    } else if (n >= 4) {
      a = load4(p);
      b = load4(p + n - 4);
    } else if (n > 0) {
      a = uint64_t{p[0]} << 16 | uint64_t{p[n >> 1]} << 8 | p[n - 1];
      b = 0;
    } else {
      a = b = 0;
    }
  } else {
    size_t at = 0;
    for (; n - at > 16; at += 16) seed = mix(load8(p + at) ^ K1, load8(p + at + 8) ^ seed);
    a = load8(p + n - 16);
    b = load8(p + n - 8);
  }
  return mix(K1 ^ n, mix(a ^ K1, b ^ seed) ^ K2);
}

// A name's first four bytes, NUL-filled as an index record's prefix is, in
// the order of memory. Read as one word where the name is long enough:
// bytes stored one by one and read back as a word stall the processor,
// once a note of a large file.
inline uint32_t name_prefix(const char* bytes, size_t size) {
  uint32_t value = 0;
  if (size >= 4) {
    std::memcpy(&value, bytes, 4);
    return value;
  }
  unsigned char prefix[4] = {};
  for (size_t k = 0; k < size; ++k) prefix[k] = static_cast<unsigned char>(bytes[k]);
  std::memcpy(&value, prefix, 4);
  return value;
}

// A set of name prefixes by open addressing, at most half its slots used;
// 0, the prefix of the empty name, marks an empty slot and is never held.
class PrefixSet {
 public:
  explicit PrefixSet(size_t count) {
    while ((size_t{1} << bits_) < 2 * count) ++bits_;
    slots_.assign(size_t{1} << bits_, 0);
  }
  void insert(uint32_t prefix) {
    if (prefix == 0) return;
    for (size_t at = slot_of(prefix);; at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at] == prefix) return;
      if (slots_[at] == 0) {
        slots_[at] = prefix;
        return;
      }
    }
  }
  bool has(uint32_t prefix) const {
    for (size_t at = slot_of(prefix);; at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at] == prefix) return prefix != 0;
      if (slots_[at] == 0) return false;
    }
  }

 private:
  size_t slot_of(uint32_t prefix) const {
    return static_cast<size_t>((prefix * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
  }
  int bits_ = 4;
  std::vector<uint32_t> slots_;
};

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
  bool insert(std::string_view name, int32_t value) { return insert(name, value, name_hash(name)); }
  bool insert(std::string_view name, int32_t value, uint64_t hash) {
    if (name.size() > MAX_NAME) return false;
    if ((used_ + 1) * 4 > slots_.size() * 3) rehash(slots_.empty() ? 16 : 2 * slots_.size());
    uint32_t key = key_of(hash, name);
    size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.key == 0) {
        slot = Slot{key, value, name.data()};
        ++used_;
        filter_[filter_word(hash)] |= filter_bits(hash);
        return true;
      }
      if (slot.key == key && std::memcmp(slot.data, name.data(), name.size()) == 0) return false;
    }
  }

  // The value of the name; false when it is not there.
  bool find(std::string_view name, int32_t* value) const { return find(name, value, name_hash(name)); }
  bool find(std::string_view name, int32_t* value, uint64_t hash) const {
    if (slots_.empty() || name.size() > MAX_NAME) return false;
    const uint64_t bits = filter_bits(hash);
    if ((filter_[filter_word(hash)] & bits) != bits) return false;
    uint32_t key = key_of(hash, name);
    size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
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
    uint32_t key = 0;  // 0: empty; else 24 bits of the hash (the top one set) and the length
    int32_t value = 0;
    const char* data = nullptr;
  };

  // The slot comes from the hash's low bits, the key and the filter's bits
  // from its high ones, so that neither says anything about the slot.
  // The length in the key's low byte makes a matching key a matching length.
  static uint32_t key_of(uint64_t hash, std::string_view name) {
    return ((static_cast<uint32_t>(hash >> 32) | 0x80000000u) & 0xFFFFFF00u) | static_cast<uint32_t>(name.size());
  }
  // The filter: two bits of one word for each name, sixteen bits a slot,
  // so that it tells nearly every missing name (one in a hundred passes
  // when three quarters of the slots are used) with one load.
  size_t filter_word(uint64_t hash) const { return static_cast<size_t>(hash >> 40) & (filter_.size() - 1); }
  static uint64_t filter_bits(uint64_t hash) {
    return uint64_t{1} << (hash >> 26 & 63) | uint64_t{1} << (hash >> 32 & 63);
  }

  void rehash(size_t size) {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(size, Slot());
    filter_.assign(size / 4, 0);
    used_ = 0;
    for (const Slot& slot : old)
      if (slot.key != 0) insert(std::string_view(slot.data, slot.key & 0xFF), slot.value);
  }

  std::vector<Slot> slots_;
  std::vector<uint64_t> filter_;
  size_t used_ = 0;
};

// The user's names of a set of notes to their places in it: four bytes a
// slot (eleven bits of the name's hash and the place), so that the index of
// 30,000 names is a quarter of a megabyte; a name is compared only where
// those bits match. It takes the names' hashes in the short form that a
// note keeps (place_hash), so that it is built without a visit to the
// names; find() is given the names by a function of the place.
class PlaceIndex {
 public:
  // The bits of a name's hash that the index uses: its slot from the low
  // 21, its tag from the high 11.
  static uint32_t place_hash(uint64_t hash) {
    return static_cast<uint32_t>(hash >> 53) << 21 | static_cast<uint32_t>(hash & PLACE_MASK);
  }

  // Room for count names, at most half the slots used.
  void reset(size_t count) {
    size_t size = 16;
    while (size / 2 < count) size *= 2;
    slots_.assign(size, 0);
  }

  // Adds a place, whose name find() must not find yet.
  void insert(uint32_t hash, uint32_t place) {
    const size_t mask = slots_.size() - 1;
    const uint32_t slot = (hash & ~PLACE_MASK) | (place + 1);
    for (size_t at = hash & mask;; at = (at + 1) & mask)
      if (slots_[at] == 0) {
        slots_[at] = slot;
        return;
      }
  }

  // Adds a place unless find() finds its name already, in one pass over
  // the slots; false when it does.
  template <class NameOf>
  bool insert_unless_there(std::string_view name, uint32_t hash, uint32_t place, const NameOf& name_of) {
    const size_t mask = slots_.size() - 1;
    const uint32_t tag = hash & ~PLACE_MASK;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
      const uint32_t slot = slots_[at];
      if (slot == 0) {
        slots_[at] = tag | (place + 1);
        return true;
      }
      if ((slot & ~PLACE_MASK) == tag && name_of((slot & PLACE_MASK) - 1) == name) return false;
    }
  }

  // Brings the first slot of a name with this hash towards the cache.
  void prefetch(uint32_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
  }

  // The place whose name is this one, -1 when none is.
  template <class NameOf>
  int64_t find(std::string_view name, uint32_t hash, const NameOf& name_of) const {
    if (slots_.empty()) return -1;
    const size_t mask = slots_.size() - 1;
    const uint32_t tag = hash & ~PLACE_MASK;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
      const uint32_t slot = slots_[at];
      if (slot == 0) return -1;
      if ((slot & ~PLACE_MASK) == tag && name_of((slot & PLACE_MASK) - 1) == name) return (slot & PLACE_MASK) - 1;
    }
  }

 private:
  // Places up to 2^21 - 2 (more than the addresses a note may have), and
  // so up to 2^21 slots.
  static constexpr uint32_t PLACE_MASK = (uint32_t{1} << 21) - 1;
  std::vector<uint32_t> slots_;
};
