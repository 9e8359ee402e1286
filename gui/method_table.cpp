/*
 * Joins a fixed list of menu items with the program names the registry holds for each item's
 * label, and answers look-ups over the result. The joined rows are built once, on the first call
 * that needs them, and the pointers handed out stay valid until the program exits. Identifier
 * ranges are kept apart from the rows, so an identifier can lie within a kind and still have no
 * row, as 136 does. A look-up without a match gives null or an empty string, which callers must
 * allow for.
 */
#include "method_table.h"

#include <wx/intl.h>

#include <deque>
#include <iterator>
#include <vector>

namespace marl {
namespace {

using enum MethodKind;
using enum MethodSubmenu;

// The menu items; their programs come from the registry (methodRows).
const MethodRow kItems[] = {
    {.id = 130, .submenu = Agronomy, .label = "A", .kind = Aas, .dialogTitle = wxTRANSLATE("Agronomy A Model")},
    {.id = 131, .submenu = Agronomy, .label = "AD", .kind = Aas, .dialogTitle = wxTRANSLATE("Agronomy AD Model"),
     .heterosis = true},
    {.id = 132, .submenu = Agronomy, .label = "AD+AA", .kind = Aas, .dialogTitle = wxTRANSLATE("Agronomy AD+AA Model"),
     .heterosis = true},
    {.id = 133, .submenu = Agronomy, .label = "ADM", .kind = Aas, .dialogTitle = wxTRANSLATE("Agronomy ADM Model")},
    {.id = 134, .submenu = Agronomy, .label = "ADMP", .kind = Aas, .dialogTitle = wxTRANSLATE("Agronomy ADMP Model")},
    {.id = 135, .submenu = Agronomy, .label = "AMC", .kind = Aas, .dialogTitle = wxTRANSLATE("Agronomy AMC Model")},
    {.id = 138, .submenu = Animal, .label = "Sex", .kind = Aas, .dialogTitle = wxTRANSLATE("Animal Sex Model")},
    {.id = 139, .submenu = Animal, .label = "SexM", .kind = Aas, .dialogTitle = wxTRANSLATE("Animal SexM Model")},
    {.id = 142, .submenu = Seed, .label = "ADM(3n)", .kind = Aas, .dialogTitle = wxTRANSLATE("Seed ADM(3n) Model")},
    {.id = 143, .submenu = Seed, .label = "GoGe", .kind = Aas, .dialogTitle = wxTRANSLATE("Seed GoGe Model")},
    {.id = 144, .submenu = Seed, .label = "GoCGm(2n)", .kind = Aas, .dialogTitle = wxTRANSLATE("Seed GoCGm(2n) Model"),
     .seedRows = true, .heterosis = true},
    {.id = 145, .submenu = Seed, .label = "GoCGm(3n)", .kind = Aas, .dialogTitle = wxTRANSLATE("Seed GoCGm(3n) Model"),
     .seedRows = true, .heterosis = true},
    {.id = 146, .submenu = Seed, .label = "GoGeGm", .kind = Aas, .dialogTitle = wxTRANSLATE("Seed GoGeGm Model")},
    {.id = 147, .submenu = Seed, .label = "GoGeCGm", .kind = Aas, .dialogTitle = wxTRANSLATE("Seed GoGeCGm Model")},
    {.id = 150, .submenu = RegionalTrial, .label = "Test", .kind = RegTrial},
    {.id = 151, .submenu = RegionalTrial, .label = "Treat", .kind = RegTrial},
    {.id = 154, .submenu = RegionalTrial, .label = "TestR", .kind = RegTrialR},
    {.id = 155, .submenu = RegionalTrial, .label = "TreatR", .kind = RegTrialR},
    {.id = 157, .submenu = None, .label = wxTRANSLATE("QTL Data"), .kind = Qtl},
};

// The engines of an agronomy, animal or seed item, as the registry names them.
AasEngines aasEngines(const char* label) {
  const auto name = [&](ChainRole role, JackknifeKind jackknife) { return ChainProgramName(label, role, jackknife); };
  using enum ChainRole;
  using enum JackknifeKind;
  const RegisteredProgram* variance = chainProgram(label, Variance);
  // Only the Minque01 family gives '0'; another family, or a label without a variance program,
  // gives '1'. None in this list is JackknifeKind's, because the using lines above hide the
  // submenu's None.
  return {.digit = variance && variance->family == ProgramFamily::Minque01 ? '0' : '1',
          .condition = {name(ConditionStep, None), name(ConditionFinal, None)},
          .variance = {name(Variance, Block), name(Variance, Cell)},
          .contribution = name(Contribution, Cell),
          .heterosis = {name(Heterosis, Block), name(Heterosis, Cell)},
          .covariance = {name(Covariance, Block), name(Covariance, Cell)},
          .seedAgronomy = name(SeedAgronomy, None)};
}

// The menu items with their programs.
const std::vector<MethodRow>& methodRows() {
  static const std::vector<MethodRow> rows = [] {
    // Rows keep pointers into this deque, and adding at its end leaves earlier elements where they
    // are; a vector could move them and leave the pointers dangling.
    static std::deque<AasEngines> engines;
    std::vector<MethodRow> filled;
    for (MethodRow row : kItems) {
      row.generator = ChainProgramName(row.label, ChainRole::Generator);
      // Rows of the other kinds keep a null engines pointer.
      if (row.kind == Aas) row.engines = &engines.emplace_back(aasEngines(row.label));
      filled.push_back(row);
    }
    return filled;
  }();
  return rows;
}

// The ranges do not overlap, so the order of a search does not matter, but the Aas entry must stay
// first because FindAasMethod reads kKinds[0].
const MethodKindRange kKinds[] = {
    {.kind = Aas, .first = 129, .last = 148, .firstModel = 130, .lastModel = 147, .kindBase = 129},
    {.kind = RegTrial, .first = 149, .last = 152, .firstModel = 150, .lastModel = 151, .kindBase = 149},
    {.kind = RegTrialR, .first = 153, .last = 156, .firstModel = 154, .lastModel = 155, .kindBase = 153},
    {.kind = Qtl, .first = 157, .last = 157, .firstModel = 157, .lastModel = 157, .kindBase = 157},
};

struct SubmenuRow {
  MethodSubmenu submenu;
  const char* label;
};

// MethodSubmenu::None has no row here. The labels are only marked for translation, so a menu
// rebuilt after a language change can translate them afresh.
const SubmenuRow kSubmenus[] = {
    {Agronomy, wxTRANSLATE("Agronomy")},
    {Animal, wxTRANSLATE("Animal")},
    {Seed, wxTRANSLATE("Seed")},
    {RegionalTrial, wxTRANSLATE("Regional Trial")},
};

}  // namespace

std::span<const MethodRow> MethodRows() { return methodRows(); }

const MethodRow* FindMethod(int id) {
  for (const MethodRow& row : methodRows())
    if (row.id == id) return &row;
  return nullptr;
}

// Identifiers 128 and 158 are bound to the Method command but lie in no range, so they give null.
const MethodKindRange* FindMethodKind(int id) {
  for (const MethodKindRange& range : kKinds)
    if (id >= range.first && id <= range.last) return &range;
  return nullptr;
}

const MethodKindRange* FindModelKind(int id) {
  for (const MethodKindRange& range : kKinds)
    if (id >= range.firstModel && id <= range.lastModel) return &range;
  return nullptr;
}

// Kind number 1 becomes 129 + 1 = 130, the "A" item. Number 7 becomes 136, which has no row, and
// 21 becomes 150, a RegTrial row that the kind test turns away.
const MethodRow* FindAasMethod(int kindNumber) {
  const MethodRow* row = FindMethod(kKinds[0].kindBase + kindNumber);
  return row && row->kind == Aas ? row : nullptr;
}

const char* ChainProgramName(const char* methodLabel, ChainRole role, JackknifeKind jackknife) {
  const RegisteredProgram* program = chainProgram(methodLabel, role, jackknife);
  // The registry's names are literals, so each ends in a null.
  return program ? program->name.data() : "";
}

const char* SubmenuLabel(MethodSubmenu submenu) {
  for (const SubmenuRow& row : kSubmenus)
    if (row.submenu == submenu) return row.label;
  return "";
}

}  // namespace marl
