/*
 * Gives each console program a compile-time constant with its run settings: the closing lines of a
 * fatal exit, the encodings of its Chinese texts and, for the analysis engines, the family of its
 * scratch files. An entry names just what departs from the defaults, so a changed default reaches
 * every entry that leaves the field out. Being inline, each constant is one object however many
 * sources include it, and it lives as long as the process, which matters because selectProgram
 * keeps an address.
 */
#pragma once
// The run profile of every console program: fields left out keep the
// defaults of ProgramProfile.

#include "program_profile.h"

namespace marl::profiles {

using enum FatalVariant;
using enum TextEncoding;

// The engine families whose scratch files pass from one program to another.
inline constexpr std::string_view kMinque1 = "MINQUE(1)";
// These family names have the same spelling as the texts familyName returns in
// program_registry.cpp; a change to one belongs in the other too.
inline constexpr std::string_view kMinque01 = "MINQUE(0/1)";
inline constexpr std::string_view kQtl = "QTL";
inline constexpr std::string_view kTrialRandom = "regional trial, random model";
// This text is also the beginning of kTrialRandom, so the two families can be told apart only by
// comparing whole names, not prefixes.
inline constexpr std::string_view kTrialFixed = "regional trial";

// Analysis engines.
inline constexpr ProgramProfile hetero0R{.name = "hetero0R", .fatal = DoubleBlank, .chainFamily = kMinque01};
// With no encoding named, both the trailer lines and the other Chinese texts stay in UTF-8.
inline constexpr ProgramProfile vcomp0R{.name = "vcomp0R", .chainFamily = kMinque01};
inline constexpr ProgramProfile vcomp0C{.name = "vcomp0C", .chainFamily = kMinque01};
inline constexpr ProgramProfile covcomp0C{.name = "covcomp0C", .fatal = UnixOnly, .chainFamily = kMinque01};
inline constexpr ProgramProfile covcomp0R{.name = "covcomp0R", .fatal = UnixOnly, .chainFamily = kMinque01};
// The two encodings are independent: programText uses textEncoding and the fatal trailer uses
// fatalEncoding. Here the Chinese messages go out in GBK, while the Chinese trailer lines keep the
// UTF-8 default.
inline constexpr ProgramProfile covcomp1R{.name = "covcomp1R", .textEncoding = Gbk, .chainFamily = kMinque1};
inline constexpr ProgramProfile hetero0C{.name = "hetero0C", .chainFamily = kMinque01};
// Both encodings are named, because setting one does not change the other.
inline constexpr ProgramProfile seedagrocov{.name = "seedagrocov", .fatalEncoding = Gbk, .textEncoding = Gbk, .chainFamily = kMinque01};
inline constexpr ProgramProfile locusgxe{.name = "locusgxe", .fatalEncoding = Gbk, .textEncoding = Gbk, .chainFamily = kQtl};
inline constexpr ProgramProfile hetero1R{.name = "hetero1R", .textEncoding = Gbk, .chainFamily = kMinque1};
inline constexpr ProgramProfile hetero1C{.name = "hetero1C", .textEncoding = Gbk, .chainFamily = kMinque1};
inline constexpr ProgramProfile covcomp1C{.name = "covcomp1C", .textEncoding = Gbk, .chainFamily = kMinque1};
// The digit in a program's name does not settle its family: this one belongs to the QTL chain,
// while condit1 belongs to MINQUE(1).
inline constexpr ProgramProfile locuscond1F{.name = "locuscond1F", .chainFamily = kQtl};
inline constexpr ProgramProfile locuscond1{.name = "locuscond1", .chainFamily = kQtl};
inline constexpr ProgramProfile contrib0C{.name = "contrib0C", .chainFamily = kMinque01};
inline constexpr ProgramProfile contrib1C{.name = "contrib1C", .chainFamily = kMinque1};
// Differs from vcomp1C in the trailer's encoding, so the settings of one cannot simply be copied
// to the other.
inline constexpr ProgramProfile vcomp1R{.name = "vcomp1R", .fatalEncoding = Gbk, .textEncoding = Gbk, .chainFamily = kMinque1};
inline constexpr ProgramProfile vcomp1C{.name = "vcomp1C", .textEncoding = Gbk, .chainFamily = kMinque1};
inline constexpr ProgramProfile condit0{.name = "condit0", .chainFamily = kMinque01};
inline constexpr ProgramProfile condit0F{.name = "condit0F", .chainFamily = kMinque01};
inline constexpr ProgramProfile condit1{.name = "condit1", .chainFamily = kMinque1};
inline constexpr ProgramProfile condit1F{.name = "condit1F", .chainFamily = kMinque1};
inline constexpr ProgramProfile trialr_varcomp1C{.name = "trialr_varcomp1C", .chainFamily = kTrialRandom};
inline constexpr ProgramProfile trialr_covcomp1C{.name = "trialr_covcomp1C", .chainFamily = kTrialRandom};
inline constexpr ProgramProfile trial_weighted{.name = "trial_weighted", .fatal = UnixOnly, .chainFamily = kTrialFixed};
// Designated initializers must follow the order in which the fields are declared, so a new field
// goes in at its declared place and not at the end by habit.
inline constexpr ProgramProfile trial_multi{.name = "trial_multi", .fatal = TrialMulti, .fatalEncoding = Gbk, .textEncoding = Gbk, .chainFamily = kTrialFixed};

// Model generators.
inline constexpr ProgramProfile cropgen_a{.name = "cropgen_a", .fatalEncoding = Gbk, .textEncoding = Gbk};
// The generators leave chainFamily out; only the analysis engines above name one.
inline constexpr ProgramProfile cropgen_ad{.name = "cropgen_ad", .fatal = Table, .fatalEncoding = Gbk, .textEncoding = Gbk};
inline constexpr ProgramProfile cropgen_adaa{.name = "cropgen_adaa", .fatalEncoding = Gbk, .textEncoding = Gbk};
inline constexpr ProgramProfile cropgen_adm{.name = "cropgen_adm", .fatalEncoding = Gbk, .textEncoding = Gbk};
// Shares its fatal setting with cropgen_ad but keeps UTF-8 for both kinds of text.
inline constexpr ProgramProfile cropgen_admp{.name = "cropgen_admp", .fatal = Table};
inline constexpr ProgramProfile cropgen_amc{.name = "cropgen_amc"};
inline constexpr ProgramProfile herdgen_sex{.name = "herdgen_sex"};
inline constexpr ProgramProfile herdgen_sexm{.name = "herdgen_sexm"};
inline constexpr ProgramProfile seedgen_adm3n{.name = "seedgen_adm3n"};
inline constexpr ProgramProfile seedgen_goge{.name = "seedgen_goge", .fatalEncoding = Gbk, .textEncoding = Gbk};
inline constexpr ProgramProfile seedgen_diploid{.name = "seedgen_diploid"};
inline constexpr ProgramProfile seedgen_emb3n{.name = "seedgen_emb3n"};
inline constexpr ProgramProfile seedgen_gogegm{.name = "seedgen_gogegm"};
inline constexpr ProgramProfile seedgen_gogecgm{.name = "seedgen_gogecgm", .fatalEncoding = Gbk, .textEncoding = Gbk};
inline constexpr ProgramProfile seedgen_triploid{.name = "seedgen_triploid"};
inline constexpr ProgramProfile trialgen_test{.name = "trialgen_test", .fatal = UnixOnly, .fatalEncoding = Gbk, .textEncoding = Gbk};
inline constexpr ProgramProfile trialgen_treat{.name = "trialgen_treat", .fatal = MessageOnly, .fatalEncoding = Gbk, .textEncoding = Gbk};
// Same fatal setting as trialgen_test, but with UTF-8 in place of GBK; trialgen_rtreat and
// trialgen_treat differ in the same way.
inline constexpr ProgramProfile trialgen_rtest{.name = "trialgen_rtest", .fatal = UnixOnly};
inline constexpr ProgramProfile trialgen_rtreat{.name = "trialgen_rtreat", .fatal = MessageOnly};
inline constexpr ProgramProfile qtl{.name = "qtl"};

// The GPU utility library and the probe program.
inline constexpr ProgramProfile tessel_util_x64{.name = "tessel_util_x64"};
// Everything but the name is left at its default.
inline constexpr ProgramProfile core_probe{.name = "core_probe"};

}  // namespace marl::profiles
