// The walk of the opcode space that reads the encoder off the decoder.
//
// Fields, counts and bit numbers are few, so they stay in a form's key as
// the decoder prints them ("A=A&B P" and "A=A&B WP" are two forms): the
// walk meets each of them by varying the nibbles of the instructions it
// knows. Only the hexadecimal operands (constants, addresses and targets)
// become slots; a slot's nibbles are those whose every change alters that
// operand's value and nothing else.
#include "asm/encoder.h"

#include <algorithm>
#include <deque>

#include "disasm/disasm.h"
#include "entries/entries.h"
#include "names/names.h"
#include "notes/notes.h"
#include "rom/rom.h"

namespace {

// Where the decoder's relative targets are read a second time: a value that
// follows the address is a target.
constexpr int32_t SHIFTED_ADDRESS = 0x1000;

struct Decoded {
  int length = 0;
  std::string key;
  std::vector<uint64_t> values;
};

Decoded decode_window(const std::string& window, int32_t address) {
  Decoded d;
  std::string text;
  d.length = decode_instruction(no_names(), address, window.c_str(), text);
  d.key = form_key(text, &d.values);
  return d;
}

std::string wild_key_of(std::string_view key) {
  std::string wild;
  for (const TextToken& t : split_tokens(key)) {
    if (!wild.empty()) wild += ' ';
    if (t.text.size() > 1 && t.text[0] == '#')
      wild += '#';
    else
      wild += t.text;
  }
  return wild;
}

int32_t signed_of(uint32_t raw, int nibbles) {
  uint32_t span = 1u << (4 * nibbles);
  return raw >= span / 2 ? static_cast<int32_t>(raw) - static_cast<int32_t>(span) : static_cast<int32_t>(raw);
}

uint64_t raw_at(const std::string& window, const OperandSlot& slot) {
  uint64_t raw = 0;
  for (int i = slot.nibbles - 1; i >= 0; --i)
    raw = raw * 16 + static_cast<uint64_t>(hex_value(window[static_cast<size_t>(slot.first + i)]) & 0xF);
  return raw;
}

}  // namespace

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

bool is_hex_token(std::string_view t) {
  if (t.size() < 2 || t[0] != '#') return false;
  for (size_t i = 1; i < t.size(); ++i)
    if (!is_hex_digit(t[i])) return false;
  return true;
}

uint64_t hex_token_value(std::string_view t) {
  uint64_t v = 0;
  for (size_t i = 1; i < t.size(); ++i) v = v * 16 + static_cast<uint64_t>(hex_value(t[i]) & 0xF);
  return v;
}

const Names& no_names() {
  static const EntryTables tables;
  static const NotesStore notes;
  static const Names names(tables, notes);
  return names;
}

std::vector<TextToken> split_tokens(std::string_view text) {
  std::vector<TextToken> tokens;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) tokens.push_back({text.substr(start, i - start), static_cast<int>(start)});
  }
  return tokens;
}

std::string form_key(const std::vector<TextToken>& tokens, std::vector<uint64_t>* values, std::vector<int>* hex_tokens) {
  std::string key;
  for (size_t i = 0; i < tokens.size(); ++i) {
    std::string_view t = tokens[i].text;
    if (i) key += ' ';
    if (is_hex_token(t)) {
      key += '#';
      key += std::to_string(t.size() - 1);
      if (values) values->push_back(hex_token_value(t));
      if (hex_tokens) hex_tokens->push_back(static_cast<int>(i));
    } else {
      key += t;
    }
  }
  return key;
}

std::string form_key(std::string_view text, std::vector<uint64_t>* values) {
  return form_key(split_tokens(text), values, nullptr);
}

const Encoder& Encoder::instance() {
  static const Encoder encoder;
  return encoder;
}

Encoder::Encoder() {
  // Instances still to vary, each the whole window that first printed a form.
  std::deque<std::pair<std::string, size_t>> pending;
  auto consider = [&](const std::string& window, const Decoded& d) {
    if (by_key_.count(d.key)) return;
    InstructionForm form;
    form.key = d.key;
    form.nibbles = window.substr(0, static_cast<size_t>(d.length));
    form.length = d.length;
    by_key_.emplace(d.key, forms_.size());
    pending.emplace_back(window, forms_.size());
    forms_.push_back(std::move(form));
  };
  for (int first = 0; first < 16; ++first) {
    std::string window(WINDOW_NIBBLES, '0');
    window[0] = hex_char(first);
    consider(window, decode_window(window, 0));
  }
  while (!pending.empty()) {
    auto [window, index] = pending.front();
    pending.pop_front();
    Decoded base = decode_window(window, 0);
    size_t slot_count = base.values.size();
    // agree[place][slot]: the changes of the nibble at place that alter
    // only that slot's value.
    std::vector<std::vector<int>> agree(static_cast<size_t>(base.length), std::vector<int>(slot_count, 0));
    for (int place = 0; place < base.length; ++place) {
      for (int v = 0; v < 16; ++v) {
        char digit = hex_char(v);
        if (digit == window[static_cast<size_t>(place)]) continue;
        std::string varied = window;
        varied[static_cast<size_t>(place)] = digit;
        Decoded d = decode_window(varied, 0);
            consider(varied, d);
        if (d.length != base.length || d.key != base.key) continue;
        int changed = -1, changes = 0;
        for (size_t s = 0; s < slot_count; ++s)
          if (d.values[s] != base.values[s]) changed = static_cast<int>(s), ++changes;
        if (changes == 1) ++agree[static_cast<size_t>(place)][static_cast<size_t>(changed)];
      }
    }
    // A slot's nibbles: most of their changes alter it alone (a few may
    // make another form, as offset 0 of GOC makes RTNC).
    std::vector<OperandSlot> slots(slot_count);
    std::vector<TextToken> key_tokens = split_tokens(base.key);
    size_t s_index = 0;
    for (const TextToken& t : key_tokens) {
      if (t.text.size() < 2 || t.text[0] != '#') continue;
      OperandSlot& slot = slots[s_index];
      slot.printed_digits = std::stoi(std::string(t.text.substr(1)));
      int first = -1, last = -1;
      for (int place = 0; place < base.length; ++place)
        if (agree[static_cast<size_t>(place)][s_index] >= 8) {
          if (first < 0) first = place;
          last = place;
        }
      if (first >= 0) {
        slot.first = first;
        slot.nibbles = last - first + 1;
      }
      ++s_index;
    }
    if (slot_count > 0) {
      Decoded shifted = decode_window(window, SHIFTED_ADDRESS);
        for (size_t s = 0; s < slot_count; ++s) {
        OperandSlot& slot = slots[s];
        if (slot.nibbles == 0) continue;
        if (shifted.values.size() == slot_count && shifted.values[s] != base.values[s]) {
          slot.relative = true;
          uint32_t raw = static_cast<uint32_t>(raw_at(window, slot));
          slot.base = static_cast<int32_t>(base.values[s]) - signed_of(raw, slot.nibbles);
        }
      }
    }
    forms_[index].slots = std::move(slots);
  }
  for (size_t i = 0; i < forms_.size(); ++i) {
    std::string wild = wild_key_of(forms_[i].key);
    by_wild_key_[wild].push_back(i);
    std::vector<TextToken> tokens = split_tokens(wild);
    std::string prefix;
    for (const TextToken& t : tokens) {
      if (!prefix.empty()) prefix += ' ';
      prefix += t.text;
      prefixes_.insert(prefix);
    }
  }
}

bool Encoder::match(const std::vector<TextToken>& tokens, MatchedText& matched, EncodeError& error) const {
  error = EncodeError{};
  // The prefixes of one token are the mnemonics (a number is never one).
  if (tokens.empty() || !prefixes_.count(std::string(tokens[0].text))) {
    error.kind = EncodeError::UNKNOWN_MNEMONIC;
    return false;
  }
  // As written first: fields and counts are part of the key.
  std::vector<int> hex_tokens;
  auto found = by_key_.find(form_key(tokens, nullptr, &hex_tokens));
  if (found != by_key_.end()) {
    matched.form = &forms_[found->second];
    matched.slot_token = hex_tokens;
    return true;
  }
  // Then with symbols in slots, and numbers shorter than the slot: every
  // choice of the other operands as symbols, the fewest first.
  std::vector<size_t> words;
  for (size_t i = 1; i < tokens.size(); ++i)
    if (!is_hex_token(tokens[i].text)) words.push_back(i);
  std::vector<unsigned> choices;
  for (unsigned mask = 0; mask < (1u << words.size()); ++mask) choices.push_back(mask);
  std::stable_sort(choices.begin(), choices.end(),
                   [](unsigned a, unsigned b) { return __builtin_popcount(a) < __builtin_popcount(b); });
  bool too_wide = false;
  int too_wide_token = 0;
  for (unsigned mask : choices) {
    std::vector<bool> symbol(tokens.size(), false);
    for (size_t w = 0; w < words.size(); ++w)
      if (mask >> w & 1) symbol[words[w]] = true;
    std::string wild;
    std::vector<int> slot_tokens;
    bool bare_hash = false;
    for (size_t i = 0; i < tokens.size(); ++i) {
      if (i) wild += ' ';
      if (symbol[i] || (i > 0 && is_hex_token(tokens[i].text))) {
        wild += '#';
        slot_tokens.push_back(static_cast<int>(i));
      } else {
        wild += tokens[i].text;
        // A "#" without digits, taken as written, would read as a slot
        // that no token fills; only as a symbol can it stand there.
        bare_hash = bare_hash || tokens[i].text == "#";
      }
    }
    if (bare_hash) continue;
    auto candidates = by_wild_key_.find(wild);
    if (candidates == by_wild_key_.end()) continue;
    const InstructionForm* best = nullptr;
    int best_cost = 0;
    for (size_t index : candidates->second) {
      const InstructionForm& form = forms_[index];
      int cost = 0;
      bool fits = true;
      for (size_t s = 0; s < slot_tokens.size() && fits; ++s) {
        const TextToken& t = tokens[static_cast<size_t>(slot_tokens[s])];
        int width = form.slots[s].printed_digits;
        if (symbol[static_cast<size_t>(slot_tokens[s])]) {
          // A symbol takes an address's five digits where the form has them.
          cost += width == 5 ? 0 : 100;
        } else if (width < static_cast<int>(t.text.size()) - 1) {
          fits = false;
          too_wide = true;
          too_wide_token = slot_tokens[s];
        } else {
          cost += width - static_cast<int>(t.text.size() - 1);
        }
      }
      if (fits && (best == nullptr || cost < best_cost)) best = &form, best_cost = cost;
    }
    if (best == nullptr) continue;
    if (best_cost >= 100 && candidates->second.size() > 1) {
      // LCHEX SYMBOL: the length would depend on the value.
      error.kind = EncodeError::NEEDS_DIGITS;
      error.token = slot_tokens.front();
      return false;
    }
    matched.form = best;
    matched.slot_token = slot_tokens;
    return true;
  }
  if (too_wide) {
    error.kind = EncodeError::DOES_NOT_FIT;
    error.token = too_wide_token;
    return false;
  }
  // The first token that no form continues with.
  error.kind = EncodeError::UNKNOWN_OPERAND;
  std::string prefix(tokens[0].text);
  for (size_t i = 1; i < tokens.size(); ++i) {
    std::string as_word = prefix + ' ' + std::string(tokens[i].text);
    std::string as_slot = prefix + " #";
    bool word = prefixes_.count(as_word) && !is_hex_token(tokens[i].text);
    if (word) {
      prefix = as_word;
    } else if (prefixes_.count(as_slot)) {
      prefix = as_slot;
    } else {
      error.token = static_cast<int>(i);
      return false;
    }
  }
  error.token = static_cast<int>(tokens.size());
  return false;
}

bool Encoder::encode(const std::vector<TextToken>& tokens, const MatchedText& matched, int32_t address,
                     const SymbolResolver& resolve, std::string& nibbles, EncodeError& error) const {
  error = EncodeError{};
  const InstructionForm& form = *matched.form;
  nibbles = form.nibbles;
  for (size_t s = 0; s < form.slots.size(); ++s) {
    const OperandSlot& slot = form.slots[s];
    int token = matched.slot_token[s];
    std::string_view text = tokens[static_cast<size_t>(token)].text;
    int64_t value = 0;
    if (is_hex_token(text)) {
      value = static_cast<int64_t>(hex_token_value(text));
    } else if (!resolve || !resolve(text, value)) {
      error.kind = EncodeError::UNKNOWN_SYMBOL;
      error.token = token;
      return false;
    }
    // Up to 16 nibbles (LAHEX): 16 to the 16th is beyond 64 bits, the largest value is not.
    uint64_t limit = slot.nibbles >= 16 ? ~0ull : (1ull << (4 * slot.nibbles)) - 1;
    uint64_t raw;
    if (slot.relative) {
      if (value < 0 || value >= STUDIED_NIBBLES) {
        error.kind = EncodeError::DOES_NOT_FIT;
        error.token = token;
        return false;
      }
      int64_t offset = (value - (static_cast<int64_t>(address) + slot.base)) % STUDIED_NIBBLES;
      if (offset < 0) offset += STUDIED_NIBBLES;
      if (offset >= STUDIED_NIBBLES / 2) offset -= STUDIED_NIBBLES;
      int64_t half = static_cast<int64_t>(limit / 2 + 1);
      if (offset < -half || offset >= half) {
        error.kind = EncodeError::OUT_OF_RANGE;
        error.token = token;
        error.detail = std::to_string(offset);
        return false;
      }
      raw = static_cast<uint64_t>(offset) & limit;
    } else {
      if (static_cast<uint64_t>(value) > limit) {
        error.kind = EncodeError::DOES_NOT_FIT;
        error.token = token;
        return false;
      }
      raw = static_cast<uint64_t>(value);
    }
    for (int i = 0; i < slot.nibbles; ++i) nibbles[static_cast<size_t>(slot.first + i)] = hex_char((raw >> (4 * i)) & 0xF);
  }
  return true;
}

bool Encoder::reencodes_exactly(std::string_view text, int32_t address, std::string_view nibbles,
                                const SymbolResolver& resolve) const {
  std::vector<TextToken> tokens = split_tokens(text);
  MatchedText matched;
  EncodeError error;
  std::string encoded;
  return match(tokens, matched, error) && encode(tokens, matched, address, resolve, encoded, error) &&
         encoded == nibbles;
}
