// The names that the analysis gives, the context of an address in its
// routine, and the F command.
#include "flow/flow_command.h"

#include <algorithm>
#include <string>
#include <vector>

#include "libraries/libraries.h"
#include "names/names.h"
#include "platform/console.h"
#include "platform/json.h"
#include "platform/messages.h"
#include "platform/pager.h"
#include "platform/text.h"
#include "rom/rom.h"
#include "workspace/workspace.h"

namespace {

// The conversions fix the argument types: %05lX needs a long, hence the casts of the int32_t
// addresses, and %zu takes a size_t. Each format also ends in a line end that routine_lines and
// flow_command take off with pop_back, so a text without one, translated or not, would lose its
// last character there.
const char MSG_NO_ROUTINE[] = N_("Pas de routine à %05lX : %s\n");
const char MSG_IN_OBJECT[] = N_("Pas de routine à %05lX : dans l'objet %s\n");
const char MSG_ROUTINE[] = N_("Routine %s : %05lX-%05lX, %d instruction%s\n");
const char MSG_CALLERS[] = N_("Appelée par : %zu\n");
const char MSG_CALLS[] = N_("Appelle : %zu\n");
const char MSG_COMPUTED[] = N_("Sauts calculés : %zu\n");
// Columns, no words: the catalog has no entry for them, and message_format
// gives them as they are in both languages.
const char MSG_BRANCH[] = "  %05lX  %-10s %s\n";
const char MSG_AT[] = "  %05lX\n";

const char MSG_SUMMARY[] = N_("Analyse du flot : %ld quartet%s\n");
const char MSG_REACHED[] = N_("Instructions atteintes : %d (%d quartet%s, %s %%)\n");
const char MSG_ROUTINES[] = N_("Routines : %zu\n");
const char MSG_LABELS[] = N_("Étiquettes : %d\n");
const char MSG_OBJECTS[] = N_("Objets RPL : %d (%d quartet%s, %s %%)\n");
const char MSG_CONFLICTS[] = N_("Conflits : %zu\n");
const char MSG_CONFLICT[] = N_("  %05lX depuis %05lX : %s\n");
// For a conflict whose from is negative: a starting point has no instruction that led to it, so
// there is no second address to show.
const char MSG_SEED_CONFLICT[] = N_("  %05lX (point de départ) : %s\n");
const char MSG_OVERLAP[] = N_("  %05lX : chevauche l'objet %05lX\n");
const char MSG_OUTSIDE[] = N_("Branches hors de l'image : %zu\n");
const char MSG_UNKNOWN[] = N_("Quartets inconnus : %d (%s %%)\n");
const char MSG_FILL[] = N_("Remplissage de zéros : %d quartet%s (%s %%)\n");
const char MSG_TABLES[] = N_("Tables de sauts : %zu\n");
// The arguments go in the order address, count, entry size, reading instruction. The count comes
// before the size, the reverse of their order in FlowTable.
const char MSG_TABLE[] = N_("  %05lX  %d × %d quartets, lue en %05lX\n");
const char MSG_NO_RETURNS[] = N_("Appels sans retour : %zu\n");
const char MSG_NO_RETURN[] = "  %05lX  %s\n";
const char MSG_LIBRARIES[] = N_("Bibliothèques : %zu (%zu objets de commandes)\n");

const char* plural(long n) { return plural_s(n); }

// part of whole as a share with one decimal, its mark the language's.
std::string share(int64_t part, int64_t whole) {
  // Adding half of whole before the division rounds to the nearest tenth: 2 of 3 gives (2000 + 1)
  // / 3 = 667, shown as 66.7. A whole of zero gives 0.0 instead of a division by zero.
  int64_t tenths = whole > 0 ? (part * 1000 + whole / 2) / whole : 0;
  return std::to_string(tenths / 10) + (messages_in_english() ? "." : ",") + std::to_string(tenths % 10);
}

// Returns the catalog's key, not the text to show: callers pass it through message_text to get the
// language in use. Any kind other than a call or a plain jump falls to the conditional wording.
const char* kind_text(FlowKind kind) {
  switch (kind) {
    case FlowKind::CALL: return N_("appel");
    case FlowKind::JUMP: return N_("saut");
    default: return N_("saut cond.");
  }
}

const char* conflict_text(ConflictKind kind) {
  switch (kind) {
    case ConflictKind::ONTO_OBJECT: return N_("du code sur un objet RPL");
    case ConflictKind::OBJECTS_OVERLAP: return N_("deux objets qui se chevauchent");
    default: return N_("le milieu d'une instruction");
  }
}

// The kinds of conflicts as the records name them.
const char* conflict_name(ConflictKind kind) {
  // These strings are values in the JSON records, so they carry no N_ and stay the same in both
  // languages, unlike those of conflict_text.
  switch (kind) {
    case ConflictKind::ONTO_OBJECT: return "onto object";
    case ConflictKind::OBJECTS_OVERLAP: return "objects overlap";
    default: return "instruction middle";
  }
}

// What an address outside any routine is.
const char* class_text(const FlowAnalysis& flow, int32_t address) {
  // The range is tested first, so that an address beyond the image is told apart from an unknown
  // nibble within it. The result is a catalog key that the caller still has to translate.
  if (address < 0 || address >= flow.size()) return N_("hors de l'image analysée");
  return flow.class_at(address) == NibbleClass::OBJECT ? N_("objet RPL") : N_("quartet inconnu");
}

}  // namespace

// A name from entries wins over the label that the analysis makes up. The result is empty when
// there is neither, and callers that need something to show must test for that.
std::string flow_name(const FlowAnalysis& flow, const Names& entries, int32_t address) {
  std::string name = entries.primary_name(address);
  return name.empty() ? flow.label(address) : name;
}

namespace {

// The name of a routine and the address that it counts from: the user's
// name of its start, else the user's name of the object whose code it is,
// else the tables' name of that object, else the tables' name of its
// start, else its label.
std::string routine_name(const FlowAnalysis& flow, const Names& entries, const Routine& routine, int32_t& base) {
  std::string at_start = entries.primary_name(routine.start);
  std::string at_object = routine.named_at != routine.start ? entries.primary_name(routine.named_at) : "";
  // The first row with an address that is not -1 wins. A leading "~" is what puts the name of the
  // start ahead of the object's; compare is well defined on an empty string too and simply fails
  // to match. For a routine at 01005 named by an object at 01000, with plain names for both, the
  // second row wins and base becomes 01000.
  const std::pair<const std::string*, int32_t> order[] = {
      {&at_start, at_start.compare(0, 1, "~") == 0 ? routine.start : -1},
      {&at_object, !at_object.empty() ? routine.named_at : -1},
      {&at_start, !at_start.empty() ? routine.start : -1},
  };
  for (const auto& o : order)
    if (o.second >= 0) {
      base = o.second;
      return *o.first;
    }
  // No name at all: the label is built from the start, so offsets have to count from there too,
  // even if an object names the routine.
  base = routine.start;
  return flow.label(routine.start);
}

}  // namespace

// Gives an empty string when no routine holds address. Otherwise the offset counts from the base
// that routine_name chose, which may be the object and not the first instruction: with base 01000,
// the start 01005 itself reads as NAME+5.
std::string routine_context(const FlowAnalysis& flow, const Names& entries, int32_t address) {
  const Routine* routine = flow.routine_of(address);
  if (!routine) return "";
  int32_t base;
  std::string name = routine_name(flow, entries, *routine, base);
  // Code that a jump reaches below the routine's start counts back from it.
  if (address > base) name += "+" + hex_text(static_cast<uint32_t>(address - base), 1);
  // With base 01000, the address 00FF0 gives NAME-10, in hexadecimal. The comparison before each
  // subtraction keeps the difference positive for the unsigned cast, and an address equal to base
  // gets no suffix.
  if (address < base) name += "-" + hex_text(static_cast<uint32_t>(base - address), 1);
  return name;
}

// The methods of this class keep no result of their own: they ask workspace_flow, which runs the
// analysis on its first call and shares it afterwards. The first question put to a workspace may
// therefore bear the cost of the whole analysis.
std::string FlowCodeMap::label(int32_t address) const { return workspace_flow(workspace_).label(address); }

// True on the first nibble alone. For an instruction of five nibbles at 01000 this holds at 01000,
// and is_inside_instruction holds from 01001 to 01004.
bool FlowCodeMap::is_instruction(int32_t address) const {
  return workspace_flow(workspace_).class_at(address) == NibbleClass::INSTRUCTION;
}

bool FlowCodeMap::is_inside_instruction(int32_t address) const {
  return workspace_flow(workspace_).class_at(address) == NibbleClass::INSIDE;
}

bool FlowCodeMap::is_object_pointer(int32_t address) const {
  return workspace_flow(workspace_).is_object_pointer(address);
}

std::string FlowCodeMap::routine_context(int32_t address, const Names& names) const {
  // The leading :: is needed: inside the class the plain name finds this method, which hides the
  // free function and takes other arguments.
  return ::routine_context(workspace_flow(workspace_), names, address);
}

int FlowCodeMap::callers(int32_t address) const {
  // Only calls count here, while the callers that routine_report gathers include jumps as well, so
  // the two numbers can differ for the same address.
  int calls = 0;
  for (const FlowBranch& branch : workspace_flow(workspace_).branches_to(address))
    if (branch.kind == FlowKind::CALL) ++calls;
  return calls;
}

namespace {

// The kinds of branches as the records name them.
const char* kind_name(FlowKind kind) {
  switch (kind) {
    case FlowKind::CALL: return "call";
    case FlowKind::JUMP: return "jump";
    default: return "conditional jump";
  }
}

// F adr under --json: the routine with its branches in and out, as fields.
void print_routine_record(const FlowAnalysis& flow, const Names& entries, int32_t address,
                          const Routine& routine, const std::vector<FlowBranch>& callers,
                          const std::vector<FlowBranch>& calls, const std::vector<int32_t>& computed) {
  // Each branch becomes a complete record of its own, kept as a string, and is then nested in the
  // routine's record. The caller passes names in their json_form, since they go into the fields
  // unchanged.
  std::vector<std::string> in, out;
  for (const FlowBranch& b : callers) {
    JsonLine branch;
    branch.address("from", b.from).text("kind", kind_name(b.kind)).text("routine", routine_context(flow, entries, b.from));
    in.push_back(branch.value());
  }
  for (const FlowBranch& b : calls) {
    JsonLine branch;
    branch.address("from", b.from).text("kind", kind_name(b.kind)).address("to", b.to);
    // The calls include branches that leave the image. Their target gets no name from the
    // analysis, and the field is then null instead of an empty string.
    std::string name = b.to < flow.size() ? flow_name(flow, entries, b.to) : "";
    if (name.empty())
      branch.null("name");
    else
      branch.text("name", name);
    out.push_back(branch.value());
  }
  // The end of a routine lies one past its last nibble, so "last" is end - 1. The "name" field can
  // carry an offset, because routine_context may count from the object that names the routine.
  JsonLine("routine")
      .address("address", address)
      .text("name", routine_context(flow, entries, routine.start))
      .address("start", routine.start)
      .address("first", routine.first)
      .address("last", routine.end - 1)
      .number("instructions", routine.instructions)
      .objects("callers", in)
      .objects("calls", out)
      .addresses("computed_jumps", computed)
      .print();
}

}  // namespace

namespace {

// F at an address that no routine holds: the line that says what it is,
// with the innermost walked object that holds it (holder), or -1.
std::string no_routine_line(const FlowAnalysis& flow, const Names& entries, int32_t address, int32_t& holder) {
  // objects_holding puts the innermost object first, so front() is the closest one around address.
  // holder is set on every path, and the caller may read it whatever line comes back.
  std::vector<int32_t> holders = flow.objects_holding(address);
  holder = holders.empty() ? -1 : holders.front();
  if (holder >= 0) {
    const std::string holder_name = flow_name(flow, entries, holder);
    // Five digits, as addresses are shown elsewhere. A named object reads as NAME (01000), a
    // nameless one as 01000 alone.
    std::string where = hex_text(static_cast<uint32_t>(holder), 5);
    return message_format(MSG_IN_OBJECT, static_cast<long>(address),
                          (holder_name.empty() ? where : holder_name + " (" + where + ")").c_str());
  }
  // The general wording gives way to the table's when address lies in a table with entries of 5
  // nibbles. The range excludes its end: 4 such entries at 01000 cover 20 nibbles, 01000 to 01013.
  // Tables with entries of another size leave the wording as it is.
  const char* what = class_text(flow, address);
  for (const FlowTable& t : flow.tables())
    if (t.entry == 5 && address >= t.at && address < t.at + t.entry * t.count) what = N_("table de sauts");
  return message_format(MSG_NO_ROUTINE, static_cast<long>(address), message_text(what));
}

}  // namespace

// Fills report for the routine that holds address and returns false, with report.routine null,
// when there is none. Both the text lines and the JSON record are made from this one result, so
// they agree on what counts as a caller or a call.
bool routine_report(const FlowAnalysis& flow, int32_t address, RoutineReport& report) {
  report = RoutineReport{};
  report.routine = flow.routine_of(address);
  // A primitive stands for its code.
  if (!report.routine) {
    // For a primitive at 01000 the code has to start at exactly 01005 and be named by 01000.
    // Without both tests, a routine that merely runs over 01005 would be reported for an address
    // that has nothing to do with it.
    const Routine* code = flow.routine_of(address + 5);
    if (code && code->start == address + 5 && code->named_at == address) report.routine = code;
  }
  const Routine* routine = report.routine;
  if (!routine) return false;
  // Only branches to the start are gathered, of every kind. A jump from elsewhere into the middle
  // of the routine does not appear among its callers.
  report.callers = flow.branches_to(routine->start);
  // What it calls, and where it jumps out of its own code.
  std::vector<FlowBranch>& calls = report.calls;
  // The binary search relies on branches() being in ascending order of from. It begins at first,
  // not start, because a routine can own instructions below its start.
  auto first = std::lower_bound(flow.branches().begin(), flow.branches().end(), routine->first,
                                [](const FlowBranch& b, int32_t a) { return b.from < a; });
  // The span from first to end may hold instructions of other routines, so the owner of each
  // branch is checked. A call is kept even when it leads back into the same routine; a jump is
  // kept only when it leaves it.
  for (auto b = first; b != flow.branches().end() && b->from < routine->end; ++b)
    if (flow.routine_of(b->from) == routine && (b->kind == FlowKind::CALL || flow.routine_of(b->to) != routine))
      calls.push_back(*b);
  for (const FlowBranch& b : flow.outside())
    if (flow.routine_of(b.from) == routine) calls.push_back(b);
  // The branches out of the image were appended after the others, which broke the order by
  // address. The stable sort restores it and keeps branches from the same instruction in the order
  // they were gathered.
  std::stable_sort(calls.begin(), calls.end(), [](const FlowBranch& a, const FlowBranch& b) { return a.from < b.from; });
  for (int32_t a : flow.computed_jumps())
    if (flow.routine_of(a) == routine) report.computed.push_back(a);
  return true;
}

// Each line is paired with the address of the instruction it shows, or -1 for a heading or a
// message. With no routine the result is exactly one line; with one there are at least four, the
// title and three headings. flow_command tells the two cases apart by that count, so it must hold
// if lines are added or removed.
void routine_lines(const Workspace& workspace, int32_t address, std::vector<RoutineLine>& lines) {
  const FlowAnalysis& flow = workspace_flow(workspace);
  const Names& entries = workspace.names();
  lines.clear();
  RoutineReport report;
  if (!routine_report(flow, address, report)) {
    int32_t holder;
    lines.push_back({no_routine_line(flow, entries, address, holder), -1});
    // This path returns before the loop at the end of the function, so it has to remove its own
    // line end.
    lines.back().text.pop_back();
    return;
  }
  const Routine& routine = *report.routine;
  lines.push_back({message_format(MSG_ROUTINE, routine_context(flow, entries, routine.start).c_str(),
                                  static_cast<long>(routine.first), static_cast<long>(routine.end - 1),
                                  routine.instructions, plural(routine.instructions)),
                   -1});
  lines.push_back({message_format(MSG_CALLERS, report.callers.size()), -1});
  for (const FlowBranch& b : report.callers)
    lines.push_back({message_format(MSG_BRANCH, static_cast<long>(b.from), message_text(kind_text(b.kind)),
                                    routine_context(flow, entries, b.from).c_str()),
                     b.from});
  lines.push_back({message_format(MSG_CALLS, report.calls.size()), -1});
  for (const FlowBranch& b : report.calls) {
    std::string target = b.to < flow.size() ? flow_name(flow, entries, b.to) : "";
    // A target outside the image, or one with neither name nor label, is shown by its address so
    // that the column is never blank.
    if (target.empty()) target = hex_text(static_cast<uint32_t>(b.to), 5);
    lines.push_back(
        {message_format(MSG_BRANCH, static_cast<long>(b.from), message_text(kind_text(b.kind)), target.c_str()),
         b.from});
  }
  lines.push_back({message_format(MSG_COMPUTED, report.computed.size()), -1});
  for (int32_t a : report.computed) lines.push_back({message_format(MSG_AT, static_cast<long>(a)), a});
  // The lines are given without their ends.
  for (RoutineLine& line : lines) line.text.pop_back();
}

void flow_command(const Workspace& workspace, int32_t address) {
  if (json_output()) {
    const FlowAnalysis& flow = workspace_flow(workspace);
    RoutineReport report;
    if (routine_report(flow, address, report)) {
      print_routine_record(flow, workspace.names().json_form(), address, *report.routine, report.callers, report.calls,
                           report.computed);
    } else {
      int32_t holder;
      std::string line = no_routine_line(flow, workspace.names(), address, holder);
      line.pop_back();  // its line end
      JsonLine note("note");
      // The text as F shows it; the name as every record gives names: whole
      // and unescaped, the record's string escaping what it must.
      note.text("text", line);
      // The object fields are left out altogether when no object holds the address. When one does
      // but has no name, object_name is present and null, so a reader can tell the two cases
      // apart.
      if (holder >= 0) {
        note.address("object", holder);
        const std::string holder_name = flow_name(flow, workspace.names().json_form(), holder);
        if (holder_name.empty())
          note.null("object_name");
        else
          note.text("object_name", holder_name);
      }
      note.print();
    }
    return;
  }
  std::vector<RoutineLine> lines;
  routine_lines(workspace, address, lines);
  // The message that no routine is there is no listing: it is not paged.
  if (lines.size() == 1) {
    write_text(lines.front().text + "\n");
    return;
  }
  Pager pager = start_listing(true);
  for (const RoutineLine& line : lines) {
    // The pager is asked before each line, and a false answer ends the listing with the remaining
    // lines unwritten.
    if (!pager_next_line(pager)) return;
    write_text(line.text + "\n");
  }
}

void flow_summary(const Workspace& workspace) {
  const FlowAnalysis& flow = workspace_flow(workspace);
  const Names& entries = workspace.names();
  const int64_t size = flow.size();
  const int32_t code = flow.nibbles_of(NibbleClass::INSTRUCTION) + flow.nibbles_of(NibbleClass::INSIDE);
  const int32_t objects = flow.nibbles_of(NibbleClass::OBJECT);
  // The runs of zeros are fill: counted apart from the unknown nibbles.
  const int32_t fill = flow.zero_fill();
  // The zero fill consists of unknown nibbles only, so the subtraction cannot count a nibble
  // twice, and code, objects, unknown and fill add up to size. The printed shares are rounded one
  // by one and may miss 100 by a few tenths.
  const int32_t unknown = flow.nibbles_of(NibbleClass::UNKNOWN) - fill;
  const LibraryIndex& libraries = workspace_libraries(workspace);
  const size_t commands = libraries.command_addresses().size();
  if (json_output()) {
    std::vector<std::string> conflicts, tables, no_return;
    for (const FlowConflict& c : flow.conflicts()) {
      JsonLine conflict;
      conflict.address("at", c.at);
      if (c.from < 0)
        conflict.null("from");
      else
        conflict.address("from", c.from);
      conflict.text("kind", conflict_name(c.kind));
      conflicts.push_back(conflict.value());
    }
    for (const FlowTable& t : flow.tables()) {
      JsonLine table;
      table.address("address", t.at).address("from", t.from).number("entry", t.entry).number("count", t.count);
      tables.push_back(table.value());
    }
    // Made once before the loop, as every routine listed below reads the same converted names.
    const Names names = entries.json_form();
    for (int32_t a : flow.no_return()) {
      JsonLine routine;
      routine.address("address", a).text("name", flow_name(flow, names, a));
      no_return.push_back(routine.value());
    }
    JsonLine("analysis")
        .number("nibbles", size)
        .number("instructions", flow.instructions())
        .number("code_nibbles", code)
        .number("routines", static_cast<long long>(flow.routines().size()))
        .number("labels", flow.labels())
        .number("objects", flow.objects())
        .number("object_nibbles", objects)
        .number("libraries", static_cast<long long>(libraries.libraries().size()))
        .number("command_objects", static_cast<long long>(commands))
        .number("computed_jumps", static_cast<long long>(flow.computed_jumps().size()))
        .objects("tables", tables)
        .objects("no_return", no_return)
        .number("outside", static_cast<long long>(flow.outside().size()))
        .number("unknown_nibbles", unknown)
        .number("zero_fill_nibbles", fill)
        .objects("conflicts", conflicts)
        .print();
    return;
  }
  // Unlike the lines of routine_lines, these keep the line end of their format and are written as
  // they are at the end.
  std::vector<std::string> lines = {
      message_format(MSG_SUMMARY, static_cast<long>(size), plural(static_cast<long>(size))),
      message_format(MSG_REACHED, flow.instructions(), code, plural(code), share(code, size).c_str()),
      message_format(MSG_ROUTINES, flow.routines().size()),
      message_format(MSG_LABELS, flow.labels()),
      message_format(MSG_OBJECTS, flow.objects(), objects, plural(objects), share(objects, size).c_str()),
  };
  // The libraries, whose command objects are roots of the walk, before
  // what the code showed.
  lines.push_back(message_format(MSG_LIBRARIES, libraries.libraries().size(), commands));
  lines.push_back(message_format(MSG_COMPUTED, flow.computed_jumps().size()));
  lines.push_back(message_format(MSG_TABLES, flow.tables().size()));
  for (const FlowTable& t : flow.tables())
    lines.push_back(message_format(MSG_TABLE, static_cast<long>(t.at), t.count, t.entry, static_cast<long>(t.from)));
  lines.push_back(message_format(MSG_NO_RETURNS, flow.no_return().size()));
  for (int32_t a : flow.no_return())
    lines.push_back(message_format(MSG_NO_RETURN, static_cast<long>(a), flow_name(flow, entries, a).c_str()));
  lines.push_back(message_format(MSG_OUTSIDE, flow.outside().size()));
  lines.push_back(message_format(MSG_UNKNOWN, unknown, share(unknown, size).c_str()));
  lines.push_back(message_format(MSG_FILL, fill, plural(fill), share(fill, size).c_str()));
  lines.push_back(message_format(MSG_CONFLICTS, flow.conflicts().size()));
  for (const FlowConflict& c : flow.conflicts()) {
    // This kind has to be tested first: its from is the start of the other object, not an
    // instruction that led here, so the wording of the two cases below would be wrong for it.
    if (c.kind == ConflictKind::OBJECTS_OVERLAP)
      lines.push_back(message_format(MSG_OVERLAP, static_cast<long>(c.at), static_cast<long>(c.from)));
    else if (c.from < 0)
      lines.push_back(message_format(MSG_SEED_CONFLICT, static_cast<long>(c.at), message_text(conflict_text(c.kind))));
    else
      lines.push_back(message_format(MSG_CONFLICT, static_cast<long>(c.at), static_cast<long>(c.from),
                                     message_text(conflict_text(c.kind))));
  }
  Pager pager = start_listing(true);
  for (const std::string& line : lines) {
    if (!pager_next_line(pager)) return;
    write_text(line);
  }
}
