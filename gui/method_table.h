#pragma once
// The methods of the Method menu, one row per menu item: what the menu shows,
// which profiler, dialog and model a run creates, and the programs its chain
// starts, which the program registry (programs.def) names by the item's
// label. The menu, the three factories of a run and the models all read
// these rows.

#include <span>

#include "run_support/program_registry.h"

namespace marl {

// The class family of a run's profiler, dialog and model.
enum class MethodKind { Aas, RegTrial, RegTrialR, Qtl };

// Where the Method menu shows an item; None is the Method menu itself.
enum class MethodSubmenu { Agronomy, Animal, Seed, RegionalTrial, None };

// The engines an agronomy, animal or seed item's chain starts, each indexed
// by the jackknife: [0] over blocks, [1] over cells ("" where the registry
// has none).
struct AasEngines {
  char digit;                    // '1' MINQUE(1), '0' MINQUE(0/1)
  const char* condition[2];      // [0] step by step, [1] on the final trait
  const char* variance[2];
  const char* contribution;      // over cells only
  const char* heterosis[2];
  const char* covariance[2];
  const char* seedAgronomy;      // covariances between seed and agronomy traits
};

struct MethodRow {
  int id;  // the menu item's identifier: the key of the factories
  MethodSubmenu submenu;
  const char* label;  // translated only for items of the Method menu itself
  MethodKind kind;
  const char* generator = "";          // the first program of the chain (from the registry)
  const AasEngines* engines = nullptr;  // agronomy, animal and seed methods (from the registry)
  const char* dialogTitle = "";        // translated when shown
  bool seedRows = false;               // the dialog's two seed rows
  bool heterosis = false;              // the dialog's Heterosis box
};

// The identifiers a kind's factories serve: the profiler and dialog
// factories the whole range, the model factory its model range; a method's
// kind number (what its dialog and model get) is its identifier less the base.
struct MethodKindRange {
  MethodKind kind;
  int first, last;
  int firstModel, lastModel;
  int kindBase;

  int KindNumber(int id) const { return id - kindBase; }
};

// The identifiers bound to the Method command.
constexpr int kFirstMethodId = 128;
constexpr int kLastMethodId = 158;

std::span<const MethodRow> MethodRows();
// The row of a menu item, or none.
const MethodRow* FindMethod(int id);
// The kind whose profiler and dialog factories serve `id`, or none.
const MethodKindRange* FindMethodKind(int id);
// The kind whose model factory serves `id`, or none.
const MethodKindRange* FindModelKind(int id);
// The row of an agronomy, animal or seed kind number, or none.
const MethodRow* FindAasMethod(int kindNumber);

// The program that the chain of the item labelled `methodLabel` starts in
// `role` (with `jackknife` where the role has an engine per jackknife), as
// the registry says; "" where it names none.
const char* ChainProgramName(const char* methodLabel, ChainRole role, JackknifeKind jackknife = JackknifeKind::None);

// The submenu's label (untranslated).
const char* SubmenuLabel(MethodSubmenu submenu);

}  // namespace marl
