// The flow analysis: a walk of the RPL objects from the named addresses,
// which finds the code of code objects and primitives, then the flow of
// control from there and from the vectors, then the routines.
#include "flow/flow.h"

#include <algorithm>
#include <cstring>

#include "libraries/libraries.h"
#include "objects/kinds.h"
#include "rom/rom.h"
#include "workspace/workspace.h"

namespace {

constexpr int32_t RESET_VECTOR = 0x00000;
constexpr int32_t INTERRUPT_VECTOR = 0x0000F;
// Names of addresses below this one are small numbers (flags, masks,
// counts) far more often than objects: the listing never shows such
// constants by name either, and the vectors' code lies there.
constexpr int32_t LOWEST_OBJECT = 0x201;
// Real objects nest a few levels deep; data that is no object could nest
// without end.
constexpr int MAX_NESTING = 64;
constexpr int FIELD = 5;

int32_t value_at(std::string_view digits, int32_t address, int n) {
  int32_t value = 0;
  for (int i = n - 1; i >= 0; --i) value = value * 16 + hex_value(digits[static_cast<size_t>(address + i)]);
  return value;
}

struct CodeSeed {
  int32_t code;
  int32_t object;  // whose code it is, or the code itself for a vector
};

}  // namespace

// The walk of the RPL objects. An object counts only when it is whole
// within the image (a sequence up to its end marker, every object inside
// it whole): what a walk of a false object found is taken back.
class ObjectWalker {
 public:
  ObjectWalker(std::string_view digits, FlowAnalysis& flow)
      : digits_(digits), flow_(flow), counted_(digits.size()) {}

  void walk_from(const std::vector<int32_t>& named) {
    for (int32_t address : named) walk_root(address);
    // Pointers found inside the objects lead to further objects.
    while (!pointed_.empty()) {
      int32_t address = pointed_.back();
      pointed_.pop_back();
      walk_root(address);
    }
  }

  std::vector<CodeSeed>& code_seeds() { return seeds_; }

  // Clears the marks that only the walk needs.
  void finish() {
    for (uint8_t& m : flow_.marks_) m &= static_cast<uint8_t>(~TRIED);
    auto& walked = flow_.walked_;
    using Walked = FlowAnalysis::WalkedObject;
    std::sort(walked.begin(), walked.end(), [](const Walked& a, const Walked& b) { return a.start < b.start; });
    int32_t reach = 0;
    for (auto& w : walked) reach = w.reach = std::max(reach, w.end);
    walked.shrink_to_fit();
  }

 private:
  struct Span {
    int32_t from, to;
  };

  void walk_root(int32_t address) {
    if (address < LOWEST_OBJECT || address > size() - FIELD) return;
    uint8_t& mark = flow_.marks_[static_cast<size_t>(address)];
    if (mark & (FlowAnalysis::OBJECT_START | TRIED)) return;
    mark |= TRIED;
    size_t spans = spans_.size(), pointers = pointers_.size(), seeds = seeds_.size(), pointed = pointed_.size();
    found_.clear();
    int32_t end = walk(address, 0);
    if (end < 0) {
      spans_.resize(spans);
      pointers_.resize(pointers);
      seeds_.resize(seeds);
      pointed_.resize(pointed);
      return;
    }
    // An object walked before, as a root, lies again inside one walked
    // later: it is counted once.
    for (int32_t start : found_) {
      if (counted_[static_cast<size_t>(start)]) continue;
      counted_[static_cast<size_t>(start)] = true;
      ++flow_.objects_;
    }
    flow_.walked_.push_back({address, end, end});
    for (size_t k = spans; k < spans_.size(); ++k) {
      const Span& s = spans_[k];
      flow_.marks_[static_cast<size_t>(s.from)] |= FlowAnalysis::OBJECT_START;
      for (int32_t a = s.from; a < s.to; ++a) {
        uint8_t& m = flow_.marks_[static_cast<size_t>(a)];
        m = static_cast<uint8_t>((m & ~FlowAnalysis::CLASS_MASK) | static_cast<uint8_t>(NibbleClass::OBJECT));
      }
    }
    for (size_t k = pointers; k < pointers_.size(); ++k)
      flow_.marks_[static_cast<size_t>(pointers_[k])] |= FlowAnalysis::POINTER;
    spans_.resize(spans);
    pointers_.resize(pointers);
  }

  int32_t size() const { return static_cast<int32_t>(digits_.size()); }
  bool fits(int32_t address, int32_t n) const { return address >= 0 && n >= 0 && address <= size() - n; }
  int32_t field(int32_t address) const { return value_at(digits_, address, FIELD); }

  // The end of the object at address, or -1 when it is not whole.
  int32_t walk(int32_t address, int depth) {
    if (depth > MAX_NESTING || !fits(address, FIELD)) return -1;
    int32_t prolog = field(address);
    if (prolog == address + FIELD) {
      // A primitive code object: its prolog is its code.
      found_.push_back(address);
      spans_.push_back({address, address + FIELD});
      pointers_.push_back(address);
      seeds_.push_back({address + FIELD, address});
      return address + FIELD;
    }
    // The kinds' table says how far an object reaches.
    const ObjectKind* kind = object_kind(prolog);
    if (kind == nullptr || !kind->walked) return -1;
    found_.push_back(address);
    pointers_.push_back(address);
    int32_t end;
    switch (kind->shape) {
      case ObjectShape::FIXED:
        end = address + kind->size;
        break;
      case ObjectShape::SIZED: {
        if (!fits(address + FIELD, FIELD)) return -1;
        int32_t length = field(address + FIELD);
        if (length < FIELD || !fits(address + FIELD, length)) return -1;
        end = address + FIELD + length;
        if (prolog == PROLOG_CODE) {
          // The code is the flow's to find; the object holds its two fields.
          spans_.push_back({address, address + 2 * FIELD});
          if (end > address + 2 * FIELD) seeds_.push_back({address + 2 * FIELD, address});
          return end;
        }
        break;
      }
      case ObjectShape::NAMED:
      case ObjectShape::TAGGED:
        if (!fits(address + FIELD, 2)) return -1;
        end = address + FIELD + 2 + 2 * value_at(digits_, address + FIELD, 2);
        if (kind->shape == ObjectShape::TAGGED) {
          spans_.push_back({address, end});
          return walk(end, depth + 1);
        }
        break;
      case ObjectShape::SEQUENCE:
        // The prolog, each pointer and the end marker are the sequence's;
        // the objects inside it hold their own nibbles (a code object's
        // code is left to the flow).
        spans_.push_back({address, address + FIELD});
        return walk_sequence(address + FIELD, depth);
      case ObjectShape::DIRECTORY:
      default:
        return -1;
    }
    if (end > size()) return -1;
    spans_.push_back({address, end});
    return end;
  }

  // The elements from address up to the end marker: inline objects, or
  // pointers to objects elsewhere. Returns the end of the marker.
  int32_t walk_sequence(int32_t address, int depth) {
    for (;;) {
      if (!fits(address, FIELD)) return -1;
      int32_t element = field(address);
      if (element == END_MARKER) {
        pointers_.push_back(address);
        spans_.push_back({address, address + FIELD});
        return address + FIELD;
      }
      if (object_kind(element) != nullptr) {
        address = walk(address, depth + 1);
        if (address < 0) return -1;
        continue;
      }
      pointers_.push_back(address);
      spans_.push_back({address, address + FIELD});
      if (element < size()) pointed_.push_back(element);
      address += FIELD;
    }
  }

  // Marks a root already tried, whole or not; cleared before the flow.
  static constexpr uint8_t TRIED = 128;

  std::string_view digits_;
  FlowAnalysis& flow_;
  std::vector<Span> spans_;
  std::vector<int32_t> pointers_;
  std::vector<CodeSeed> seeds_;
  std::vector<int32_t> pointed_;
  std::vector<int32_t> found_;  // the starts of the objects of one root's walk
  std::vector<bool> counted_;
};

// The flow of control from the seeds, then the routines.
class FlowBuilder {
 public:
  FlowBuilder(const FlowInputs& inputs, FlowAnalysis& flow) : in_(inputs), flow_(flow) {}

  void run(const std::vector<CodeSeed>& seeds) {
    for (auto it = seeds.rbegin(); it != seeds.rend(); ++it) pending_.push_back({it->code, -1});
    while (!pending_.empty()) {
      Pending p = pending_.back();
      pending_.pop_back();
      follow(p.address, p.from);
    }
    std::sort(flow_.computed_.begin(), flow_.computed_.end());
    std::sort(flow_.branches_.begin(), flow_.branches_.end(),
              [](const FlowBranch& a, const FlowBranch& b) { return a.from < b.from; });
    flow_.by_target_ = flow_.branches_;
    std::stable_sort(flow_.by_target_.begin(), flow_.by_target_.end(),
                     [](const FlowBranch& a, const FlowBranch& b) { return a.to < b.to; });
    std::sort(flow_.conflicts_.begin(), flow_.conflicts_.end(),
              [](const FlowConflict& a, const FlowConflict& b) { return a.at != b.at ? a.at < b.at : a.from < b.from; });
    find_routines(seeds);
  }

 private:
  struct Pending {
    int32_t address;
    int32_t from;
  };

  int32_t size() const { return flow_.size(); }
  NibbleClass class_at(int32_t a) const {
    return static_cast<NibbleClass>(flow_.marks_[static_cast<size_t>(a)] & FlowAnalysis::CLASS_MASK);
  }
  void set_class(int32_t a, NibbleClass c) {
    uint8_t& m = flow_.marks_[static_cast<size_t>(a)];
    m = static_cast<uint8_t>((m & ~FlowAnalysis::CLASS_MASK) | static_cast<uint8_t>(c));
  }

  InstructionFlow decode(int32_t address) const {
    if (address <= size() - WINDOW_NIBBLES) return in_.decode(address, in_.digits.data() + address);
    // Near the end the window reads zeros beyond the image, as the listing
    // reads them.
    char window[WINDOW_NIBBLES + 1];
    std::memset(window, '0', WINDOW_NIBBLES);
    std::memcpy(window, in_.digits.data() + address, static_cast<size_t>(size() - address));
    window[WINDOW_NIBBLES] = '\0';
    return in_.decode(address, window);
  }

  void branch(int32_t from, const InstructionFlow& f) {
    FlowBranch b{from, f.target, f.kind};
    if (f.target >= size()) {
      flow_.outside_.push_back(b);
      return;
    }
    flow_.branches_.push_back(b);
    flow_.marks_[static_cast<size_t>(f.target)] |= f.kind == FlowKind::CALL ? FlowAnalysis::CALLED : FlowAnalysis::JUMPED;
    pending_.push_back({f.target, from});
  }

  // The instructions from address on, as long as each leads to the next.
  void follow(int32_t address, int32_t from) {
    while (address < size()) {
      NibbleClass c = class_at(address);
      if (c == NibbleClass::INSTRUCTION) return;
      if (c != NibbleClass::UNKNOWN) {
        flow_.conflicts_.push_back({address, from});
        return;
      }
      InstructionFlow f = decode(address);
      // An instruction cut off by the end of the image is not one.
      if (f.length > size() - address) return;
      for (int k = 1; k < f.length; ++k)
        if (class_at(address + k) != NibbleClass::UNKNOWN) {
          flow_.conflicts_.push_back({address, from});
          return;
        }
      set_class(address, NibbleClass::INSTRUCTION);
      for (int k = 1; k < f.length; ++k) set_class(address + k, NibbleClass::INSIDE);
      ++flow_.instructions_;
      switch (f.kind) {
        case FlowKind::CONDITIONAL_JUMP:
        case FlowKind::CALL:
          branch(address, f);
          break;
        case FlowKind::JUMP:
          branch(address, f);
          return;
        case FlowKind::RETURN:
          return;
        case FlowKind::COMPUTED_JUMP:
          flow_.computed_.push_back(address);
          return;
        default:
          break;
      }
      from = address;
      address += f.length;
    }
  }

  bool is_named(int32_t address) const { return std::binary_search(in_.named.begin(), in_.named.end(), address); }

  // Routine starts: the seeds, the called instructions and the named ones.
  // Each owns the instructions it reaches before another routine's start,
  // without following its calls; the first routine in address order that
  // reaches a shared instruction owns it.
  void find_routines(const std::vector<CodeSeed>& seeds) {
    std::vector<std::pair<int32_t, int32_t>> starts;  // start, named_at
    for (const CodeSeed& s : seeds)
      if (s.code < size() && class_at(s.code) == NibbleClass::INSTRUCTION)
        starts.push_back({s.code, is_named(s.code) ? s.code : s.object});
    for (int32_t a = 0; a < size(); ++a)
      if (class_at(a) == NibbleClass::INSTRUCTION &&
          ((flow_.marks_[static_cast<size_t>(a)] & FlowAnalysis::CALLED) || is_named(a)))
        starts.push_back({a, a});
    std::stable_sort(starts.begin(), starts.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& s : starts) {
      if (!flow_.routines_.empty() && flow_.routines_.back().start == s.first) continue;
      flow_.routines_.push_back({s.first, s.second, s.first, s.first, 0});
      flow_.marks_[static_cast<size_t>(s.first)] |= FlowAnalysis::ROUTINE;
    }
    flow_.owner_.assign(static_cast<size_t>(size()), -1);
    std::vector<int32_t> stack;
    for (size_t r = 0; r < flow_.routines_.size(); ++r) {
      Routine& routine = flow_.routines_[r];
      stack.assign(1, routine.start);
      routine.end = routine.start;
      while (!stack.empty()) {
        int32_t a = stack.back();
        stack.pop_back();
        while (a < size() && class_at(a) == NibbleClass::INSTRUCTION && flow_.owner_[static_cast<size_t>(a)] < 0 &&
               (a == routine.start || !flow_.is_routine_start(a))) {
          flow_.owner_[static_cast<size_t>(a)] = static_cast<int32_t>(r);
          InstructionFlow f = decode(a);
          ++routine.instructions;
          routine.first = std::min(routine.first, a);
          routine.end = std::max(routine.end, a + f.length);
          bool falls_through = true;
          switch (f.kind) {
            case FlowKind::CONDITIONAL_JUMP:
              if (f.target < size()) stack.push_back(f.target);
              break;
            case FlowKind::JUMP:
              if (f.target < size()) stack.push_back(f.target);
              falls_through = false;
              break;
            case FlowKind::RETURN:
            case FlowKind::COMPUTED_JUMP:
              falls_through = false;
              break;
            default:
              break;
          }
          if (!falls_through) break;
          a += f.length;
        }
      }
    }
    for (int32_t a = 0; a < size(); ++a) {
      uint8_t m = flow_.marks_[static_cast<size_t>(a)];
      if ((m & FlowAnalysis::JUMPED) && !(m & FlowAnalysis::ROUTINE) && class_at(a) == NibbleClass::INSTRUCTION)
        ++flow_.labels_;
    }
  }

  const FlowInputs& in_;
  FlowAnalysis& flow_;
  std::vector<Pending> pending_;
};

FlowAnalysis analyse_flow(const FlowInputs& inputs) {
  FlowAnalysis flow;
  const int32_t size = static_cast<int32_t>(std::min<size_t>(inputs.digits.size(), INT32_MAX - WINDOW_NIBBLES));
  flow.marks_.assign(static_cast<size_t>(size), 0);
  ObjectWalker walker(inputs.digits.substr(0, static_cast<size_t>(size)), flow);
  walker.walk_from(inputs.named);
  walker.finish();
  std::vector<CodeSeed> seeds;
  for (int32_t vector : {RESET_VECTOR, INTERRUPT_VECTOR})
    if (vector < size) seeds.push_back({vector, vector});
  seeds.insert(seeds.end(), walker.code_seeds().begin(), walker.code_seeds().end());
  FlowBuilder(inputs, flow).run(seeds);
  return flow;
}

NibbleClass FlowAnalysis::class_at(int32_t address) const {
  if (address < 0 || address >= size()) return NibbleClass::UNKNOWN;
  return static_cast<NibbleClass>(marks_[static_cast<size_t>(address)] & CLASS_MASK);
}

int32_t FlowAnalysis::instruction_holding(int32_t address) const {
  for (int32_t a = address; a >= 0 && a < size(); --a) {
    NibbleClass c = class_at(a);
    if (c == NibbleClass::INSTRUCTION) return a;
    if (c != NibbleClass::INSIDE) return -1;
  }
  return -1;
}

std::string FlowAnalysis::label(int32_t address) const {
  if (class_at(address) != NibbleClass::INSTRUCTION) return "";
  const char* prefix = is_routine_start(address) ? "SUB_" : is_jumped_to(address) ? "L_" : nullptr;
  if (!prefix) return "";
  char digits[8];
  int n = put_hex(digits, static_cast<uint32_t>(address), 5);
  return prefix + std::string(digits, static_cast<size_t>(n));
}

int32_t FlowAnalysis::label_address(std::string_view text) const {
  std::string_view digits;
  for (std::string_view prefix : {"SUB_", "L_"})
    if (text.substr(0, prefix.size()) == prefix) digits = text.substr(prefix.size());
  if (digits.size() != 5) return -1;
  int32_t address = 0;
  for (char c : digits) {
    int v = hex_value(c);
    if (v < 0) return -1;
    address = address * 16 + v;
  }
  return label(address) == text ? address : -1;
}

const Routine* FlowAnalysis::routine_of(int32_t address) const {
  int32_t start = instruction_holding(address);
  if (start < 0) return nullptr;
  int32_t r = owner_[static_cast<size_t>(start)];
  return r < 0 ? nullptr : &routines_[static_cast<size_t>(r)];
}

std::vector<FlowBranch> FlowAnalysis::branches_to(int32_t target) const {
  auto first = std::lower_bound(by_target_.begin(), by_target_.end(), target,
                                [](const FlowBranch& b, int32_t t) { return b.to < t; });
  auto last = first;
  while (last != by_target_.end() && last->to == target) ++last;
  return {first, last};
}

std::vector<int32_t> FlowAnalysis::objects_holding(int32_t address) const {
  std::vector<int32_t> starts;
  auto k = std::upper_bound(walked_.begin(), walked_.end(), address,
                            [](int32_t a, const WalkedObject& w) { return a < w.start; });
  // Those that start lower still, and end no higher, cannot hold it.
  while (k != walked_.begin() && (k - 1)->reach > address) {
    --k;
    if (k->end > address) starts.push_back(k->start);
  }
  return starts;
}

int32_t FlowAnalysis::nibbles_of(NibbleClass c) const {
  int32_t n = 0;
  for (uint8_t m : marks_) n += (m & CLASS_MASK) == static_cast<uint8_t>(c);
  return n;
}

size_t FlowAnalysis::bytes() const {
  return marks_.capacity() + walked_.capacity() * sizeof(WalkedObject) + owner_.capacity() * sizeof(int32_t) +
         routines_.capacity() * sizeof(Routine) +
         (branches_.capacity() + by_target_.capacity() + outside_.capacity()) * sizeof(FlowBranch) +
         computed_.capacity() * sizeof(int32_t) + conflicts_.capacity() * sizeof(FlowConflict);
}

FlowInputs flow_inputs_of(const Workspace& workspace, std::string& digits) {
  const RomImage& image = workspace.image();
  const int32_t n = static_cast<int32_t>(image.studied_nibbles());
  digits.assign(static_cast<size_t>(n) + 1, '0');
  for (int32_t at = 0; at < n; at += ROM_MAX_READ)
    image.read_nibbles(at, std::min(n - at, ROM_MAX_READ), &digits[static_cast<size_t>(at)]);
  digits.resize(static_cast<size_t>(n));
  FlowInputs inputs;
  inputs.digits = digits;
  for (int table : {TABLE_SUPPORTED, TABLE_UNSUPPORTED})
    for_each_entry(workspace.entries(), table, [&](std::string_view, int32_t address) {
      if (address >= 0) inputs.named.push_back(address);
    });
  std::sort(inputs.named.begin(), inputs.named.end());
  inputs.named.erase(std::unique(inputs.named.begin(), inputs.named.end()), inputs.named.end());
  inputs.library_commands = workspace_libraries(workspace).command_addresses();
  return inputs;
}

const FlowAnalysis& workspace_flow(const Workspace& workspace) {
  return workspace.flow.get([&] {
    std::string digits;
    return std::make_shared<const FlowAnalysis>(analyse_flow(flow_inputs_of(workspace, digits)));
  });
}
