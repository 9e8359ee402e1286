// The agronomy, seed and animal models held against an independent computation.
// Each model's generation-code table is written out below in the models' own
// notation: X(i) and X(j) the levels of the female i and the male j, X(ii) and
// X(jj) the same parents in a pair-indexed term, X(ij) the pair level
// p + pair(i, j), X(p+i) and X(p+j) the parents' levels of the other sex in the
// sex-dependent term of the animal models.
// The expected model file is built from a dense incidence matrix of the data
// (the same coefficient in the environment copy of a term at level
// (k - 1) * levels + level). The computation is first held against the model
// files of the fixtures that were worked out by hand; it then judges data that
// use every generation code (in the animal models with both sexes), reversed
// diallel crosses, a factorial whose females are numbered above its males, and
// two environments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "generators/tests/generator_test_support.h"

using marl::test::TempDir;

using namespace marl::gen::test;

namespace {

// The records a row applies to by their sex (animal data: 1, or another value).
enum class Sex { Any, First, Other };

struct TableRow {
  std::vector<int> codes;
  const char* loads;
  Sex sex = Sex::Any;
};
using CodeTable = std::vector<TableRow>;

const CodeTable kAdditiveDominance = {
    {{0}, "A(i) 2, D(ii) 1"},
    {{1}, "A(i) 1, A(j) 1, D(ij) 1"},
    {{2}, "A(i) 1, A(j) 1, D(ii) 0.25, D(jj) 0.25, D(ij) 0.5"},
    {{3, 5}, "A(i) 1.5, A(j) 0.5, D(ii) 0.5, D(ij) 0.5"},
    {{4, 6}, "A(i) 0.5, A(j) 1.5, D(jj) 0.5, D(ij) 0.5"},
};
const CodeTable kBackcrosses = {
    {{30, 50}, "A(i) 1.75, A(j) 0.25, D(ii) 0.75, D(ij) 0.25"},
    {{40, 60}, "A(i) 0.25, A(j) 1.75, D(jj) 0.75, D(ij) 0.25"},
};
const CodeTable kEpistasis = {
    {{0}, "AA(ii) 4"},
    {{1, 2}, "AA(ii) 1, AA(jj) 1, AA(ij) 2"},
    {{3, 5}, "AA(ii) 2.25, AA(jj) 0.25, AA(ij) 1.5"},
    {{4, 6}, "AA(ii) 0.25, AA(jj) 2.25, AA(ij) 1.5"},
};
const CodeTable kMaternal = {
    {{0}, "M(i) 1"}, {{1}, "M(i) 1"}, {{2}, "M(ij) 1"}, {{3}, "M(ij) 1"},
    {{4}, "M(ij) 1"}, {{5}, "M(i) 1"}, {{6}, "M(j) 1"},
};
const CodeTable kPaternal = {
    {{0}, "P(j) 1"}, {{1}, "P(j) 1"}, {{2}, "P(ij) 1"}, {{3}, "P(i) 1"},
    {{4}, "P(j) 1"}, {{5}, "P(ij) 1"}, {{6}, "P(ij) 1"},
};
const CodeTable kAdditiveMaternalCytoplasmic = {
    {{0}, "A(i) 1, M(ii) 1, C(i) 1"},
    {{1}, "A(i) 0.5, A(j) 0.5, M(ij) 1, C(i) 1"},
    {{2}, "A(i) 0.5, A(j) 0.5, M(ii) 0.25, M(jj) 0.25, M(ij) 0.5, C(ij) 1"},
};
// The animal models: A and D as kAdditiveDominance, the sex-dependent additive
// term As (2p levels), and the maternal terms.
const CodeTable kSexAdditive = {
    {{0}, "As(i) 1", Sex::First},
    {{0}, "As(p+i) 1", Sex::Other},
    {{1}, "As(p+i) 0.5, As(p+j) 0.5", Sex::Other},
    {{2}, "As(i) 0.5, As(j) 0.5", Sex::First},
    {{2}, "As(p+j) 0.75, As(p+i) 0.25", Sex::Other},
    {{3}, "As(i) 1", Sex::First},
    {{3}, "As(p+j) 0.5, As(p+i) 0.5", Sex::Other},
    {{4}, "As(j) 1", Sex::First},
    {{4}, "As(p+j) 1", Sex::Other},
    {{5}, "As(i) 0.5, As(j) 0.5", Sex::First},
    {{5}, "As(p+i) 0.75, As(p+j) 0.25", Sex::Other},
    {{6}, "As(i) 0.5, As(j) 0.5", Sex::First},
    {{6}, "As(p+j) 0.75, As(p+i) 0.25", Sex::Other},
};
// The one entry in which the two animal models differ: an F1 of sex 1.
const CodeTable kSexmF1 = {{{1}, "As(j) 1", Sex::First}};
const CodeTable kSexF1 = {{{1}, "As(i) 1", Sex::First}};
const CodeTable kAnimalMaternal = {
    {{0, 1, 5}, "Am(i) 2, Dm(ii) 1"},
    {{2, 3, 4}, "Am(i) 1, Am(j) 1, Dm(ij) 1"},
    {{6}, "Am(j) 2, Dm(jj) 1"},
};
const CodeTable kSexModelMaternal = {
    {{0, 1, 5}, "M(i) 1"},
    {{2, 3, 4}, "M(ij) 1"},
    {{6}, "M(j) 1"},
};
const CodeTable kGenotype = {
    {{0}, "G(i) 2"},
    {{1}, "G(i) 1, G(j) 1"},
    {{2}, "G(i) 1, G(j) 1"},
    {{3}, "G(i) 1"},
    {{4}, "G(i) 1.9375, G(j) 0.0625"},
};

// Levels of a main term: p parents, L = p + pairs, m (p while every code of
// the data is below 2, else L), or 2p (the parents of each sex).
enum class Levels { P, L, M, TwoP };

struct ModelTerm {
  std::string name;
  std::string environmentName;
  Levels levels;
};

// The seed generation-code table in columns: the embryo's additive (ea) and
// dominance (ed) doses, the endosperm's (ta, td), the cytoplasm (c), the
// mother plant's additive (am) and dominance (dm) genotype.
const CodeTable kSeed = {
    {{0}, "ea(i) 2, ed(ii) 1, ta(i) 3, td(ii) 3, c(i) 1, am(i) 2, dm(ii) 1"},
    {{1}, "ea(i) 1, ea(j) 1, ed(ij) 1, ta(i) 2, ta(j) 1, td(ii) 1, td(ij) 2, c(i) 1, am(i) 2, dm(ii) 1"},
    {{2}, "ea(i) 1, ea(j) 1, ed(ii) 0.25, ed(jj) 0.25, ed(ij) 0.5, ta(i) 1.5, ta(j) 1.5, td(ii) 1, td(jj) 1, "
          "td(ij) 1, c(i) 1, am(i) 1, am(j) 1, dm(ij) 1"},
    {{3}, "ea(i) 1.5, ea(j) 0.5, ed(ii) 0.5, ed(ij) 0.5, ta(i) 2, ta(j) 1, td(ii) 1.5, td(jj) 0.5, td(ij) 1, "
          "c(i) 1, am(i) 1, am(j) 1, dm(ij) 1"},
    {{4}, "ea(i) 0.5, ea(j) 1.5, ed(jj) 0.5, ed(ij) 0.5, ta(i) 1, ta(j) 2, td(ii) 0.5, td(jj) 1.5, td(ij) 1, "
          "c(i) 1, am(i) 1, am(j) 1, dm(ij) 1"},
    {{5}, "ea(i) 1.5, ea(j) 0.5, ed(ii) 0.5, ed(ij) 0.5, ta(i) 2.5, ta(j) 0.5, td(ii) 2, td(ij) 1, c(i) 1, "
          "am(i) 2, dm(ii) 1"},
    {{6}, "ea(i) 0.5, ea(j) 1.5, ed(jj) 0.5, ed(ij) 0.5, ta(i) 0.5, ta(j) 2.5, td(jj) 2, td(ij) 1, c(j) 1, "
          "am(j) 2, dm(jj) 1"},
    {{7}, "ea(i) 1, ea(j) 1, ed(ii) 0.375, ed(jj) 0.375, ed(ij) 0.25, ta(i) 1.5, ta(j) 1.5, td(ii) 1.25, "
          "td(jj) 1.25, td(ij) 0.5, c(i) 1, am(i) 1, am(j) 1, dm(ii) 0.25, dm(jj) 0.25, dm(ij) 0.5"},
    {{8}, "ea(i) 1, ea(j) 1, ed(ii) 0.4375, ed(jj) 0.4375, ed(ij) 0.125, ta(i) 1.5, ta(j) 1.5, td(ii) 1.375, "
          "td(jj) 1.375, td(ij) 0.25, c(i) 1, am(i) 1, am(j) 1, dm(ii) 0.375, dm(jj) 0.375, dm(ij) 0.25"},
    {{9}, "ea(i) 1.75, ea(j) 0.25, ed(ii) 0.625, ed(jj) 0.125, ed(ij) 0.25, ta(i) 2.25, ta(j) 0.75, td(ii) 2, "
          "td(jj) 0.5, td(ij) 0.5, c(i) 1, am(i) 1.5, am(j) 0.5, dm(ii) 0.5, dm(ij) 0.5"},
    {{10}, "ea(i) 0.25, ea(j) 1.75, ed(ii) 0.125, ed(jj) 0.625, ed(ij) 0.25, ta(i) 0.75, ta(j) 2.25, td(ii) 0.5, "
           "td(jj) 2, td(ij) 0.5, c(i) 1, am(i) 0.5, am(j) 1.5, dm(jj) 0.5, dm(ij) 0.5"},
    {{11}, "ea(i) 1.75, ea(j) 0.25, ed(ii) 0.625, ed(jj) 0.125, ed(ij) 0.25, ta(i) 2.25, ta(j) 0.75, td(ii) 2, "
           "td(jj) 0.5, td(ij) 0.5, c(i) 1, am(i) 1.5, am(j) 0.5, dm(ii) 0.5, dm(ij) 0.5"},
    {{12}, "ea(i) 0.25, ea(j) 1.75, ed(ii) 0.125, ed(jj) 0.625, ed(ij) 0.25, ta(i) 0.75, ta(j) 2.25, td(ii) 0.5, "
           "td(jj) 2, td(ij) 0.5, c(j) 1, am(i) 0.5, am(j) 1.5, dm(jj) 0.5, dm(ij) 0.5"},
};
// The maternal genotype term of seedgen_adm3n.
const CodeTable kSeedMaternal = {
    {{0}, "M(ii) 1"}, {{1}, "M(ii) 1"}, {{2}, "M(ij) 1"}, {{3}, "M(ij) 1"},
    {{4}, "M(ij) 1"}, {{5}, "M(ii) 1"}, {{6}, "M(jj) 1"},
};

struct Model {
  int modelCode;
  std::vector<ModelTerm> terms;
  std::vector<CodeTable> tables;  // a code loads its row of every table that has one
  std::string pairTerm;           // empty: genotypes are not paired
  std::string additiveTerm;     // empty: no environment parent tables (also the seed dialect)
  // Seed models: the model's term of each seed table column it has, and its last code.
  std::map<std::string, std::string> seedColumns = {};
  int lastCode = 1 << 30;
  // The seed dialect: covariance labels (empty: the agronomy dialect) and the
  // term whose empty levels the pair warnings report.
  std::vector<std::string> labels = {};
  std::string checkTerm = "";
  bool uniformBlocks = false;  // every environment counts the largest block of all
  int designColumns = 5;        // 6: the animal data's sex column
};

const std::map<std::string, std::string> kEmbryoCytoplasmMaternal = {
    {"ea", "A"}, {"ed", "D"}, {"c", "C"}, {"am", "Am"}, {"dm", "Dm"}};
const std::map<std::string, std::string> kEndospermCytoplasmMaternal = {
    {"ta", "A"}, {"td", "D"}, {"c", "C"}, {"am", "Am"}, {"dm", "Dm"}};
const std::vector<ModelTerm> kCytoplasmMaternalTerms = {
    {"A", "AE", Levels::P}, {"D", "DE", Levels::L}, {"C", "CE", Levels::P}, {"Am", "AmE", Levels::P},
    {"Dm", "DmE", Levels::L}};
const std::vector<std::string> kMaternalLabels = {"A.Am", "D.Dm", "AE.AmE", "DE.DmE"};

const std::map<std::string, Model> kModels = {
    {"cropgen_a", {4, {{"G", "GE", Levels::P}}, {kGenotype}, "", "G"}},
    {"cropgen_ad",
     {4, {{"A", "AE", Levels::P}, {"D", "DE", Levels::L}}, {kAdditiveDominance, kBackcrosses}, "D", "A"}},
    {"cropgen_adaa",
     {5, {{"A", "AE", Levels::P}, {"D", "DE", Levels::L}, {"AA", "AAE", Levels::L}}, {kAdditiveDominance, kEpistasis},
      "D", "A"}},
    {"cropgen_adm",
     {5, {{"A", "AE", Levels::P}, {"D", "DE", Levels::L}, {"M", "ME", Levels::M}}, {kAdditiveDominance, kMaternal},
      "D", "A"}},
    {"cropgen_admp",
     {6,
      {{"A", "AE", Levels::P}, {"D", "DE", Levels::L}, {"M", "ME", Levels::M}, {"P", "PE", Levels::M}},
      {kAdditiveDominance, kMaternal, kPaternal},
      "D",
      "A"}},
    {"cropgen_amc",
     {5, {{"A", "AE", Levels::P}, {"M", "ME", Levels::L}, {"C", "CE", Levels::M}}, {kAdditiveMaternalCytoplasmic},
      "M", "A"}},
    {"seedgen_emb3n",
     {.modelCode = 1,
      .terms = {{"Ad", "AdE", Levels::P},
                {"Dd", "DdE", Levels::L},
                {"At", "AtE", Levels::P},
                {"Dt", "DtE", Levels::L},
                {"C", "CE", Levels::P},
                {"Am", "AmE", Levels::P},
                {"Dm", "DmE", Levels::L}},
      .tables = {kSeed},
      .pairTerm = "Dd",
      .seedColumns = {{"ea", "Ad"}, {"ed", "Dd"}, {"ta", "At"}, {"td", "Dt"}, {"c", "C"}, {"am", "Am"}, {"dm", "Dm"}},
      .lastCode = 12,
      .labels = {"Ad.Am", "Dd.Dm", "AdE.AmE", "DdE.DmE"},
      .checkTerm = "Dm"}},
    {"seedgen_gogegm",
     {.modelCode = 0,
      .terms = {{"Ao", "AoE", Levels::P},
                {"Do", "DoE", Levels::L},
                {"Ae", "AeE", Levels::P},
                {"De", "DeE", Levels::L},
                {"Am", "AmE", Levels::P},
                {"Dm", "DmE", Levels::L}},
      .tables = {kSeed},
      .pairTerm = "Do",
      .seedColumns = {{"ea", "Ao"}, {"ed", "Do"}, {"ta", "Ae"}, {"td", "De"}, {"am", "Am"}, {"dm", "Dm"}},
      .lastCode = 12,
      .labels = kMaternalLabels,
      .checkTerm = "Dm"}},
    {"seedgen_gogecgm",
     {.modelCode = 1,
      .terms = kCytoplasmMaternalTerms,
      .tables = {kSeed},
      .pairTerm = "D",
      .seedColumns = kEmbryoCytoplasmMaternal,
      .lastCode = 12,
      .labels = kMaternalLabels,
      .checkTerm = "Dm"}},
    {"seedgen_goge",
     {.modelCode = 1,
      .terms = {{"Ao", "AoE", Levels::P}, {"Do", "DoE", Levels::L}, {"Ae", "AeE", Levels::P}, {"De", "DeE", Levels::L}},
      .tables = {kSeed},
      .pairTerm = "Do",
      .seedColumns = {{"ea", "Ao"}, {"ed", "Do"}, {"ta", "Ae"}, {"td", "De"}},
      .lastCode = 12,
      .labels = {"Ao.Ae", "Do.De", "AoE.AeE", "DoE.DeE"},
      .checkTerm = "De"}},
    {"seedgen_diploid",
     {.modelCode = 1,
      .terms = kCytoplasmMaternalTerms,
      .tables = {kSeed},
      .pairTerm = "D",
      .seedColumns = kEmbryoCytoplasmMaternal,
      .lastCode = 7,
      .labels = kMaternalLabels,
      .checkTerm = "Dm"}},
    {"seedgen_triploid",
     {.modelCode = 1,
      .terms = kCytoplasmMaternalTerms,
      .tables = {kSeed},
      .pairTerm = "D",
      .seedColumns = kEndospermCytoplasmMaternal,
      .lastCode = 7,
      .labels = kMaternalLabels,
      .checkTerm = "Dm"}},
    {"seedgen_adm3n",
     {.modelCode = 2,
      .terms = {{"A", "AE", Levels::P}, {"D", "DE", Levels::L}, {"M", "ME", Levels::M}},
      .tables = {kSeed, kSeedMaternal},
      .pairTerm = "D",
      .seedColumns = {{"ta", "A"}, {"td", "D"}, {"M", "M"}},
      .lastCode = 6,
      .labels = kMaternalLabels,
      .uniformBlocks = true}},
    {"herdgen_sexm",
     {.modelCode = 6,
      .terms = {{"A", "AE", Levels::P},
                {"D", "DE", Levels::L},
                {"As", "AsE", Levels::TwoP},
                {"Am", "AmE", Levels::P},
                {"Dm", "DmE", Levels::L}},
      .tables = {kAdditiveDominance, kSexAdditive, kSexmF1, kAnimalMaternal},
      .pairTerm = "D",
      .lastCode = 6,
      .designColumns = 6}},
    {"herdgen_sex",
     {.modelCode = 6,
      .terms = {{"A", "AE", Levels::P}, {"D", "DE", Levels::L}, {"As", "AsE", Levels::TwoP}, {"M", "ME", Levels::M}},
      .tables = {kAdditiveDominance, kSexAdditive, kSexF1, kSexModelMaternal},
      .pairTerm = "D",
      .lastCode = 6,
      .designColumns = 6}},
};

struct Load {
  std::string term;
  std::string slot;  // i, j, ii, jj, ij, p+i or p+j
  double coefficient;
};

std::vector<Load> loadsOf(const Model& model, int code, int sex) {
  std::vector<Load> loads;
  if (code > model.lastCode) ADD_FAILURE() << "code " << code << " is not the model's";
  for (const CodeTable& table : model.tables)
    for (const TableRow& row : table) {
      if (std::find(row.codes.begin(), row.codes.end(), code) == row.codes.end()) continue;
      if ((row.sex == Sex::First && sex != 1) || (row.sex == Sex::Other && sex == 1)) continue;
      std::istringstream in(row.loads);
      for (std::string item; std::getline(in, item, ',');) {
        const size_t open = item.find('('), close = item.find(')');
        std::string term = item.substr(item.find_first_not_of(' '), open - item.find_first_not_of(' '));
        if (!model.seedColumns.empty()) {
          if (!model.seedColumns.count(term)) continue;  // a column the model does not have
          term = model.seedColumns.at(term);
        }
        loads.push_back({term, item.substr(open + 1, close - open - 1), std::stod(item.substr(close + 1))});
      }
    }
  return loads;
}

struct Record {
  int environment, female, male, code, block, sex = 1;
};

std::vector<Record> readRecords(const std::string& dataText, int designColumns) {
  const int columns = titleCount(dataText);
  std::istringstream in(dataText.substr(dataText.find('\n')));
  std::vector<Record> records;
  for (Record r; in >> r.environment >> r.female >> r.male >> r.code >> r.block;) {
    if (designColumns == 6) in >> r.sex;
    records.push_back(r);
    std::string traitValue;
    for (int t = designColumns; t < columns; ++t) in >> traitValue;
  }
  return records;
}

std::string numbers(std::initializer_list<long> values, const char* separator = ",") {
  std::string text;
  for (long v : values) text += std::to_string(v) + separator;
  return text;
}

struct ExpectedRun {
  std::string modelFile;
  std::string dropping;  // console: each term's level count before and after dropping
  std::string warnings;  // the seed dialect's pair warnings
};

// What the model should give for the data, from a dense incidence matrix
// whose empty columns are dropped.
ExpectedRun expectedRun(const Model& model, const std::string& dataText, bool blockSwitch) {
  const std::vector<Record> records = readRecords(dataText, model.designColumns);
  const int n = static_cast<int>(records.size());
  const int traitCount = titleCount(dataText) - model.designColumns;
  int E = 0, p = 0, largestBlock = 0, largestCode = 0;
  std::map<int, int> blocksOf;  // environment -> largest block
  bool anyCross = false;
  int fMin = 1 << 30, fMax = 0, mMin = 1 << 30, mMax = 0;
  for (const Record& r : records) {
    E = std::max(E, r.environment);
    p = std::max({p, r.female, r.male});
    largestBlock = std::max(largestBlock, r.block);
    largestCode = std::max(largestCode, r.code);
    blocksOf[r.environment] = std::max(blocksOf[r.environment], r.block);
    if (r.female != r.male) {
      anyCross = true;
      fMin = std::min(fMin, r.female), fMax = std::max(fMax, r.female);
      mMin = std::min(mMin, r.male), mMax = std::max(mMax, r.male);
    }
  }
  if (model.uniformBlocks)
    for (auto& [e, b] : blocksOf) b = largestBlock;
  // Pairs in their numbering order.
  std::vector<std::pair<int, int>> pairs;
  std::map<std::pair<int, int>, int> pairNumber;
  if (anyCross && !model.pairTerm.empty()) {
    const bool factorial = fMin > mMax || mMin > fMax;
    if (factorial) {
      for (int f = fMin; f <= fMax; ++f)
        for (int m = mMin; m <= mMax; ++m) pairs.push_back({f, m});
    } else {
      for (int i = 1; i < p; ++i)
        for (int j = i + 1; j <= p; ++j) pairs.push_back({i, j});
    }
    for (size_t k = 0; k < pairs.size(); ++k) {
      pairNumber[pairs[k]] = static_cast<int>(k) + 1;
      if (!factorial) pairNumber[{pairs[k].second, pairs[k].first}] = static_cast<int>(k) + 1;
    }
  }
  const int L = p + static_cast<int>(pairs.size());
  auto levelsOf = [&](Levels kind) {
    switch (kind) {
      case Levels::P: return p;
      case Levels::L: return L;
      case Levels::M: return largestCode < 2 ? p : L;
      case Levels::TwoP: return 2 * p;
    }
    return 0;
  };

  struct Term {
    std::string name;
    int levels;
    int offset = 0;
  };
  std::vector<Term> terms;
  const int mains = static_cast<int>(model.terms.size());
  for (const ModelTerm& t : model.terms) terms.push_back({t.name, levelsOf(t.levels)});
  if (E >= 2)
    for (const ModelTerm& t : model.terms) terms.push_back({t.environmentName, levelsOf(t.levels) * E});
  const bool blockTerm = blockSwitch && largestBlock > 1;
  int B = 0;
  for (const auto& [e, b] : blocksOf) B += b;
  if (blockTerm) terms.push_back({"Blk", B});
  int columns = 0;
  for (Term& t : terms) {
    t.offset = columns;
    columns += t.levels;
  }
  auto termIndex = [&](const std::string& name) {
    for (int k = 0; k < mains; ++k)
      if (model.terms[k].name == name) return k;
    ADD_FAILURE() << "no term " << name;
    return 0;
  };

  std::vector<std::vector<double>> X(n, std::vector<double>(columns, 0.0));
  for (int r = 0; r < n; ++r) {
    const Record& rec = records[r];
    if (blockTerm) {
      int before = 0;
      for (int e = 1; e < rec.environment; ++e) before += blocksOf[e];
      X[r][terms.back().offset + before + rec.block - 1] = 1;
    }
    for (const Load& load : loadsOf(model, rec.code, rec.sex)) {
      const int t = termIndex(load.term);
      int level = 0;
      if (load.slot == "i" || load.slot == "ii") level = rec.female;
      if (load.slot == "j" || load.slot == "jj") level = rec.male;
      if (load.slot == "p+i") level = p + rec.female;
      if (load.slot == "p+j") level = p + rec.male;
      if (load.slot == "ij") level = p + pairNumber.at({rec.female, rec.male});
      X[r][terms[t].offset + level - 1] = load.coefficient;
      if (E >= 2)
        X[r][terms[mains + t].offset + (rec.environment - 1) * terms[t].levels + level - 1] = load.coefficient;
    }
  }
  std::vector<bool> kept(columns);
  for (int c = 0; c < columns; ++c)
    for (int r = 0; r < n; ++r) kept[c] = kept[c] || X[r][c] != 0;
  auto keptLevels = [&](const Term& t) {
    return static_cast<int>(std::count(kept.begin() + t.offset, kept.begin() + t.offset + t.levels, true));
  };
  auto isKept = [&](int term, int level) { return bool(kept[terms[term].offset + level - 1]); };

  std::string dropping;
  for (size_t t = 0; t < terms.size(); ++t)
    dropping += " <" + std::to_string(t + 1) + ">: " + std::to_string(terms[t].levels) + "  to " +
                std::to_string(keptLevels(terms[t])) + " ;";
  dropping += "\n\n";

  std::string file = numbers({model.designColumns, traitCount}) + "\n";
  int keptColumns = 0, largestKept = 0;
  for (const Term& t : terms) keptColumns += keptLevels(t), largestKept = std::max(largestKept, keptLevels(t));
  const long R = static_cast<long>(terms.size());
  file += numbers({n, E, R, keptColumns, largestKept, R + 1, model.modelCode, blockTerm ? 1 : 0}) + "\n";
  for (const Term& t : terms) file += t.name + " ";
  for (const std::string& label : model.labels) file += label + " ";
  file += "Error \n";
  for (int e = 1; e <= E; ++e) file += numbers({0, blocksOf[e]}) + "\n";
  for (const Term& t : terms) file += numbers({keptLevels(t), 0});
  file += "0,\n";
  std::string recordList;
  for (int e = 1; e <= E; ++e) {
    long count = 0;
    for (int r = 0; r < n; ++r)
      if (records[r].environment == e) ++count, recordList += std::to_string(r + 1) + ",";
    file += numbers({count, count});
  }
  file += "\n";
  std::string incidence;
  for (int c = 0; c < columns; ++c) {
    if (!kept[c]) continue;
    long loaded = 0;
    for (int r = 0; r < n; ++r) {
      if (X[r][c] <= 0) continue;
      ++loaded;
      char coefficient[32];
      std::snprintf(coefficient, sizeof coefficient, "%g,", X[r][c]);
      incidence += std::to_string(r + 1) + "," + coefficient;
    }
    incidence += "\n";
    file += std::to_string(loaded) + ",";
  }
  file += "\n" + recordList + "\n" + incidence;

  const bool genotypes = model.pairTerm.empty();
  const bool seedDialect = !model.labels.empty();
  const int pairIndex = genotypes ? 0 : termIndex(model.pairTerm);
  const int checkIndex = model.checkTerm.empty() ? -1 : termIndex(model.checkTerm);
  const int listed = genotypes ? p : L;
  auto parentsOf = [&](int level) { return level <= p ? std::pair(level, level) : pairs[level - p - 1]; };
  // A listed pair is checked against the entry of the check term that holds the same pair.
  std::string warnings;
  auto check = [&](int term, int level, const std::string& environment) {
    if (checkIndex < 0 || isKept(term, level)) return;
    const auto [a, b] = parentsOf((level - 1) % L + 1);
    warnings += " F1(" + std::to_string(a) + "*" + std::to_string(b) + ")" + environment + " need to be deleted\n";
  };
  for (int level = 1; level <= listed; ++level)
    if (genotypes || isKept(pairIndex, level)) {
      file += numbers({parentsOf(level).first, parentsOf(level).second});
      check(checkIndex, level, "");
    }
  file += "\n";
  if (E >= 2) {
    for (int e = 1; e <= E; ++e) {
      for (int level = 1; level <= listed; ++level)
        if (genotypes || isKept(mains + pairIndex, (e - 1) * L + level)) {
          file += numbers({parentsOf(level).first, parentsOf(level).second, e});
          check(mains + checkIndex, (e - 1) * L + level, " in " + std::to_string(e));
        }
      file += "\n";
    }
  }
  if (E >= 2 && !seedDialect && !model.additiveTerm.empty()) {
    const int additive = termIndex(model.additiveTerm);
    for (int e = 1; e <= E; ++e) {
      for (int level = 1; level <= p; ++level)
        if (genotypes || isKept(mains + additive, (e - 1) * p + level))
          file += std::to_string(level) + "," + std::to_string(e) + " ";
      file += "\n";
    }
  }
  return {file, dropping, warnings};
}

struct TableCase {
  const char* program;
  const char* data;
  bool blockSwitch;
  const char* handWorked;  // a model file worked out by hand, or nullptr
};

// Model files worked out by hand: the computation must give them.
const TableCase kHandWorked[] = {
    {"cropgen_ad", "worked_example.txt", false, "worked_example.MAT"},
    {"cropgen_ad", "diallel_two_env.txt", true, "diallel_two_env_blocks.MAT"},
    {"cropgen_ad", "diallel_two_env.txt", false, "diallel_two_env_no_block.MAT"},
    {"cropgen_ad", "two_env_single_block.txt", true, "two_env_single_block.MAT"},
    {"cropgen_ad", "diallel_dropped_cross.txt", true, "diallel_dropped_cross.MAT"},
    {"cropgen_ad", "factorial_dropped_pair.txt", true, "factorial_dropped_pair.MAT"},
    {"cropgen_ad", "two_digit_parents.txt", true, "two_digit_parents.MAT"},
    {"cropgen_ad", "no_cross.txt", true, "no_cross.MAT"},
    {"cropgen_ad", "backcross_codes.txt", true, "cropgen_ad_backcross.MAT"},
    {"cropgen_a", "codes_0_1_2.txt", true, "cropgen_a.MAT"},
    {"cropgen_a", "genotypes_two_env.txt", true, "cropgen_a_two_env.MAT"},
    {"cropgen_adaa", "codes_0_1_2.txt", true, "cropgen_adaa.MAT"},
    {"cropgen_adm", "codes_0_1_2.txt", true, "cropgen_adm.MAT"},
    {"cropgen_adm", "worked_example.txt", true, "cropgen_adm_codes_0_1.MAT"},
    {"cropgen_admp", "codes_0_1_2.txt", true, "cropgen_admp.MAT"},
    {"cropgen_admp", "worked_example.txt", true, "cropgen_admp_codes_0_1.MAT"},
    {"cropgen_amc", "codes_0_1_2.txt", true, "cropgen_amc.MAT"},
    {"herdgen_sexm", "animal_code3_sex1.txt", false, "herdgen_sexm_code3_sex1.MAT"},
    {"herdgen_sex", "animal_two_env.txt", true, "herdgen_sex_two_env.MAT"},
};

// Data that load every row of every table in two environments.
const TableCase kEveryRow[] = {
    // Codes 0-6, each cross code in both directions, two blocks.
    {"cropgen_ad", "diallel_codes_two_env.txt", true, nullptr},
    {"cropgen_adaa", "diallel_codes_two_env.txt", true, nullptr},
    {"cropgen_adm", "diallel_codes_two_env.txt", true, nullptr},
    {"cropgen_admp", "diallel_codes_two_env.txt", true, nullptr},
    // Females 4-5 crossed with males 1-3; a pair missing from environment 2.
    {"cropgen_ad", "factorial_females_above.txt", true, nullptr},
    {"cropgen_adaa", "factorial_females_above.txt", true, nullptr},
    {"cropgen_adm", "factorial_females_above.txt", true, nullptr},
    {"cropgen_admp", "factorial_females_above.txt", true, nullptr},
    // Codes 30-60, reversed crosses among them.
    {"cropgen_ad", "backcrosses_reversed.txt", true, nullptr},
    // Codes 0-4 of the genotype model.
    {"cropgen_a", "genotype_codes_two_env.txt", true, nullptr},
    {"cropgen_amc", "amc_reversed_two_env.txt", true, nullptr},
    // Codes 0 and 1 only: the maternal-type terms have p levels.
    {"cropgen_a", "codes_0_1_two_env.txt", true, nullptr},
    {"cropgen_adm", "codes_0_1_two_env.txt", true, nullptr},
    {"cropgen_admp", "codes_0_1_two_env.txt", true, nullptr},
    {"cropgen_amc", "codes_0_1_two_env.txt", true, nullptr},
    // Codes 0-6 of both sexes, crosses both ways; a pair missing from environment 2.
    {"herdgen_sexm", "animal_codes_two_env.txt", true, nullptr},
    {"herdgen_sex", "animal_codes_two_env.txt", true, nullptr},
    {"herdgen_sex", "animal_codes_0_1.txt", false, nullptr},
};

const std::vector<std::string> kBlocksOn{"1", "1", "4", "0"};
const std::vector<std::string> kBlocksOff{"0", "1", "4", "0"};

}  // namespace

TEST(CodeTables, TheDenseComputationGivesTheHandWorkedModelFiles) {
  for (const TableCase& c : kHandWorked) {
    SCOPED_TRACE(std::string(c.program) + " " + c.data);
    EXPECT_EQ(expectedRun(kModels.at(c.program), fixture(c.data), c.blockSwitch).modelFile, fixture(c.handWorked));
  }
}

TEST(CodeTables, EveryRowOfEveryTableInTwoEnvironments) {
  for (const TableCase& c : kEveryRow) {
    SCOPED_TRACE(std::string(c.program) + " " + c.data);
    TempDir dir;
    const std::string data = fixture(c.data);
    const Model& model = kModels.at(c.program);
    // The animal models take the block term from the block question.
    const GeneratorRun run =
        runGenerator(c.program, dir, data, c.blockSwitch ? kBlocksOn : kBlocksOff, c.blockSwitch ? "y\n" : "n\n");
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    const ExpectedRun expected = expectedRun(model, data, c.blockSwitch);
    EXPECT_EQ(run.model, expected.modelFile);
    EXPECT_NE(run.result.out.find(expected.dropping), std::string::npos) << expected.dropping << run.result.out;
    EXPECT_EQ(run.traits, expectedTraitBytes(data, model.designColumns));
  }
}

namespace {

std::string record(int environment, int female, int male, int code, int block, int r) {
  return std::to_string(environment) + " " + std::to_string(female) + " " + std::to_string(male) + " " +
         std::to_string(code) + " " + std::to_string(block) + " " + std::to_string(10 + r % 7) + "." +
         std::to_string(r % 4 * 25) + "\n";
}

// Parents 1-3 of a diallel and, for every code from 1 to lastCode, a cross
// and its reverse in two blocks; environment 2 has the even codes only, so
// some of its pair levels stay empty.
std::string diallelSeedData(int lastCode) {
  const std::pair<int, int> crosses[] = {{1, 2}, {2, 3}, {1, 3}};
  std::string data = "Env Female Male Gen Blk Y\n";
  int r = 0;
  for (int e = 1; e <= 2; ++e) {
    for (int k = 1; k <= 3; ++k) data += record(e, k, k, 0, 1 + k % 2, ++r);
    for (int code = 1; code <= lastCode; ++code) {
      if (e == 2 && code % 2) continue;
      const auto [a, b] = crosses[code % 3];
      data += record(e, a, b, code, 1, ++r);
      data += record(e, b, a, code, 2, ++r);
    }
  }
  return data;
}

// Females 4 and 5 crossed with males 1-3, every code from 1 to lastCode on
// a pair in turn; the pair 5 x 3 is not crossed in environment 2.
std::string factorialSeedData(int lastCode) {
  std::string data = "Env Female Male Gen Blk Y\n";
  int r = 0;
  for (int e = 1; e <= 2; ++e) {
    for (int k = 1; k <= 5; ++k) data += record(e, k, k, 0, 1, ++r);
    for (int code = 1; code <= lastCode; ++code)
      for (int pair = 0; pair < 6; pair += 1 + code % 2) {
        const int female = 4 + pair / 3, male = 1 + pair % 3;
        if (e == 2 && female == 5 && male == 3) continue;
        data += record(e, female, male, code, 1 + (pair + code) % 2, ++r);
      }
  }
  return data;
}

// Parents and F1 seeds only, in `environments` environments: the maternal
// pair levels stay empty, and seedgen_adm3n's M has p levels.
std::string parentsAndF1(int environments) {
  std::string data = "Env Female Male Gen Blk Y\n";
  int r = 0;
  for (int e = 1; e <= environments; ++e) {
    for (int k = 1; k <= 3; ++k) data += record(e, k, k, 0, 1, ++r);
    data += record(e, 1, 2, 1, 1, ++r);
    data += record(e, 3, 1, 1, 1, ++r);
  }
  return data;
}

struct SeedCase {
  const char* program;
  const char* name;
  std::string data;
  bool blockSwitch;
};

const char* const kSeedPrograms[] = {"seedgen_emb3n",   "seedgen_gogegm",   "seedgen_gogecgm", "seedgen_goge",
                                     "seedgen_diploid", "seedgen_triploid", "seedgen_adm3n"};

}  // namespace

TEST(CodeTables, TheDenseComputationGivesTheHandWorkedSeedFiles) {
  const ExpectedRun gogecgm = expectedRun(kModels.at("seedgen_gogecgm"), fixture("seed_one_env.txt"), false);
  EXPECT_EQ(gogecgm.modelFile, fixture("gogecgm_one_env.MAT"));
  EXPECT_EQ(gogecgm.warnings,
            " F1(1*2) need to be deleted\n F1(1*3) need to be deleted\n F1(2*3) need to be deleted\n");
  const ExpectedRun adm3n = expectedRun(kModels.at("seedgen_adm3n"), fixture("adm3n_two_env.txt"), true);
  EXPECT_EQ(adm3n.modelFile, fixture("adm3n_two_env.MAT"));
  EXPECT_EQ(adm3n.warnings, "");
}

TEST(CodeTables, EveryRowOfTheSeedTableInEverySeedModel) {
  std::vector<SeedCase> cases;
  for (const char* program : kSeedPrograms) {
    const int lastCode = kModels.at(program).lastCode;
    cases.push_back({program, "diallel, every code", diallelSeedData(lastCode), true});
    cases.push_back({program, "factorial, every code", factorialSeedData(lastCode), true});
    cases.push_back({program, "parents and F1 seeds", parentsAndF1(2), false});
  }
  // Environment numbers beyond 10.
  cases.push_back({"seedgen_gogecgm", "eleven environments", parentsAndF1(11), true});
  for (const SeedCase& c : cases) {
    SCOPED_TRACE(std::string(c.program) + ": " + c.name);
    TempDir dir;
    const GeneratorRun run = runGenerator(c.program, dir, c.data, c.blockSwitch ? kBlocksOn : kBlocksOff);
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    const ExpectedRun expected = expectedRun(kModels.at(c.program), c.data, c.blockSwitch);
    EXPECT_EQ(run.model, expected.modelFile);
    EXPECT_NE(run.result.out.find(expected.dropping), std::string::npos) << expected.dropping << run.result.out;
    // The warnings follow the open line; the completion starts a new line.
    EXPECT_EQ(run.result.err.rfind(kOpened + expected.warnings + "\n", 0), 0u) << run.result.err;
    EXPECT_EQ(run.traits, expectedTraitBytes(c.data, 5));
  }
}
