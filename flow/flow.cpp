// The flow analysis: a walk of the RPL objects from the named addresses,
// which finds the code of code objects, primitives and prologs, then the
// flow of control from there and from the vectors, then the primitives that
// lie in the ground still unknown, then the routines.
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
// The range the fixed prologs lie in.
constexpr int32_t PROLOG_LOWEST = PROLOG_SYSTEM_BINARY;
constexpr int32_t PROLOG_HIGHEST = PROLOG_ROM_POINTER;

int32_t value_at(std::string_view digits, int32_t address, int n) {
  int32_t value = 0;
  for (int i = n - 1; i >= 0; --i) value = value * 16 + hex_value(digits[static_cast<size_t>(address + i)]);
  return value;
}

struct CodeSeed {
  int32_t code;
  int32_t object;  // whose code it is, or the code itself for a vector
  // A prolog's code is proven by the objects of its kind, but an image
  // without the prolog there (a small sample) holds anything at its
  // address: that seed is taken only where it looks like code.
  bool checked = false;
};

}  // namespace

// The walk of the RPL objects. An object counts only when it is whole
// within the image (a sequence up to its end marker, every object inside
// it whole): what a walk of a false object found is taken back.
class ObjectWalker {
 public:
  ObjectWalker(std::string_view digits, FlowAnalysis& flow)
      : digits_(digits), flow_(flow), counted_(digits.size()) {}

  // The named addresses, then the extra roots: those are objects that a
  // library's link table names, at any address, where a name low in the
  // image is more often a small constant than an object.
  void walk_from(const std::vector<int32_t>& named, const std::vector<int32_t>& extra) {
    for (int32_t address : named) walk_root(address);
    for (int32_t address : extra) walk_root(address, false, 0);
    drain();
  }

  void drain() {
    // Pointers found inside the objects lead to further objects.
    while (!pointed_.empty()) {
      Pointed p = pointed_.back();
      pointed_.pop_back();
      walk_root(p.address);
      if (p.executed) executed_word(p.address);
    }
  }

  std::vector<CodeSeed>& code_seeds() { return seeds_; }

  // The RPL stream at address, the data after a call to a routine that
  // runs it (its elements up to an end marker), walked as a program's
  // body is; the objects it leads to are walked too.
  void walk_stream(int32_t address) {
    walk_root(address, true);
    drain();
  }

  // The objects that begin where an object walked from a root ends, in
  // ground still unknown, and that are whole: the ROM lays its objects
  // end to end, so that one that nothing names or points to still follows
  // another. Not after a primitive code object, whose code follows it.
  // Returns whether it walked one.
  bool walk_following() {
    bool walked = false;
    // Each object is looked behind once: those walked since the last call
    // are appended.
    for (size_t& k = following_from_; k < flow_.walked_.size(); ++k) {
      const FlowAnalysis::WalkedObject w = flow_.walked_[k];
      if (w.end - w.start == FIELD && field(w.start) == w.end) continue;
      if (!fits(w.end, FIELD)) continue;
      const ObjectKind* kind = object_kind(field(w.end));
      if (kind == nullptr || !kind->walked) continue;
      size_t before = flow_.walked_.size();
      walk_root(w.end);
      drain();
      walked = walked || flow_.walked_.size() > before;
    }
    return walked;
  }

  // From now on the code is known: a walk that would lay an object over
  // an instruction is no walk.
  void guard_code() { guarded_ = true; }

  // A primitive code object that no walk reached, found by its look: its
  // prolog becomes an object, its code the seed's.
  void lay_primitive(const CodeSeed& s) {
    lay({s.object, s.code});
    flow_.marks_[static_cast<size_t>(s.object)] |= FlowAnalysis::POINTER;
    flow_.walked_.push_back({s.object, s.code, s.code});
    // Counted once, should a later walk meet it again inside an object.
    if (!counted_[static_cast<size_t>(s.object)]) {
      counted_[static_cast<size_t>(s.object)] = true;
      ++flow_.objects_;
    }
  }

  // Clears the marks that only the walk needs.
  void finish() {
    for (uint8_t& m : flow_.marks_) m &= static_cast<uint8_t>(~TRIED);
    auto& walked = flow_.walked_;
    using Walked = FlowAnalysis::WalkedObject;
    std::sort(walked.begin(), walked.end(), [](const Walked& a, const Walked& b) { return a.start < b.start; });
    int32_t reach = 0, reacher = -1;
    for (auto& w : walked) {
      // One that starts inside another and ends beyond it: they cannot
      // both be objects.
      if (reach > w.start && reach < w.end) flow_.conflicts_.push_back({w.start, reacher, ConflictKind::OBJECTS_OVERLAP});
      if (w.end > reach) reacher = w.start;
      reach = w.reach = std::max(reach, w.end);
    }
    walked.shrink_to_fit();
  }

 private:
  struct Span {
    int32_t from, to;
  };
  struct Pointed {
    int32_t address;
    bool executed;  // an element of a program or of a stream that runs
  };

  // The inner loop runs an element of a program by jumping to the word
  // that the element points to (A=DAT0 A, D0=D0+ 5, PC=(A)): where no
  // object of a known kind lies there, that word is the address of code
  // (what a prolog is to an object of its kind), checked as a prolog's code
  // is, since a program may also hold a pointer it never runs (after a
  // quote).
  void executed_word(int32_t address) {
    if (address < LOWEST_OBJECT || address > size() - FIELD) return;
    uint8_t mark = flow_.marks_[static_cast<size_t>(address)];
    if ((mark & FlowAnalysis::OBJECT_START) || class_of(address) != NibbleClass::UNKNOWN) return;
    int32_t word = field(address);
    if (word < LOWEST_OBJECT || word >= size() || object_kind(word) != nullptr) return;
    seeds_.push_back({word, word, true});
  }

  void walk_root(int32_t address, bool stream = false, int32_t lowest = LOWEST_OBJECT) {
    if (address < lowest || address > size() - FIELD) return;
    uint8_t& mark = flow_.marks_[static_cast<size_t>(address)];
    if (mark & (FlowAnalysis::OBJECT_START | TRIED)) return;
    if (guarded_ && class_of(address) != NibbleClass::UNKNOWN) return;
    mark |= TRIED;
    size_t spans = spans_.size(), pointers = pointers_.size(), seeds = seeds_.size(), pointed = pointed_.size();
    found_.clear();
    prologs_.clear();
    int32_t end = stream ? walk_sequence(address, 0, true) : walk(address, 0);
    if (end >= 0 && guarded_ && covers_code(spans)) end = -1;
    if (end < 0) {
      spans_.resize(spans);
      pointers_.resize(pointers);
      seeds_.resize(seeds);
      pointed_.resize(pointed);
      return;
    }
    for (int32_t prolog : prologs_) prolog_seeded_[static_cast<size_t>(prolog - PROLOG_LOWEST)] = true;
    // An object walked before, as a root, lies again inside one walked
    // later: it is counted once.
    for (int32_t start : found_) {
      if (counted_[static_cast<size_t>(start)]) continue;
      counted_[static_cast<size_t>(start)] = true;
      ++flow_.objects_;
    }
    if (!stream) flow_.walked_.push_back({address, end, end});
    for (size_t k = spans; k < spans_.size(); ++k) lay(spans_[k]);
    for (size_t k = pointers; k < pointers_.size(); ++k)
      flow_.marks_[static_cast<size_t>(pointers_[k])] |= FlowAnalysis::POINTER;
    spans_.resize(spans);
    pointers_.resize(pointers);
  }

  // The nibbles of s become an object's, starting one at its first.
  void lay(const Span& s) {
    flow_.marks_[static_cast<size_t>(s.from)] |= FlowAnalysis::OBJECT_START;
    for (int32_t a = s.from; a < s.to; ++a) {
      uint8_t& m = flow_.marks_[static_cast<size_t>(a)];
      m = static_cast<uint8_t>((m & ~FlowAnalysis::CLASS_MASK) | static_cast<uint8_t>(NibbleClass::OBJECT));
    }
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
    // What runs when an object of the kind is evaluated: code, once a
    // whole object proves the kind used.
    if (prolog < size() && !prolog_seeded_[static_cast<size_t>(prolog - PROLOG_LOWEST)]) {
      prologs_.push_back(prolog);
      seeds_.push_back({prolog, prolog, true});
    }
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
        return walk_sequence(address + FIELD, depth, prolog == PROLOG_PROGRAM);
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
  int32_t walk_sequence(int32_t address, int depth, bool executed) {
    bool runs = executed;  // whether the next element is run, not read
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
        runs = executed;
        continue;
      }
      pointers_.push_back(address);
      spans_.push_back({address, address + FIELD});
      if (element < size()) pointed_.push_back({element, runs});
      runs = executed && !reads_stream(element);
      address += FIELD;
    }
  }

  // Whether the primitive at address takes the element after it in the
  // stream as its data: its code reads through D0 and steps D0 past a
  // word (A=DAT0 A or C=DAT0 A, then D0=D0+ 5) other than in the inner
  // loop, within its first straight run (its GOTOs followed). Any other
  // address reads nothing.
  bool reads_stream(int32_t address) {
    if (!fits(address, FIELD) || field(address) != address + FIELD) return false;
    // A primitive stands in many programs: its answer is kept.
    uint8_t& known = reads_[static_cast<size_t>(address)];
    if (known == 0) known = primitive_reads_stream(address + FIELD) ? 2 : 1;
    return known == 2;
  }
  bool primitive_reads_stream(int32_t a) const {
    bool read = false;
    for (int n = 0; n < 16 && fits(a, WINDOW_NIBBLES); ++n) {
      const char* d = digits_.data() + a;
      if (std::strncmp(d, "142", 3) == 0 || std::strncmp(d, "146", 3) == 0) {
        if (std::strncmp(d + 3, "164808C", 7) == 0) return false;
        read = true;
      } else if (read && std::strncmp(d, "164", 3) == 0) {
        return true;
      }
      InstructionFlow f = instruction_flow(a, d);
      if (f.kind == FlowKind::JUMP && f.target >= 0) {
        a = f.target;
      } else if (f.kind == FlowKind::NEXT || f.kind == FlowKind::CALL) {
        a += f.length;
      } else {
        return false;
      }
    }
    return false;
  }

  NibbleClass class_of(int32_t address) const {
    return static_cast<NibbleClass>(flow_.marks_[static_cast<size_t>(address)] & FlowAnalysis::CLASS_MASK);
  }

  // Whether a span laid since the first of spans (one root's walk) lies on
  // an instruction.
  bool covers_code(size_t first) const {
    for (size_t k = first; k < spans_.size(); ++k)
      for (int32_t a = spans_[k].from; a < spans_[k].to; ++a)
        if (class_of(a) != NibbleClass::UNKNOWN && class_of(a) != NibbleClass::OBJECT) return true;
    return false;
  }

  // Marks a root already tried, whole or not; cleared before the flow.
  static constexpr uint8_t TRIED = 128;

  std::string_view digits_;
  FlowAnalysis& flow_;
  std::vector<Span> spans_;
  std::vector<int32_t> pointers_;
  std::vector<CodeSeed> seeds_;
  std::vector<Pointed> pointed_;
  std::vector<int32_t> found_;  // the starts of the objects of one root's walk
  std::vector<int32_t> prologs_;  // the prologs one root's walk seeded
  bool guarded_ = false;
  size_t following_from_ = 0;
  std::vector<uint8_t> reads_ = std::vector<uint8_t>(digits_.size());
  std::vector<bool> counted_;
  std::vector<bool> prolog_seeded_ = std::vector<bool>(PROLOG_HIGHEST - PROLOG_LOWEST + 1);
};

// The flow of control from the seeds, then the routines.
class FlowBuilder {
 public:
  FlowBuilder(const FlowInputs& inputs, FlowAnalysis& flow)
      : in_(inputs), flow_(flow), returns_(static_cast<size_t>(flow.size()), UNTRIED) {}

  void add(const std::vector<CodeSeed>& seeds) {
    for (auto it = seeds.rbegin(); it != seeds.rend(); ++it)
      if (!it->checked || looks_like_code(it->code)) {
        pending_.push_back({it->code, -1});
        seeds_.push_back(*it);
      }
    while (!pending_.empty()) {
      Pending p = pending_.back();
      pending_.pop_back();
      follow(p.address, p.from);
    }
  }

  // The primitive code objects in the ground still unknown: a word that
  // points just behind itself, whose code looks like code (see
  // looks_like_code). Returns their seeds.
  std::vector<CodeSeed> unknown_primitives() const {
    std::vector<CodeSeed> found;
    const char* d = in_.digits.data();
    for (int32_t a = LOWEST_OBJECT; a + FIELD < size(); ++a) {
      // The low digit first: most places fail there.
      if (hex_value(d[a]) != ((a + FIELD) & 0xF) || value_at(in_.digits, a, FIELD) != a + FIELD) continue;
      bool free = true;
      for (int32_t k = 0; k < FIELD && free; ++k) free = class_at(a + k) == NibbleClass::UNKNOWN;
      if (free && looks_like_code(a + FIELD)) found.push_back({a + FIELD, a});
    }
    return found;
  }

  // The RPL streams after calls that run them, found since the last time.
  std::vector<int32_t> take_streams() { return std::move(streams_); }

  void finish() {
    std::sort(flow_.computed_.begin(), flow_.computed_.end());
    std::sort(flow_.branches_.begin(), flow_.branches_.end(),
              [](const FlowBranch& a, const FlowBranch& b) { return a.from < b.from; });
    flow_.by_target_ = flow_.branches_;
    std::stable_sort(flow_.by_target_.begin(), flow_.by_target_.end(),
                     [](const FlowBranch& a, const FlowBranch& b) { return a.to < b.to; });
    std::sort(flow_.conflicts_.begin(), flow_.conflicts_.end(),
              [](const FlowConflict& a, const FlowConflict& b) { return a.at != b.at ? a.at < b.at : a.from < b.from; });
    std::sort(flow_.tables_.begin(), flow_.tables_.end(),
              [](const FlowTable& a, const FlowTable& b) { return a.at < b.at; });
    for (int32_t a = 0; a < size(); ++a)
      if (returns_[static_cast<size_t>(a)] >= NO_RETURN) flow_.no_return_.push_back(a);
    find_routines();
    count_zero_fill();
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

  // The window of digits at address; near the end it reads zeros beyond
  // the image, as the listing reads them.
  const char* window(int32_t address, char (&spare)[WINDOW_NIBBLES + 1]) const {
    if (address <= size() - WINDOW_NIBBLES) return in_.digits.data() + address;
    std::memset(spare, '0', WINDOW_NIBBLES);
    std::memcpy(spare, in_.digits.data() + address, static_cast<size_t>(size() - address));
    spare[WINDOW_NIBBLES] = '\0';
    return spare;
  }
  InstructionFlow decode(int32_t address) const {
    char spare[WINDOW_NIBBLES + 1];
    return instruction_flow(address, window(address, spare));
  }
  bool digits_are(int32_t address, const char* text) const {
    size_t n = std::strlen(text);
    return address >= 0 && static_cast<size_t>(address) + n <= in_.digits.size() &&
           in_.digits.compare(static_cast<size_t>(address), n, text) == 0;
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

  // Why the instruction f at address cannot be decoded there, or false when
  // it can: it begins in the middle of one, on an object, or would cover
  // another's nibbles or an object's.
  bool blocked(int32_t address, const InstructionFlow& f, ConflictKind& kind) const {
    for (int k = 0; k < f.length; ++k) {
      NibbleClass c = class_at(address + k);
      if (c == NibbleClass::UNKNOWN) continue;
      kind = c == NibbleClass::OBJECT ? ConflictKind::ONTO_OBJECT : ConflictKind::INSTRUCTION_MIDDLE;
      return true;
    }
    return false;
  }

  void mark_instruction(int32_t address, const InstructionFlow& f) {
    set_class(address, NibbleClass::INSTRUCTION);
    for (int k = 1; k < f.length; ++k) set_class(address + k, NibbleClass::INSIDE);
    ++flow_.instructions_;
  }

  // The instructions from address on, as long as each leads to the next.
  void follow(int32_t address, int32_t from) {
    // The instructions of this run, the latest last, for the computed
    // jump that ends it.
    int32_t run[RUN_KEPT];
    int kept = 0;
    while (address < size()) {
      NibbleClass c = class_at(address);
      if (c == NibbleClass::INSTRUCTION) return;
      if (c != NibbleClass::UNKNOWN) {
        flow_.conflicts_.push_back(
            {address, from, c == NibbleClass::OBJECT ? ConflictKind::ONTO_OBJECT : ConflictKind::INSTRUCTION_MIDDLE});
        return;
      }
      InstructionFlow f = decode(address);
      // An instruction cut off by the end of the image is not one.
      if (f.length > size() - address) return;
      ConflictKind kind;
      if (blocked(address, f, kind)) {
        flow_.conflicts_.push_back({address, from, kind});
        return;
      }
      mark_instruction(address, f);
      if (kept == RUN_KEPT) {
        std::memmove(run, run + 1, sizeof run - sizeof run[0]);
        --kept;
      }
      run[kept++] = address;
      switch (f.kind) {
        case FlowKind::CONDITIONAL_JUMP:
          branch(address, f);
          // A GOC or GONC right before an object that the walk proved
          // whole: the code knows its carry there (set by what comes
          // before, or by the routine it just called) and always jumps,
          // as the short jump that costs least.
          if (carry_jump(address) && starts_object(address + f.length)) return;
          break;
        case FlowKind::CALL:
          branch(address, f);
          if (f.target < size() && !returns(f.target)) {
            if (runs_rpl(f.target))
              streams_.push_back(address + f.length);
            else
              jumps_after(address, address + f.length);
            return;
          }
          break;
        case FlowKind::JUMP:
          branch(address, f);
          return;
        case FlowKind::RETURN:
          return;
        case FlowKind::COMPUTED_JUMP:
          flow_.computed_.push_back(address);
          table_read_by(run, kept);
          return;
        default:
          break;
      }
      from = address;
      address += f.length;
    }
  }

  bool carry_jump(int32_t address) const { return digits_are(address, "4") || digits_are(address, "5"); }
  bool starts_object(int32_t address) const { return flow_.has(address, FlowAnalysis::OBJECT_START); }

  // Whether a call to target comes back to the instruction after it: not
  // when the code there pops the return address into C (C=RSTK), within
  // its first straight run (a GOTO on the way is followed) and before it
  // pushes anything (RSTK=C), and at once puts it into a data pointer (D0=C,
  // D1=C, CD0EX, CD1EX), or jumps through it within a few instructions
  // (PC=C, CPCEX) that push nothing.
  bool returns(int32_t target) {
    int8_t& known = returns_[static_cast<size_t>(target)];
    if (known == UNTRIED) known = static_cast<int8_t>(what_returns(target));
    return known == RETURNS;
  }

  // Whether the routine at a call's target that does not come back runs
  // the nibbles after the call as RPL: it puts the return address into D0
  // (D0=C, CD0EX) and goes on into the inner loop (A=DAT0 A, D0=D0+ 5,
  // PC=(A)) within a few instructions.
  bool runs_rpl(int32_t target) const { return returns_[static_cast<size_t>(target)] == RUNS_RPL; }

  int8_t what_returns(int32_t address) const {
    for (int n = 0; n < 16 && address < size(); ++n) {
      if (digits_are(address, "06")) return RETURNS;
      if (digits_are(address, "07")) {
        int32_t use = address + 2;
        for (const char* d0 : {"134", "136"})
          if (digits_are(use, d0)) return reaches_inner_loop(use + 3) ? RUNS_RPL : NO_RETURN;
        for (const char* other : {"135", "137"})
          if (digits_are(use, other)) return NO_RETURN;
        // A jump relative to the return address (C=C+A A... PC=C): the
        // nibbles after the call are a table of jumps.
        for (int k = 0; k < 6 && use < size(); ++k) {
          if (digits_are(use, "81B3") || digits_are(use, "81B7")) return NO_RETURN;
          InstructionFlow f = decode(use);
          if (digits_are(use, "06") || f.kind != FlowKind::NEXT) break;
          use += f.length;
        }
        return RETURNS;
      }
      InstructionFlow f = decode(address);
      if (f.kind == FlowKind::JUMP && f.target < size() && ++n < 16) {
        address = f.target;
        continue;
      }
      if (f.kind != FlowKind::NEXT) return RETURNS;
      address += f.length;
    }
    return RETURNS;
  }

  bool reaches_inner_loop(int32_t address) const {
    for (int n = 0; n < 4 && address < size(); ++n) {
      if (digits_are(address, INNER_LOOP)) return true;
      InstructionFlow f = decode(address);
      if (f.kind == FlowKind::JUMP && f.target < size())
        address = f.target;
      else if (f.kind == FlowKind::NEXT)
        address += f.length;
      else
        return false;
    }
    return false;
  }

  // Whether code could start at target: in the image, at an instruction
  // start or in unknown ground.
  bool valid_target(int32_t target) const {
    return target >= 0 && target < size() &&
           (class_at(target) == NibbleClass::UNKNOWN || class_at(target) == NibbleClass::INSTRUCTION);
  }

  // After a call that does not come back, the nibbles are its data; when
  // they are a run of GOTOs or GOLONGs (of one size) the routine chooses
  // one of them: each is followed while each leads to code.
  void jumps_after(int32_t call, int32_t address) {
    int32_t at = address, count = 0, entry = 0;
    while (at < size()) {
      InstructionFlow f = decode(at);
      bool jump = f.kind == FlowKind::JUMP && (digits_are(at, "6") ? f.length == 4 : digits_are(at, "8C"));
      if (!jump || (entry && f.length != entry) || f.length > size() - at || !valid_target(f.target)) break;
      ConflictKind kind;
      if (blocked(at, f, kind) || !looks_like_code(f.target)) break;
      entry = f.length;
      mark_instruction(at, f);
      branch(at, f);
      ++count;
      at += f.length;
    }
    if (count > 0) flow_.tables_.push_back({address, call, entry, count});
  }

  // A table that the computed jump at the end of run reads: a pointer
  // loaded with a constant (D0=(5), D1=(5)) and read through (A=DAT0 A,
  // C=DAT0 A, A=DAT1 A, C=DAT1 A) before a PC=A or PC=C. Between the load
  // and the read nothing else sets the pointer; between the read and the
  // jump only a step of a pointer (D0=D0+ 5...) may come. Its entries are
  // the addresses of code, followed while each leads to code.
  void table_read_by(const int32_t* run, int kept) {
    int32_t jump = run[kept - 1];
    if (!digits_are(jump, "81B2") && !digits_are(jump, "81B3")) return;
    const char reg = digits_are(jump, "81B2") ? '2' : '6';
    int k = kept - 2;
    while (k >= 0 && (digits_are(run[k], "164") || digits_are(run[k], "174") || digits_are(run[k], "184") ||
                      digits_are(run[k], "1C4")))
      --k;
    if (k < 0) return;
    int pointer = -1;
    for (int p = 0; p < 2; ++p) {
      const char read[4] = {'1', '4', static_cast<char>(reg + p), '\0'};
      if (digits_are(run[k], read)) pointer = p;
    }
    if (pointer < 0) return;
    for (--k; k >= 0; --k) {
      int32_t a = run[k];
      if (digits_are(a, pointer ? "1F" : "1B")) {
        follow_table(jump, value_at(in_.digits, a + 2, FIELD));
        return;
      }
      for (const char* sets : {"13", "19", "1A", "1B", "1D", "1E", "1F"})
        if (digits_are(a, sets)) return;
    }
  }

  void follow_table(int32_t jump, int32_t table) {
    if (table < LOWEST_OBJECT) return;
    int32_t count = 0;
    for (int32_t at = table; at + FIELD <= size() && count < MAX_TABLE; at += FIELD, ++count) {
      bool free = true;
      for (int k = 0; k < FIELD && free; ++k) free = class_at(at + k) == NibbleClass::UNKNOWN;
      int32_t target = value_at(in_.digits, at, FIELD);
      if (!free || target < LOWEST_OBJECT || !valid_target(target) || !looks_like_code(target)) break;
      seeds_.push_back({target, target});
      FlowBranch b{jump, target, FlowKind::JUMP};
      flow_.branches_.push_back(b);
      flow_.marks_[static_cast<size_t>(target)] |= FlowAnalysis::JUMPED;
      pending_.push_back({target, jump});
    }
    if (count > 0) flow_.tables_.push_back({table, jump, FIELD, count});
  }

 public:
  // Whether the code from address looks like code, for a start that no
  // branch proves: its straight run (conditional branches fall through)
  // reaches a return, a jump or a computed jump, or code already found,
  // within 64 instructions; none of them is an opcode the processor lacks,
  // none runs onto an object or into an instruction's middle, its branches
  // lead into the image, and it does not begin with RTNSXM (00), which is
  // what zeros read as.
  bool looks_like_code(int32_t address) const {
    if (address >= size() || digits_are(address, "00")) return false;
    for (int n = 0; n < 64 && address < size(); ++n) {
      if (class_at(address) == NibbleClass::INSTRUCTION) return true;
      InstructionFlow f = decode(address);
      ConflictKind kind;
      if (f.length > size() - address || blocked(address, f, kind) || lacking(address)) return false;
      if (f.target >= size()) return false;
      switch (f.kind) {
        case FlowKind::JUMP:
        case FlowKind::RETURN:
        case FlowKind::COMPUTED_JUMP:
          return true;
        default:
          break;
      }
      address += f.length;
    }
    return false;
  }

 private:
  // The opcodes of the group 10x to 12x that name no register (R5 to R7).
  bool lacking(int32_t address) const {
    if (address + 3 > size() || in_.digits[static_cast<size_t>(address)] != '1') return false;
    char g = in_.digits[static_cast<size_t>(address) + 1];
    if (g < '0' || g > '2') return false;
    int r = hex_value(in_.digits[static_cast<size_t>(address) + 2]) & 7;
    return r >= 5;
  }

  bool is_named(int32_t address) const { return std::binary_search(in_.named.begin(), in_.named.end(), address); }

  // Routine starts: the seeds, the called instructions, and the named ones
  // (at or above the lowest object) that a branch leads to: a name alone
  // never splits a routine. Each owns the instructions it reaches before
  // another routine's start, without following its calls; the first
  // routine in address order that reaches a shared instruction owns it.
  void find_routines() {
    std::vector<std::pair<int32_t, int32_t>> starts;  // start, named_at
    for (const CodeSeed& s : seeds_)
      if (s.code < size() && class_at(s.code) == NibbleClass::INSTRUCTION)
        starts.push_back({s.code, is_named(s.code) ? s.code : s.object});
    for (int32_t a = 0; a < size(); ++a) {
      uint8_t m = flow_.marks_[static_cast<size_t>(a)];
      if (class_at(a) == NibbleClass::INSTRUCTION &&
          ((m & FlowAnalysis::CALLED) || ((m & FlowAnalysis::JUMPED) && is_named(a))))
        starts.push_back({a, a});
    }
    std::stable_sort(starts.begin(), starts.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& s : starts) {
      if (!flow_.routines_.empty() && flow_.routines_.back().start == s.first) continue;
      flow_.routines_.push_back({s.first, s.second, s.first, s.first, 0});
      flow_.marks_[static_cast<size_t>(s.first)] |= FlowAnalysis::ROUTINE;
    }
    // The runs of jumps after calls that do not come back belong to the
    // caller's routine.
    std::vector<std::pair<int32_t, const FlowTable*>> after_call;
    for (const FlowTable& t : flow_.tables_)
      if (t.entry != FIELD) after_call.push_back({t.from, &t});
    std::sort(after_call.begin(), after_call.end());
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
            case FlowKind::CALL:
              if (f.target < size() && returns_[static_cast<size_t>(f.target)] >= NO_RETURN) {
                falls_through = false;
                auto t = std::lower_bound(after_call.begin(), after_call.end(), std::make_pair(a, (const FlowTable*)nullptr));
                if (t != after_call.end() && t->first == a)
                  for (int32_t k = 0; k < t->second->count; ++k) stack.push_back(t->second->at + k * t->second->entry);
              }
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

  void count_zero_fill() {
    for (int32_t a = 0; a < size();) {
      if (class_at(a) != NibbleClass::UNKNOWN || in_.digits[static_cast<size_t>(a)] != '0') {
        ++a;
        continue;
      }
      int32_t from = a;
      while (a < size() && class_at(a) == NibbleClass::UNKNOWN && in_.digits[static_cast<size_t>(a)] == '0') ++a;
      if (a - from >= FlowAnalysis::ZERO_FILL) flow_.zero_fill_ += a - from;
    }
  }

  static constexpr int RUN_KEPT = 12;
  static constexpr int32_t MAX_TABLE = 256;
  static constexpr int8_t UNTRIED = 0, RETURNS = 1, NO_RETURN = 2, RUNS_RPL = 3;
  // A=DAT0 A, D0=D0+ 5, PC=(A): the next element of the RPL stream at D0.
  static constexpr const char* INNER_LOOP = "142164808C";

  const FlowInputs& in_;
  FlowAnalysis& flow_;
  std::vector<Pending> pending_;
  std::vector<CodeSeed> seeds_;
  std::vector<int8_t> returns_;
  std::vector<int32_t> streams_;
};

FlowAnalysis analyse_flow(const FlowInputs& inputs) {
  FlowAnalysis flow;
  const int32_t size = static_cast<int32_t>(std::min<size_t>(inputs.digits.size(), INT32_MAX - WINDOW_NIBBLES));
  flow.marks_.assign(static_cast<size_t>(size), 0);
  ObjectWalker walker(inputs.digits.substr(0, static_cast<size_t>(size)), flow);
  walker.walk_from(inputs.named, inputs.extra_roots);
  std::vector<CodeSeed> seeds;
  for (int32_t vector : {RESET_VECTOR, INTERRUPT_VECTOR})
    if (vector < size) seeds.push_back({vector, vector});
  seeds.insert(seeds.end(), walker.code_seeds().begin(), walker.code_seeds().end());
  FlowBuilder builder(inputs, flow);
  builder.add(seeds);
  // What the code leads to: the RPL after calls that run it, whose objects
  // lead to more code; then the primitives that nothing leads to, whose
  // code may lead to more still.
  walker.guard_code();
  size_t taken = walker.code_seeds().size();
  for (int round = 0; round < 16; ++round) {
    for (int32_t stream : builder.take_streams()) walker.walk_stream(stream);
    std::vector<CodeSeed> found(walker.code_seeds().begin() + static_cast<ptrdiff_t>(taken), walker.code_seeds().end());
    taken = walker.code_seeds().size();
    if (found.empty() && walker.walk_following()) {
      found.assign(walker.code_seeds().begin() + static_cast<ptrdiff_t>(taken), walker.code_seeds().end());
      taken = walker.code_seeds().size();
    }
    if (found.empty()) {
      found = builder.unknown_primitives();
      if (found.empty()) break;
      for (const CodeSeed& s : found) walker.lay_primitive(s);
    }
    builder.add(found);
  }
  walker.finish();
  builder.finish();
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
         (computed_.capacity() + no_return_.capacity()) * sizeof(int32_t) +
         conflicts_.capacity() * sizeof(FlowConflict) + tables_.capacity() * sizeof(FlowTable);
}

FlowInputs flow_inputs_of(const Workspace& workspace, std::string& digits) {
  digits = workspace.image().studied_digits();
  FlowInputs inputs;
  inputs.digits = digits;
  for (int table : {TABLE_SUPPORTED, TABLE_UNSUPPORTED})
    for_each_entry(workspace.entries(), table, [&](std::string_view, int32_t address) {
      if (address >= 0) inputs.named.push_back(address);
    });
  std::sort(inputs.named.begin(), inputs.named.end());
  inputs.named.erase(std::unique(inputs.named.begin(), inputs.named.end()), inputs.named.end());
  inputs.extra_roots = workspace_libraries(workspace).command_addresses();
  return inputs;
}

const FlowAnalysis& workspace_flow(const Workspace& workspace) {
  return workspace.flow.get([&] {
    std::string digits;
    return std::make_shared<const FlowAnalysis>(analyse_flow(flow_inputs_of(workspace, digits)));
  });
}
