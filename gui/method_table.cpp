#include "method_table.h"

#include <wx/intl.h>

#include <iterator>

namespace marl {
namespace {

constexpr AasEngines kMinque1{
    .digit = '1',
    .condition = {"condit1", "condit1F"},
    .variance = {"vcomp1R", "vcomp1C"},
    .contribution = "contrib1C",
    .heterosis = {"hetero1R", "hetero1C"},
    .covariance = {"covcomp1R", "covcomp1C"},
};

constexpr AasEngines kMinque01{
    .digit = '0',
    .condition = {"condit0", "condit0F"},
    .variance = {"vcomp0R", "vcomp0C"},
    .contribution = "contrib0C",
    .heterosis = {"hetero0R", "hetero0C"},
    .covariance = {"covcomp0R", "covcomp0C"},
};

using enum MethodKind;
using enum MethodSubmenu;

const MethodRow kMethods[] = {
    {.id = 130, .submenu = Agronomy, .label = "A", .kind = Aas, .generator = "cropgen_a", .engines = &kMinque1,
     .dialogTitle = wxTRANSLATE("Agronomy A Model")},
    {.id = 131, .submenu = Agronomy, .label = "AD", .kind = Aas, .generator = "cropgen_ad", .engines = &kMinque1,
     .dialogTitle = wxTRANSLATE("Agronomy AD Model"), .heterosis = true},
    {.id = 132, .submenu = Agronomy, .label = "AD+AA", .kind = Aas, .generator = "cropgen_adaa",
     .engines = &kMinque1, .dialogTitle = wxTRANSLATE("Agronomy AD+AA Model"), .heterosis = true},
    {.id = 133, .submenu = Agronomy, .label = "ADM", .kind = Aas, .generator = "cropgen_adm", .engines = &kMinque1,
     .dialogTitle = wxTRANSLATE("Agronomy ADM Model")},
    {.id = 134, .submenu = Agronomy, .label = "ADMP", .kind = Aas, .generator = "cropgen_admp",
     .engines = &kMinque1, .dialogTitle = wxTRANSLATE("Agronomy ADMP Model")},
    {.id = 135, .submenu = Agronomy, .label = "AMC", .kind = Aas, .generator = "cropgen_amc", .engines = &kMinque1,
     .dialogTitle = wxTRANSLATE("Agronomy AMC Model")},
    {.id = 138, .submenu = Animal, .label = "Sex", .kind = Aas, .generator = "herdgen_sex", .engines = &kMinque1,
     .dialogTitle = wxTRANSLATE("Animal Sex Model")},
    {.id = 139, .submenu = Animal, .label = "SexM", .kind = Aas, .generator = "herdgen_sexm",
     .engines = &kMinque1, .dialogTitle = wxTRANSLATE("Animal SexM Model")},
    // The triploid seed model runs the MINQUE(1) engines.
    {.id = 142, .submenu = Seed, .label = "ADM(3n)", .kind = Aas, .generator = "seedgen_adm3n",
     .engines = &kMinque1, .dialogTitle = wxTRANSLATE("Seed ADM(3n) Model")},
    {.id = 143, .submenu = Seed, .label = "GoGe", .kind = Aas, .generator = "seedgen_goge", .engines = &kMinque01,
     .dialogTitle = wxTRANSLATE("Seed GoGe Model")},
    {.id = 144, .submenu = Seed, .label = "GoCGm(2n)", .kind = Aas, .generator = "seedgen_diploid",
     .engines = &kMinque01, .dialogTitle = wxTRANSLATE("Seed GoCGm(2n) Model"), .seedRows = true,
     .heterosis = true},
    {.id = 145, .submenu = Seed, .label = "GoCGm(3n)", .kind = Aas, .generator = "seedgen_emb3n",
     .engines = &kMinque01, .dialogTitle = wxTRANSLATE("Seed GoCGm(3n) Model"), .seedRows = true,
     .heterosis = true},
    {.id = 146, .submenu = Seed, .label = "GoGeGm", .kind = Aas, .generator = "seedgen_gogegm",
     .engines = &kMinque01, .dialogTitle = wxTRANSLATE("Seed GoGeGm Model")},
    {.id = 147, .submenu = Seed, .label = "GoGeCGm", .kind = Aas, .generator = "seedgen_gogecgm",
     .engines = &kMinque01, .dialogTitle = wxTRANSLATE("Seed GoGeCGm Model")},
    {.id = 150, .submenu = RegionalTrial, .label = "Test", .kind = RegTrial, .generator = "trialgen_test"},
    {.id = 151, .submenu = RegionalTrial, .label = "Treat", .kind = RegTrial, .generator = "trialgen_treat"},
    {.id = 154, .submenu = RegionalTrial, .label = "TestR", .kind = RegTrialR, .generator = "trialgen_rtest"},
    {.id = 155, .submenu = RegionalTrial, .label = "TreatR", .kind = RegTrialR, .generator = "trialgen_rtreat"},
    {.id = 157, .submenu = None, .label = wxTRANSLATE("QTL Data"), .kind = Qtl, .generator = "qtl"},
};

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

const SubmenuRow kSubmenus[] = {
    {Agronomy, wxTRANSLATE("Agronomy")},
    {Animal, wxTRANSLATE("Animal")},
    {Seed, wxTRANSLATE("Seed")},
    {RegionalTrial, wxTRANSLATE("Regional Trial")},
};

}  // namespace

std::span<const MethodRow> MethodRows() { return kMethods; }

const MethodRow* FindMethod(int id) {
  for (const MethodRow& row : kMethods)
    if (row.id == id) return &row;
  return nullptr;
}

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

const MethodRow* FindAasMethod(int kindNumber) {
  const MethodRow* row = FindMethod(kKinds[0].kindBase + kindNumber);
  return row && row->kind == Aas ? row : nullptr;
}

const char* SubmenuLabel(MethodSubmenu submenu) {
  for (const SubmenuRow& row : kSubmenus)
    if (row.submenu == submenu) return row.label;
  return "";
}

}  // namespace marl
